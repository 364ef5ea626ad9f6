// The setup utility's DOS shell on this machine: the line the SysOp typed at
// the console, run by the host shell on the console's terminal. Only the
// SysOp's own keyboard reaches it: no setting, command tail or file of the
// DOS side is ever handed to a host shell.
#pragma once

#include <string_view>

#include "platform/process.h"

namespace platform {

// The host shell the line is given to.
inline constexpr const char* kHostShell = "/bin/sh";

// Runs line (code page 437, given to the shell as UTF-8) as one string,
// `/bin/sh -c LINE`, or an interactive /bin/sh when line is empty, in the
// host directory of the current DOS directory, with this program's
// environment and standard handles. The console terminal is handed over
// (HandOverConsole, renderer.h) and stays so when this returns, so what the
// command printed is still on the screen: the caller may write beside it
// (WriteOnHandedOverConsole) and then takes the terminal back
// (TakeBackConsole), which draws the screen in full. Ctrl-C at the terminal
// ends the command, never this program. DOS errors as Exec gives them:
// 3 when the current directory is gone, 2 when there is no shell.
[[nodiscard]] ExecResult RunHostShell(std::string_view line);

}  // namespace platform
