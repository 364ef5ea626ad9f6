// Text helpers of both programs: the DOS upper-casing, fixed text capacities
// and the joining of a directory and a name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// The text with the letters a to z made capital; every other byte (code page
// 437 letters included) stays as it is.
std::string UpcaseText(std::string_view text);

// The first capacity characters of text: how a text is stored in a field of
// that capacity.
std::string CutText(std::string_view text, std::size_t capacity);

// dir and name joined with exactly one backslash: none is added when dir is
// empty or already ends in one.
std::string JoinPath(std::string_view dir, std::string_view name);

// dir without its trailing backslash, for changing into it; a drive's root
// keeps it ("C:\\"), since "C:" alone names the drive's current directory.
std::string WithoutTrailingBackslash(std::string_view dir);

}  // namespace common
