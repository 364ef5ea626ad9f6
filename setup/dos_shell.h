// The setup utility's DOS shell: one DOS command, or an interactive command
// interpreter, run without leaving kelvcfg.
#pragma once

namespace setup {

// Asks for a DOS command (a line of at most 79 characters) and runs it on
// this machine's host shell (platform/host_shell.h) as one line, as typed,
// or, for an empty line, an interactive shell left with its exit command.
// The child gets the console. A command that could not run or ended with a
// non-zero exit code is reported; one that ran well is followed by a pause
// for ENTER beside what it printed, and the screen is drawn again after it.
// Afterwards the current directory is StartDir again (a failure to change
// back ends the program with its I/O error).
void DosShell();

}  // namespace setup
