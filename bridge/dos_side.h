// The DOS side of the bridge: the files kelvbridge keeps in every spool
// directory for the nodes to run.
//
//   KVBRIDGE.BAT  writes the request, waits for the answer, passes control to it
//   KVEXIT.COM    ends with the errorlevel given on its command line
//                 (KVEXIT 24); 255 without a number. DOS batch files have
//                 no command that sets the errorlevel; a program has to.
//   KVPAUSE.COM   waits five clock ticks (about a quarter of a second) with
//                 the processor halted, so the wait loop neither spins an
//                 emulator's processor nor floods a network share
#pragma once

#include <string>
#include <string_view>

namespace bridge {

// The machine code of the two programs (.COM images, loaded at 100h).
std::string_view ExitProgram();
std::string_view PauseProgram();

// KVBRIDGE.BAT for the spool whose DOS path is spool_dos ("C:\KELVORN\SPOOL"),
// with CR LF lines.
std::string BridgeBatch(std::string_view spool_dos);

// Whether spool_dos can be written in a batch file as DOS sees it: a drive
// and names of at most eight characters, a dot and three, of characters DOS
// allows (DOS itself would see a longer name under another, made-up name).
bool IsDosSpoolPath(std::string_view spool_dos);

// Makes the three files in the host directory spool_host what they must be,
// rewriting only those that differ (through a new file and a rename, so a
// node never runs half a file). Returns "" on success, else what failed.
std::string InstallDosSide(const std::string& spool_host, std::string_view spool_dos);

}  // namespace bridge
