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

namespace {

constexpr const char* kUsage =
    "Usage: kvorn695 SPEED PORT USER UPLOAD-DIR FILE DIR-FILE\n"
    "       kvorn695 --check | --help | --version\n"
    "\n"
    "The upload processor of a T.A.G. BBS. The BBS's post-upload batch file runs it\n"
    "after every upload with the caller's connection speed (0 at the local console),\n"
    "the serial port, the uploader's user number, the upload directory (ending in a\n"
    "backslash), the file name and the area's DIR file. It reads KVORN695.DAT in the\n"
    "current directory.\n"
    "\n"
    "  --check    check the host set-up: the board's files, the drives, the outside\n"
    "             programs and their Debian tools, the virus scanner, the serial\n"
    "             wiring; exit status 0 only when every check passes\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "The machine comes from the environment: KELVORN_DRIVES, DOS_PATH, KELVORN_COM1\n"
    "to KELVORN_COM4, KELVORN_CONSOLE, KELVORN_CHILD_LOG, ... (see kvorn695(1)).\n";

}  // namespace

int main(int argc, char** argv) {
  // T.A.G. always passes six parameters, so a single option is the SysOp's.
  const std::string_view option = argc == 2 ? argv[1] : "";
  if (option == "--help") {
    std::fputs(kUsage, stdout);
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
