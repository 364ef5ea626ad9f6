// The date and time texts of the log, the error report and the short
// messages, and the two number texts they are built from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace services {

// Today's date. A format whose first character is "S" or "s" gives the short
// form MM/DD/YY, where the separator is the format's second character ("/"
// when there is none) and the year is counted from 1900 (101 in 2001); any
// other format, the empty one included, gives the long form "March 05, 1992".
std::string DateText(std::string_view format);

// The time now as HH:MM:SS.
std::string TimeText();

// value (0 to 99) in decimal, a single digit with a leading "0".
std::string TwoDigits(int value);

// value in decimal without padding, "-" before a negative value.
std::string NumberText(int32_t value);

}  // namespace services
