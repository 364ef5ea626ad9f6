// DOS 8.3 names for what comes out of an archive, so that every member lands
// under a name DOS can use, that no later command line can misread, and that
// hides no other member.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tools {

// The valid upper-case DOS 8.3 name for a member's name. Only the last name
// of a path counts (after the last '/' or '\'). Letters are upper-cased;
// every character DOS does not allow in a name (blanks, controls, the
// characters "*+,./:;<=>?[\]|, and anything outside ASCII, one "_" per
// character) becomes "_"; the base before the last dot is cut to 8
// characters and the extension after it to 3. An empty base becomes "_",
// and a device name (CON, NUL, COM1, ...) gets a "_" appended, so the result
// always names an ordinary file.
std::string MakeDosName(std::string_view member_name);

// name itself when no entry of taken equals it (taken holds upper-case
// names), else the first free name made from it by putting "~1", "~2", ...
// at the end of its base (cut so the base stays within 8 characters); the
// extension is kept, so a nested archive keeps its type.
// REQUIRES: name is a result of MakeDosName.
std::string UniqueDosName(const std::string& name, const std::set<std::string>& taken);

// True when base (upper case, without extension) is a DOS device name.
bool IsDosDeviceName(std::string_view base);

}  // namespace tools
