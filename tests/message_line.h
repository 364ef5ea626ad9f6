// For tests: the text on the message line of the status screen.
#pragma once

#include <string>

#include "platform/screen.h"

namespace kelvorn_test {

// Row 22 from column 4, 75 characters, without its trailing blanks.
inline std::string MessageText() {
  std::string row = platform::RowText(22).substr(3, 75);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

}  // namespace kelvorn_test
