/*
 * Scans backwards from the last position where a whole end record fits, so the match nearest the
 * end of tail wins.
 */
#include "tools/zip_layout.h"

namespace tools::zip {

std::size_t FindEndRecord(std::string_view tail) {
  if (tail.size() < kEndSize) return std::string_view::npos;
  for (std::size_t at = tail.size() - kEndSize + 1; at-- > 0;) {
    if (Get32(tail, at) == kEndSignature &&
        at + kEndSize + Get16(tail, at + kEndCommentLength) <= tail.size()) {
      return at;
    }
  }
  return std::string_view::npos;
}

}  // namespace tools::zip
