// The DOS command tail as the stand-ins see it: words split at blanks and
// tabs, switches, and the DOS name a stand-in was started as.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/spawn.h"

namespace tools {

// The words of a DOS command tail, split at blanks and tabs (runs of them
// count as one; none gives no word): the machine's own split.
using platform::SplitTail;

// The words of argv[1..], each split again as DOS splits a tail, so a tail
// handed over as one argument reads the same as one handed over in words.
std::vector<std::string> TailWords(int argc, char** argv);

// True for a switch word: one that begins with "-" or "/".
bool IsSwitch(std::string_view word);

// ASCII upper case (a to z only), as DOS names are compared.
using platform::SameIgnoringCase;
using platform::UpperAscii;

// The DOS name the program was started as: the last name of argv[0] (after
// the last '/' or '\'), upper-cased: "/x/dosbin/pkunzip.exe" gives
// "PKUNZIP.EXE".
std::string ProgramName(std::string_view argv0);

}  // namespace tools
