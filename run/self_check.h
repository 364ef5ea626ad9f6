// kvorn695 --check: the self-test of the host set-up that a SysOp runs after
// installing. It runs before anything DOS-side happens and writes no DOS
// file, only its lines on standard output.
#pragma once

namespace run {

// Checks the set-up the current directory and the environment give a run,
// a line per check on standard output, "ok    " or "FAIL  " and what was
// found, and returns 0 only when every check passed, else 1:
//   - KVORN695.DAT in the current directory, and every drive its settings
//     (and DOS_PATH) name mapped to a host directory;
//   - STATUS.DAT in BbsPath, USER.LST where start-up looks for it, the
//     directory of the log, and TRASHCAN.FIL and the ARJ comment file when
//     the settings use them;
//   - every outside program the settings make kvorn695 run found along the
//     DOS PATH (or at its full path), and each stand-in's own check of what
//     it needs, "PROGRAM --check": for SCAN.EXE the signatures load and find
//     the EICAR test string, and the clamd of KELVORN_CLAMD answers;
//   - the wiring of every serial port KELVORN_COMn names opens.
// REQUIRES: the machine is set up (platform::InitMachine).
int CheckHostSetUp();

}  // namespace run
