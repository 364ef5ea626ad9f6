// kelvcfg's options, for SysOps who set up by script: the settings printed
// or changed without the full-screen program, and a check of what the
// settings name. Without options kelvcfg is the full-screen program
// (kelvcfg.h).
#pragma once

#include <string>
#include <vector>

namespace setup {

// Runs kelvcfg with its options (params not empty), in the current
// directory, which holds KVORN695.DAT, and ends the program:
//   --help, --version   the help or the version on standard output; 0.
//   --print             every setting as a Name=value line; 0.
//   --set Name=value... each value through its question screen's rules; all
//                       saved by the save rules, or, when one is refused,
//                       none (each refusal said on standard error); 0 or 1.
//   --check             a line per check of the data file, STATUS.DAT and the
//                       directories the settings name; 0 when all pass, else 1.
// A data file that is missing or holds no whole record is said on standard
// error, exit 1; anything else on the command line gives the usage on
// standard error, exit 2. A failed write of the data file ends with its I/O
// error, as in the full-screen program.
[[noreturn]] void RunCommandLine(const std::vector<std::string>& params);

}  // namespace setup
