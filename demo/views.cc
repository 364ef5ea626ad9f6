#include "demo/views.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "common/pstring.h"
#include "finishing/dir_record.h"
#include "platform/renderer.h"
#include "services/sysop_notices.h"
#include "services/tag_files.h"

namespace demo {

namespace {

constexpr std::size_t kFrameBytes = 4000;

constexpr std::array<const char*, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

void AppendCp437(std::string& out, uint8_t ch) {
  platform::AppendUtf8(out, platform::Cp437ToUnicode(ch));
}

// A code page 437 text as UTF-8, control characters as their pictures.
std::string Cp437Text(std::string_view text) {
  std::string out;
  for (char ch : text) AppendCp437(out, static_cast<uint8_t>(ch));
  return out;
}

// The foreground of a PC attribute as SGR, on the terminal's own background
// unless the attribute has one.
std::string ForegroundSgr(uint8_t attr) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  // PC colour order (blue first) to ANSI order (red first).
  static constexpr int kAnsiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  std::string sgr = "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + kAnsiOrder[fg & 7]);
  if (bg != 0) sgr += ";" + std::to_string(40 + kAnsiOrder[bg]);
  return sgr + "m";
}

// The lines of a DOS text, split at CR LF (or a bare LF), up to an
// end-of-file mark.
template <typename Fn>
void ForEachDosLine(std::string_view bytes, Fn fn) {
  std::size_t eof = bytes.find('\x1a');
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

// One line with T.A.G. colour codes, ending in a line end.
std::string ColouredLine(std::string_view line, Look look) {
  std::string out;
  bool coloured = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const uint8_t ch = static_cast<uint8_t>(line[i]);
    if (ch == 0x03 && i + 1 < line.size() && line[i + 1] >= '0' && line[i + 1] <= '9') {
      if (look == Look::kAnsi) {
        out += ForegroundSgr(TagColour(line[i + 1] - '0'));
        coloured = true;
      }
      ++i;
      continue;
    }
    AppendCp437(out, ch);
  }
  if (coloured) out += "\x1b[0m";
  return out + "\n";
}

std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string RightAligned(long value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%*ld", width, value);
  return buffer;
}

bool FrameHasText(std::string_view frame) {
  for (std::size_t i = 0; i < frame.size(); i += 2) {
    if (frame[i] != ' ' && frame[i] != '\0') return true;
  }
  return false;
}

}  // namespace

uint8_t TagColour(int d) {
  // Light grey, light cyan, yellow, light magenta, white on blue, light
  // green, light red, light red, brown, cyan.
  static constexpr std::array<uint8_t, 10> kColours = {0x07, 0x0B, 0x0E, 0x0D, 0x1F,
                                                       0x0A, 0x0C, 0x0C, 0x06, 0x03};
  return d >= 0 && d <= 9 ? kColours[d] : 0x07;
}

std::string LogView(std::string_view bytes, Look look) {
  std::string out;
  ForEachDosLine(bytes, [&](std::string_view line) { out += ColouredLine(line, look); });
  return out;
}

std::string DirTable(std::string_view bytes) {
  std::string out = "  #  File name      Blocks  Points  Description\n";
  const std::size_t records = bytes.size() / finishing::kDirRecordSize;
  for (std::size_t n = 1; n < records; ++n) {
    finishing::DirRecord r;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(n * finishing::kDirRecordSize),
                finishing::kDirRecordSize, r.bytes.begin());
    out += RightAligned(static_cast<long>(n), 3) + "  " +
           Pad(Cp437Text(finishing::DirFileName(r)), 13) +
           RightAligned(finishing::DirBlocks(r), 7) + RightAligned(finishing::DirFilePoints(r), 8) +
           "  " + Cp437Text(finishing::DirDescription(r)) + "\n";
  }
  if (bytes.size() % finishing::kDirRecordSize != 0) out += "  (a part record at the end)\n";
  return out;
}

std::string UserTable(std::string_view bytes) {
  std::string out = "  #  Handle            SL  DSL\n";
  const std::size_t records = bytes.size() / services::kUserRecordSize;
  for (std::size_t n = 0; n < records; ++n) {
    services::UserRecord r;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(n * services::kUserRecordSize),
                services::kUserRecordSize, r.bytes.begin());
    const std::string handle = services::UserText(r, services::user_field::kHandle);
    if (handle.empty()) continue;
    out += RightAligned(services::UserNumberOf(r), 3) + "  " + Pad(Cp437Text(handle), 16) +
           RightAligned(services::UserSlOf(r), 4) + RightAligned(services::UserDslOf(r), 5) + "\n";
  }
  return out;
}

std::string ShortMessagesView(std::string_view bytes, Look look) {
  std::string out;
  const std::size_t records = bytes.size() / services::kShortMessageSize;
  for (std::size_t n = 0; n < records; ++n) {
    std::string_view rec = bytes.substr(n * services::kShortMessageSize, services::kShortMessageSize);
    std::span<const uint8_t> raw(reinterpret_cast<const uint8_t*>(rec.data()), rec.size());
    const std::string text = common::ReadPString(raw, services::kShortMessageText);
    out += "  for user " + std::to_string(common::ReadWord(raw, services::kShortMessageUser)) + ": " +
           ColouredLine(text, look);
  }
  return out;
}

std::string CallerView(std::string_view bytes, Look look) {
  std::string out;
  bool coloured = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t ch = static_cast<uint8_t>(bytes[i]);
    if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (ch == '\n' || ch == '\t') {
      out += static_cast<char>(ch);
      continue;
    }
    if (ch == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && static_cast<uint8_t>(bytes[end]) >= 0x20 &&
             static_cast<uint8_t>(bytes[end]) <= 0x3F) {
        ++end;
      }
      if (end < bytes.size() && static_cast<uint8_t>(bytes[end]) >= 0x40 &&
          static_cast<uint8_t>(bytes[end]) <= 0x7E) {
        std::string_view sequence = bytes.substr(i, end + 1 - i);
        if (bytes[end] == 'm') {
          if (look == Look::kAnsi) {
            out += sequence;
            coloured = true;
          }
        } else {
          out += "<ESC>" + std::string(sequence.substr(1));
        }
        i = end;
        continue;
      }
    }
    if (ch < 0x20) {
      out += "<" + std::string(kControlNames[ch]) + ">";
    } else if (ch == 0x7F) {
      out += "<DEL>";
    } else {
      AppendCp437(out, ch);
    }
  }
  if (!out.empty() && out.back() != '\n') out += "\n";
  if (coloured) out.insert(out.size() - 1, "\x1b[0m");
  return out;
}

std::string FrameView(std::string_view frame, Look look) {
  std::string out;
  for (int row = 0; row < 25; ++row) {
    std::string line;
    int attr = -1;
    for (int col = 0; col < 80; ++col) {
      const std::size_t at = static_cast<std::size_t>(row * 80 + col) * 2;
      const uint8_t ch = static_cast<uint8_t>(frame[at]);
      const uint8_t cell_attr = static_cast<uint8_t>(frame[at + 1]);
      if (look == Look::kAnsi && cell_attr != attr) {
        line += platform::SgrForAttribute(cell_attr);
        attr = cell_attr;
      }
      AppendCp437(line, ch);
    }
    if (look == Look::kAnsi) {
      line += "\x1b[0m";
    } else {
      while (!line.empty() && line.back() == ' ') line.pop_back();
    }
    out += line + "\n";
  }
  return out;
}

std::string LastDrawnFrame(std::string_view dump) {
  for (std::size_t n = dump.size() / kFrameBytes; n > 0; --n) {
    std::string_view frame = dump.substr((n - 1) * kFrameBytes, kFrameBytes);
    if (FrameHasText(frame)) return std::string(frame);
  }
  return "";
}

}  // namespace demo
