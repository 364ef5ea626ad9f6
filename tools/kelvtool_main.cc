// The outside-program stand-ins: one program, installed under every DOS name
// (dosbin/PKUNZIP.EXE, ...), that runs the stand-in it was started as.
// "kelvtool NAME tail..." runs one by name; "NAME --check" checks what it
// needs on this host (self_check.h), "kelvtool --check" checks them all.

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/drives.h"
#include "platform/process.h"
#include "tools/budget.h"
#include "tools/exit_codes.h"
#include "tools/report.h"
#include "tools/self_check.h"
#include "tools/standins.h"
#include "tools/tail.h"

int main(int argc, char** argv) {
  const tools::StandIn* standin = tools::FindStandIn(tools::ProgramName(argc > 0 ? argv[0] : ""));
  std::string tail;
  if (standin != nullptr) {
    tail = tools::TailOf(argc, argv);
  } else if (argc > 1) {
    // "kelvtool NAME tail": the name is the first word, typed at a shell or
    // handed over within one tail by the machine's exec.
    std::string all = tools::TailOf(argc, argv);
    const std::size_t start = all.find_first_not_of(" \t");
    const std::size_t end = all.find_first_of(" \t", start == std::string::npos ? 0 : start);
    const std::string name = start == std::string::npos ? "" : all.substr(start, end - start);
    standin = tools::FindStandIn(tools::ProgramName(name));
    if (standin != nullptr) {
      tail = end == std::string::npos ? "" : all.substr(end + 1);
    } else if (name == "--check" && all.find_first_not_of(" \t", end) == std::string::npos) {
      platform::InitMachine(argc, argv);
      int status = 0;
      for (const tools::StandIn& s : tools::AllStandIns()) {
        if (tools::SelfCheck(s.dos_name, {"--check"}) != 0) status = 1;
      }
      return status;
    }
  }
  if (standin == nullptr) {
    std::fputs("usage: kelvtool NAME [tail...], or run it as one of:", stderr);
    for (const tools::StandIn& s : tools::AllStandIns()) {
      std::fprintf(stderr, " %.*s", int(s.dos_name.size()), s.dos_name.data());
    }
    std::fputs("\n", stderr);
    return tools::kBadCommand;
  }
  platform::InitMachine(argc, argv);  // the drives, and the signals its waits rely on
  tools::SetReportName(standin->dos_name);
  const tools::Words words = tools::ParseTail(standin->dos_name, tail);
  if (tools::IsCheckRequest(words)) return tools::SelfCheck(standin->dos_name, words);
  return tools::RunWithinBudget(*standin, words);
}
