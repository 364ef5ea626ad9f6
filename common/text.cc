#include "common/text.h"

#include "platform/ascii.h"

namespace common {

std::string UpcaseText(std::string_view text) { return platform::UpperAscii(text); }

std::string CutText(std::string_view text, std::size_t capacity) {
  return std::string(text.substr(0, capacity));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string result(dir);
  if (!result.empty() && result.back() != '\\') result += '\\';
  result += name;
  return result;
}

std::string WithoutTrailingBackslash(std::string_view dir) {
  if (dir.size() > 1 && dir.back() == '\\' && dir[dir.size() - 2] != ':') {
    dir.remove_suffix(1);
  }
  return std::string(dir);
}

}  // namespace common
