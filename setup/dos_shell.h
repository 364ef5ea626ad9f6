// The setup utility's DOS shell: one DOS command, or an interactive command
// interpreter, run without leaving kelvcfg.
#pragma once

namespace setup {

// Asks for a DOS command (up to 79 characters) and runs the command
// interpreter named by COMSPEC with "/C " and the command, or with nothing
// for an interactive interpreter left with its EXIT command. The child gets
// the console. A command that could not run or ended with a non-zero exit
// code is reported; one that ran well is followed by a pause for ENTER.
// Afterwards the current directory is StartDir again (a failure to change
// back ends the program with its I/O error).
void DosShell();

}  // namespace setup
