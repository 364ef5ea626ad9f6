#include "tools/tail.h"

namespace tools {

std::string TailOf(int argc, char** argv) {
  if (argc == 2) return argv[1];
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

std::vector<std::string> ParseTail(std::string_view dos_name, std::string_view tail) {
  if (dos_name == "COMMAND.COM") {
    if (tail.empty()) return {};
    return {std::string(tail)};
  }
  return SplitTail(tail);
}

bool IsSwitch(std::string_view word) {
  return !word.empty() && (word[0] == '-' || word[0] == '/');
}

std::string ProgramName(std::string_view argv0) {
  std::size_t slash = argv0.find_last_of("/\\");
  if (slash != std::string_view::npos) argv0.remove_prefix(slash + 1);
  return UpperAscii(argv0);
}

}  // namespace tools
