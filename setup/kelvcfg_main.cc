// kelvcfg: the SysOp's setup utility for kvorn695. Run in kvorn695's start
// directory, it writes KVORN695.DAT and extends NoScan.Lst and ComntDir.Lst
// there. Its options (--print, --set, --check) do the same by script.
#include "platform/process.h"
#include "setup/command_line.h"
#include "setup/kelvcfg.h"

int main(int argc, char** argv) {
  platform::InitMachine(argc, argv);
  if (!platform::ParamList().empty()) setup::RunCommandLine(platform::ParamList());
  setup::RunSetup();
}
