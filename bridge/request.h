// A node's request: the values T.A.G. passed to its post-upload batch file,
// as KVBRIDGE.BAT writes them into the spool (docs/bridge.md):
//
//   KELVBRIDGE REQUEST
//   ID=0012A1B2C3D4
//   CD
//   C:\BBS
//   PARAM="2400"
//   ...
//   END
//
// The ID is the node's name for this request, which the answer repeats; one
// PARAM line per value, in order, each quoted so that a trailing backslash
// or a blank survives; the optional CD line is followed by the node's
// current directory as DOS's CD prints it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace bridge {

// The most bytes a request may have; a DOS side writes a few hundred.
inline constexpr std::size_t kMaxRequestBytes = 64 * 1024;

// The longest id a request may give.
inline constexpr std::size_t kMaxRequestIdLength = 16;

struct Request {
  std::string id;                   // 1 to 16 letters and digits
  std::vector<std::string> params;  // kvorn695's parameters, in order
  std::string current_dir;          // the node's current directory; "" when not given
};

// Parses the bytes of a request file. Lines end in CR LF or LF; an
// end-of-file mark (1A hex) ends the text; blanks at the end of a line
// outside the quotes do not count. Returns "" on success, else why the
// request cannot be used (missing header, ID or END line, a line of no known
// kind, an unquoted value, text after END, too long). Even then out->id and
// out->current_dir hold what the request gave, so that the error answer
// still reaches the node that asked.
std::string ParseRequest(std::string_view bytes, Request* out);

// The text a request of params has, as KVBRIDGE.BAT writes it (tests).
std::string RequestText(const std::vector<std::string>& params, std::string_view current_dir,
                        std::string_view id = "0000000000A1");

}  // namespace bridge
