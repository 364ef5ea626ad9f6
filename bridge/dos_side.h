// The DOS side of the bridge: the files kelvbridge keeps in every spool
// directory for the nodes to run.
//
//   KVBRIDGE.BAT  writes the request, waits for the answer, passes control to it
//   KVEXIT.COM    ends with the errorlevel given on its command line
//                 (KVEXIT 24); 255 without a number. DOS batch files have
//                 no command that sets the errorlevel; a program has to.
//   KVID.COM      writes "@SET KVID=..." with an id made of the clock: the
//                 id of the request, which its answer names
//   KVPAUSE.COM   waits five clock ticks (about a quarter of a second) with
//                 the processor halted, so the wait loop neither spins an
//                 emulator's processor nor floods a network share
#pragma once

#include <string>
#include <string_view>

#include "bridge/spool.h"

namespace bridge {

// The machine code of the three programs (.COM images, loaded at 100h).
std::string_view ExitProgram();
std::string_view PauseProgram();
std::string_view IdProgram();

// KVBRIDGE.BAT for the spool whose DOS path is spool_dos ("C:\KELVORN\SPOOL",
// "S:\"), with CR LF lines. only_node > 0: the spool is that node's alone,
// and the batch file speaks for it whatever KVNODE holds; 0: the nodes of a
// shared spool are told apart by KVNODE (1 when unset).
std::string BridgeBatch(std::string_view spool_dos, int only_node);

// Whether spool_dos can be written in a batch file as DOS sees it: a drive
// and names of at most eight characters, a dot and three, of characters DOS
// allows (DOS itself would see a longer name under another, made-up name).
bool IsDosSpoolPath(std::string_view spool_dos);

// Whether name is a name DOS can give as it stands: 1 to 8 characters, and
// a dot and 1 to 3 more, of the characters DOS allows in names (either case).
bool IsDosName(std::string_view name);
bool IsDosNameCharacter(char c);

// Makes the four files in the spool what they must be,
// rewriting only those that differ (through a new file and a rename, so a
// node never runs half a file). Returns "" on success, else what failed.
std::string InstallDosSide(const SpoolDir& spool, std::string_view spool_dos, int only_node);

}  // namespace bridge
