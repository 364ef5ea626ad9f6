// kvorn695: the upload processor T.A.G. runs after every upload, with the
// caller's speed, port, user number, upload directory, file name and DIR file.
// Run by the SysOp with one option, it answers at the shell instead: --help,
// --version, or --check for the self-test of the host set-up.
#include <cstdio>
#include <string_view>

#include "platform/process.h"
#include "run/main_sequence.h"
#include "run/self_check.h"
#include "run/startup.h"

int main(int argc, char** argv) {
  // T.A.G. always passes six parameters, so a single option is the SysOp's,
  // and a run without any is a person at a shell.
  const std::string_view option = argc == 2 ? argv[1] : "";
  if (argc <= 1) {
    std::fputs(run::kUsage.data(), stderr);
    return 2;
  }
  if (option == "--help") {
    std::fputs(run::kUsage.data(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (option == "--version") {
    std::printf("kvorn695 (Kelvorn) %s\n", KELVORN_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  platform::InitMachine(argc, argv);
  if (option == "--check") return run::CheckHostSetUp();
  run::StartUp();
  run::MainSequence();
}
