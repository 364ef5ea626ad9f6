// kelvcfg: the SysOp's setup utility for kvorn695. Run in kvorn695's start
// directory, it writes KVORN695.DAT and extends NoScan.Lst and ComntDir.Lst
// there.
#include "platform/process.h"
#include "setup/kelvcfg.h"

int main(int argc, char** argv) {
  platform::InitMachine(argc, argv);
  setup::RunSetup();
}
