// For tests: what a caller receives from kvorn695, byte for byte.
#pragma once

#include <string>

namespace kelvorn_test {

// The banner after the DIR file is read, with the caller's white and cyan
// colour sequences (empty without ANSI).
inline std::string BannerBytes(const std::string& white, const std::string& cyan) {
  const std::string frame(70, '\xCD');
  const std::string line_end = "\r\n";
  std::string b;
  for (int i = 0; i < 4; ++i) b += line_end;
  b += white + line_end;
  b += "     \xC9" + frame + "\xBB" + line_end;
  b += "     \xBA " + std::string(12, '\xB0') + "    Kelvorn Version 6.95 Standard 08/29/92    " +
       std::string(10, '\xB0') + " \xBA" + line_end;
  b += "     \xBA " + std::string(12, '\xB0') + std::string(46, '-') + std::string(10, '\xB0') +
       " \xBA" + line_end;
  b += "     \xC8" + frame + "\xBC" + line_end;
  b += cyan + "               - Now \"Multi-Tasker\" and \"Multi-Node\" Compatible -" + line_end;
  b += line_end;
  return b;
}

}  // namespace kelvorn_test
