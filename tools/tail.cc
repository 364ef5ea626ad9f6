#include "tools/tail.h"

namespace tools {

std::vector<std::string> TailWords(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    for (std::string& w : SplitTail(argv[i])) words.push_back(std::move(w));
  }
  return words;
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
