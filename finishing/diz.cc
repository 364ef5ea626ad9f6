/*
 * Turns a description file in an extraction directory into one line of text and holds it until a
 * DIR record can take it. A single file-wide Taken carries the state between calls: TakeDiz sets
 * text and source, AllowDizDescription gives the permission, FillBlankDescription writes the
 * record and ReportDescriptionFilled logs that fill. A fill tried before the permission returns
 * false and leaves the record alone.
 */
#include "finishing/diz.h"

#include <vector>

#include "common/text.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/host_fs.h"
#include "platform/process.h"
#include "services/log.h"
#include "services/run_state.h"

namespace finishing {

namespace {

constexpr char kEsc = '\x1b';
constexpr char kEndOfFile = '\x1a';

// The names looked for, in the order they are preferred.
constexpr std::string_view kDizNames[] = {"FILE_ID.DIZ", "DESC.SDI"};

struct Taken {
  std::string text;
  std::string source;
  bool allowed = false;
  bool filled = false;
};
Taken g_diz;

bool DizOff() {
  const std::string setting = platform::GetEnv("KELVORN_DIZ");
  if (setting.empty() || setting == "blank") return false;
  if (setting == "off") return true;
  // The comparison is exact, so OFF in capitals ends up here and filling stays on.
  platform::HostDiagnostic("KELVORN_DIZ=" + setting +
                           " is neither blank nor off: blank descriptions are filled");
  return false;
}

// Takes unsigned char because code page 437 bytes may be negative as plain char: B0 hex would be
// -80, below 0x20, and be dropped as a control.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// raw up to its end-of-file mark, with every ANSI escape sequence left out:
// ESC [ with its parameters up to the final byte (40 to 7E hex), or ESC and
// the one byte after it.
std::string WithoutEscapes(std::string_view raw) {
  std::string out;
  for (std::size_t i = 0; i < raw.size() && raw[i] != kEndOfFile; ++i) {
    if (raw[i] != kEsc) {
      out += raw[i];
      continue;
    }
    if (i + 1 < raw.size() && raw[i + 1] == '[') {
      i += 2;
      while (i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7e) && raw[i] != kEndOfFile) ++i;
      // The mark ends the text even inside a sequence; without this break the loop's ++i would
      // step over it and keep the bytes behind it.
      if (i < raw.size() && raw[i] == kEndOfFile) break;
    } else {
      ++i;
    }
  }
  return out;
}

std::string Trimmed(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return "";
  return std::string(line.substr(first, line.find_last_not_of(' ') - first + 1));
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace

std::string DizDescription(std::string_view raw, std::size_t room) {
  std::size_t controls = 0;
  for (char c : raw) {
    if (c == '\0') return "";
    if (c == kEndOfFile) break;
    if (IsControl(static_cast<unsigned char>(c)) && c != '\r' && c != '\n' && c != '\t' &&
        c != kEsc) {
      ++controls;
    }
  }
  // Three controls in 50 bytes give 48 and pass; four in 51 give 64 and fail. Empty input passes
  // here and comes out as "" below.
  if (controls * 16 > raw.size()) return "";

  std::string joined;
  std::string line;
  // The added line feed flushes a last line that has no end of its own.
  const std::string text = WithoutEscapes(raw) + "\n";
  for (char c : text) {
    if (c == '\n') {
      const std::string trimmed = Trimmed(line);
      if (!trimmed.empty()) joined += (joined.empty() ? "" : " ") + trimmed;
      line.clear();
    } else if (c == '\t') {
      line += ' ';
    } else if (!IsControl(static_cast<unsigned char>(c))) {
      line += c;
    }
  }
  // The cut can fall just after a blank, hence the second trim: the first 13 characters of "Twelve
  // chars and more" end in one, and 12 remain.
  if (joined.size() > room) joined = Trimmed(std::string_view(joined).substr(0, room));
  return joined;
}

void TakeDiz(std::string_view work_dir) {
  // Cleared before the early returns, so a take that is switched off or fails leaves no earlier
  // text behind; allowed and filled keep their values.
  g_diz.text.clear();
  g_diz.source.clear();
  if (DizOff()) return;
  std::string host;
  std::vector<platform::HostEntry> entries;
  // The names and kinds alone: an extraction may leave thousands of files,
  // and only the few of the description's names are read.
  if (platform::HostPath(work_dir, &host) != platform::kOk ||
      platform::HostListDirectoryKinds(host, &entries) != platform::kOk) {
    return;
  }
  // With the names in the outer loop, preference decides and not the order of the listing. A
  // candidate that fails a check only gives way to the next.
  for (std::string_view wanted : kDizNames) {
    for (const platform::HostEntry& e : entries) {
      if (common::UpcaseText(e.name) != wanted) continue;
      if (e.kind != platform::HostKind::kRegular) continue;
      std::string raw;
      // Read as data, never through a link; a file larger than the limit is
      // refused there.
      if (platform::HostReadFile(host + "/" + e.name, kLargestDiz, &raw) != platform::kOk) continue;
      const std::string text = DizDescription(raw, dir_field::kDescription.capacity);
      if (text.empty()) continue;
      g_diz.text = text;
      g_diz.source = std::string(wanted);
      return;
    }
  }
}

void AllowDizDescription() { g_diz.allowed = true; }

const std::string& DizText() { return g_diz.text; }
const std::string& DizSource() { return g_diz.source; }

bool FillBlankDescription(DirRecord& record) {
  if (!g_diz.allowed || g_diz.text.empty() || !IsBlank(DirDescription(record))) return false;
  SetDirDescription(record, g_diz.text);
  g_diz.filled = true;
  return true;
}

void ReportDescriptionFilled() {
  if (!g_diz.filled) return;
  // Cleared at once, so one fill is logged one time however often this is called.
  g_diz.filled = false;
  services::State.UploadDescription = g_diz.text;
  services::LogLine(services::ColorCode(2) + "  File Desc from " + g_diz.source + ":" +
                    services::ColorCode(3) + "\"" + common::CutText(g_diz.text, 65) + "\"");
}

void ResetDiz() { g_diz = Taken{}; }

}  // namespace finishing
