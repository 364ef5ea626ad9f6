// The outside-program stand-ins: one program, installed under every DOS name
// (dosbin/PKUNZIP.EXE, ...), that runs the stand-in it was started as.
// "kelvtool NAME tail..." runs one by name; "NAME --check" checks what it
// needs on this host (self_check.h), "kelvtool --check" checks them all.

#include <cstdio>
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
  int first = 1;
  const tools::StandIn* standin = tools::FindStandIn(tools::ProgramName(argc > 0 ? argv[0] : ""));
  if (standin == nullptr && argc > 1) {
    standin = tools::FindStandIn(tools::ProgramName(argv[1]));
    first = 2;
  }
  if (standin == nullptr && argc == 2 && std::string_view(argv[1]) == "--check") {
    platform::InitMachine(argc, argv);
    int status = 0;
    for (const tools::StandIn& s : tools::AllStandIns()) {
      if (tools::SelfCheck(s.dos_name, {"--check"}) != 0) status = 1;
    }
    return status;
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
  const tools::Words words =
      tools::ParseTail(standin->dos_name, tools::TailOf(argc - first + 1, argv + first - 1));
  if (tools::IsCheckRequest(words)) return tools::SelfCheck(standin->dos_name, words);
  return tools::RunWithinBudget(*standin, words);
}
