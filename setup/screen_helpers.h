// Small services of kelvcfg's screens: the boxed title of every question
// screen and the text helpers the screens apply to entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"

namespace setup {

// The PC text colours kelvcfg's screens use; 128 added makes a text colour
// blink.
namespace color {
inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kLightBlue = 9;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
inline constexpr int kBlinkingWhite = 128 + kWhite;
}  // namespace color

// Clears the screen in the background in force and draws the boxed title in
// rows 1 to 3 (light blue box, yellow arrows, magenta name); leaves white
// text and the cursor at the start of row 5.
void ScreenHeader();

// The text with a to z made capital.
using common::UpcaseText;

// The text without any of the backslashes at its end.
std::string StripTrailingBackslash(std::string_view text);

// The decimal text of value.
std::string IntText(int64_t value);

}  // namespace setup
