// The one rule by which command-line texts become numbers (the serial port,
// the uploader's user number).
#pragma once

#include <cstdint>
#include <string_view>

namespace services {

// Converts text: leading blanks are skipped, an optional "+" or "-" follows,
// then decimal digits, or "$" and hexadecimal digits (either case). Any other
// character, trailing blanks included, or no digit at all makes the text
// invalid: returns false and leaves *value alone. Of a larger value the low
// 16 bits are kept.
bool ConvertNumber(std::string_view text, int16_t* value);

}  // namespace services
