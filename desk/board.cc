// The board as the desk sees it: the settings, the held files and the text
// forms the commands print.
#include <algorithm>
#include <cstdio>

#include "common/config_record.h"
#include "common/status_record.h"
#include "common/text.h"
#include "desk/desk.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_fs.h"
#include "platform/renderer.h"
#include "services/file_access.h"
#include "services/ledger_digest.h"
#include "services/log.h"
#include "services/run_state.h"

namespace desk {

using services::State;

// The configuration is read first because BbsPath, which leads to STATUS.DAT, comes out of it.
// Both reads follow one pattern: open, read, close, then a single check of status. A failure
// returns at once with what was filled so far left in State, so a caller must not go on to a
// command after a non-empty result.
std::string LoadBoard() {
  State.StartDir = common::CutText(platform::CurrentDir(), 128);
  const std::string config_path = common::JoinPath(State.StartDir, "KVORN695.DAT");
  platform::RecordFile file;
  common::ConfigRecord record;
  int status = services::OpenRecords(file, config_path, common::kConfigRecordSize,
                                     services::kReadAccess);
  if (status == platform::kOk) {
    status = common::ReadConfigRecord(file, &record);
    (void)platform::CloseFile(file);  // opened for reading: its close has nothing to lose
  }
  // One check serves both steps: status holds the open error if the open failed, otherwise the
  // result of the read.
  if (status != platform::kOk) {
    return "cannot read " + config_path + " (error " + std::to_string(status) +
           "): run kelvorn in kvorn695's start directory";
  }
  // The cast assigns only the Config part of State; what State holds beyond it, such as run data,
  // keeps its value.
  static_cast<common::Config&>(State) = common::DecodeConfig(record);
  services::ApplyColorCodeSwitch();
  // Upcased before the join below, so the path of STATUS.DAT and its error message carry the
  // upper-case form.
  State.BbsPath = common::UpcaseText(State.BbsPath);
  State.LogFileName = common::UpcaseText(State.LogFileName);

  const std::string status_path = common::JoinPath(State.BbsPath, "STATUS.DAT");
  status = services::OpenRecords(file, status_path, common::kStatusRecordSize, services::kReadAccess);
  common::StatusRecord bbs;
  if (status == platform::kOk) {
    status = common::ReadStatusRecord(file, &bbs);
    (void)platform::CloseFile(file);  // opened for reading: its close has nothing to lose
  }
  if (status != platform::kOk) {
    return "cannot read " + status_path + " (error " + std::to_string(status) + ")";
  }
  State.GfilesPath = common::StatusText(bbs, common::status_field::kGfilesPath);
  State.SecondDataPath = common::StatusText(bbs, common::status_field::kSecondDataPath);
  return "";
}

// The sort is within one directory, so the files of BadCrcDir come before those of VirusDir
// whatever their names. Each file is hashed afresh on every call, since the comparison with the
// ledger must rest on the bytes as they are now.
std::vector<HeldFile> HeldFiles(sqlite3* db) {
  std::vector<HeldFile> held;
  const std::pair<const char*, std::string> dirs[] = {{"BadCrcDir", State.BadCrcDir},
                                                      {"VirusDir", State.VirusDir}};
  for (const auto& [where, dir] : dirs) {
    std::string host;
    std::vector<platform::HostEntry> entries;
    // A directory that is not set, not mapped to the host or not readable adds no files and does
    // not stop the other one from being listed.
    if (dir.empty() || platform::HostPath(dir, &host) != platform::kOk ||
        platform::HostListDirectory(host, &entries) != platform::kOk) {
      continue;
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const platform::HostEntry& e : entries) {
      if (e.kind != platform::HostKind::kRegular) continue;  // links and the desk's own directories
      HeldFile f;
      f.name = e.name;
      f.where = where;
      f.path = common::JoinPath(dir, e.name);
      f.host_path = host + "/" + e.name;
      if (!services::Sha256OfHostFile(f.host_path, &f.sha256, &f.size)) continue;  // gone meanwhile
      // The row is looked up by DOS path alone, so it may describe an earlier file of that name.
      // Only equal size and digest set known; row can be filled while known is still false, so
      // test known before relying on row.
      if (db != nullptr && services::NewestRowAt(db, f.path, &f.row)) {
        f.known = f.row.size == f.size && f.row.sha256 == f.sha256;
      }
      held.push_back(std::move(f));
    }
  }
  return held;
}

namespace {

// Writes one to three bytes by the size of c. Three bytes carry 16 bits, enough for the characters
// of code page 437. U+00E9 gives C3 A9 (E9 >> 6 is 3, E9 & 3F is 29), and U+2500 gives E2 94 80.
void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string JsonString(std::string_view cp437) {
  std::string out = "\"";
  for (char c : cp437) {
    // Where char is signed, a byte such as 0x82 would be negative and pass the test for control
    // characters below.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else if (u < 0x80) {
      out += c;
    } else {
      AppendUtf8(platform::Cp437ToUnicode(u), &out);
    }
  }
  return out + "\"";
}

std::string Shown(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto u = static_cast<unsigned char>(c);
    // A control byte from a file name or user name would otherwise act on the terminal instead of
    // being shown. Quotes and backslashes pass unchanged, so this text is not fit for JSON.
    if (u < 0x20 || u == 0x7F) {
      out += '?';
    } else if (u < 0x80) {
      out += c;
    } else {
      AppendUtf8(platform::Cp437ToUnicode(u), &out);
    }
  }
  return out;
}

std::string WeekOf(std::string_view date) {
  int y = 0, m = 0, d = 0;
  // Only the first ten characters count, so a time after the date is ignored. The copy into a
  // string supplies the NUL that sscanf needs and a string_view lacks.
  if (date.size() < 10 || std::sscanf(std::string(date.substr(0, 10)).c_str(), "%4d-%2d-%2d", &y, &m,
                                      &d) != 3 ||
      m < 1 || m > 12 || d < 1 || d > 31) {
    return "";
  }
  // Days since 1970-01-01 (the civil-calendar count), then back to Monday.
  const int yy = y - (m <= 2);
  // Years here run from March, which puts the leap day last. The 399 makes the division round down
  // for negative years.
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const int yoe = yy - era * 400;
  // Days before the month, counted from March: 0 for March, 155 / 5 = 31 for April, 308 / 5 = 61
  // for May.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 146097 is the days in 400 years, 719468 those from 0000-03-01 to 1970-01-01. For 1992-03-05: 4
  // * 146097 + 143179 - 719468 = 8099.
  int64_t days = int64_t(era) * 146097 + doe - 719468;
  // The added 7 keeps the result from being negative for dates before 1970. 8099 % 7 is 0, which
  // gives 3, a Thursday, so three days come off and 8096 is Monday 1992-03-02.
  const int64_t weekday = ((days % 7) + 7 + 3) % 7;  // 1970-01-01 was a Thursday: 0 = Monday
  days -= weekday;
  // And back to a date.
  const int64_t z = days + 719468;
  const int64_t era2 = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe2 = z - era2 * 146097;
  const int64_t yoe2 = (doe2 - doe2 / 1460 + doe2 / 36524 - doe2 / 146096) / 365;
  const int64_t doy2 = doe2 - (365 * yoe2 + yoe2 / 4 - yoe2 / 100);
  const int64_t mp = (5 * doy2 + 2) / 153;
  const int64_t day = doy2 - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe2 + era2 * 400 + (month <= 2);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", int(year), int(month), int(day));
  return text;
}

}  // namespace desk
