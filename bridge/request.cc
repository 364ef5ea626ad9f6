#include "bridge/request.h"

#include <algorithm>
#include <cctype>

namespace bridge {

namespace {

constexpr std::string_view kHeader = "KELVBRIDGE REQUEST";

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

std::string_view WithoutTrailingBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

bool IsRequestId(std::string_view id) {
  if (id.empty() || id.size() > kMaxRequestIdLength) return false;
  return std::all_of(id.begin(), id.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::string Parse(std::string_view bytes, Request* out) {
  Request& r = *out;
  if (bytes.size() > kMaxRequestBytes) {
    return "the request is longer than " + std::to_string(kMaxRequestBytes) + " bytes";
  }
  bytes = bytes.substr(0, bytes.find('\x1a'));
  if (bytes.find('\0') != std::string_view::npos) return "the request holds a NUL byte";
  std::vector<std::string_view> lines = Lines(bytes);
  if (lines.empty() || !SameIgnoringCase(WithoutTrailingBlanks(lines[0]), kHeader)) {
    return "the request does not begin with the line " + std::string(kHeader);
  }

  bool ended = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::string_view line = WithoutTrailingBlanks(lines[i]);
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    if (ended) {
      if (!line.empty()) return where + "text after the END line";
      continue;
    }
    if (SameIgnoringCase(line, "END")) {
      ended = true;
    } else if (line.size() >= 3 && SameIgnoringCase(line.substr(0, 3), "ID=")) {
      if (!r.id.empty()) return where + "a second ID line";
      std::string_view id = line.substr(3);
      if (!IsRequestId(id)) return where + "the ID is not 1 to 16 letters and digits";
      r.id = std::string(id);
    } else if (SameIgnoringCase(line, "CD")) {
      if (i + 1 >= lines.size()) return where + "CD without the directory line after it";
      r.current_dir = std::string(WithoutTrailingBlanks(lines[++i]));
    } else if (line.size() >= 6 && SameIgnoringCase(line.substr(0, 6), "PARAM=")) {
      std::string_view quoted = line.substr(6);
      if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') {
        return where + "the value is not in double quotes: " + std::string(line);
      }
      r.params.emplace_back(quoted.substr(1, quoted.size() - 2));
    } else {
      return where + "not a line of a request: " + std::string(line.substr(0, 80));
    }
  }
  if (!ended) return "the request ends before its END line";
  if (r.id.empty()) return "the request has no ID line";
  return "";
}

}  // namespace

std::string ParseRequest(std::string_view bytes, Request* out) {
  *out = Request{};
  return Parse(bytes, out);
}

std::string RequestText(const std::vector<std::string>& params, std::string_view current_dir,
                        std::string_view id) {
  std::string text = std::string(kHeader) + "\r\n";
  if (!id.empty()) text += "ID=" + std::string(id) + "\r\n";
  if (!current_dir.empty()) text += "CD\r\n" + std::string(current_dir) + "\r\n";
  for (const std::string& p : params) text += "PARAM=\"" + p + "\"\r\n";
  return text + "END\r\n";
}

}  // namespace bridge
