// The DOS command tail as the stand-ins see it: one string, as DOS hands it
// over, which each stand-in splits as its DOS original does; switches, and
// the DOS name a stand-in was started as.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "platform/spawn.h"

namespace tools {

// The words of a DOS command tail, split at blanks and tabs (runs of them
// count as one; none gives no word), as the archivers and the scanner split
// theirs.
using platform::SplitTail;

// The command tail of argv[1..]: the one argument exactly as it is when
// there is one (the machine's exec hands a tail over so, blanks and all),
// else the arguments joined by one blank, as a tail typed at a host shell.
std::string TailOf(int argc, char** argv);

// The tail as the stand-in dos_name reads it: COMMAND.COM takes it whole
// (one word holding every character typed, none when it is empty), every
// other stand-in in words split at blanks and tabs.
std::vector<std::string> ParseTail(std::string_view dos_name, std::string_view tail);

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
