// The run of kelvcfg from start to exit: the data file found or made, the
// settings loaded or the first-run questions asked, the title, the menus,
// the comment directory list and the closing screen.
#pragma once

namespace setup {

// Runs kelvcfg in the current directory (its StartDir) and ends the program:
// exit code 0 after the closing screen or when the SysOp gives up at the BBS
// directory prompt, 101 for an empty data file of an old version, or the I/O
// error number of a data or list file that failed.
[[noreturn]] void RunSetup();

}  // namespace setup
