// For tests: a T.A.G. BBS on a fresh temporary directory that a test maps as
// drive C:, with builders for the files a run reads (KVORN695.DAT,
// STATUS.DAT, USER.LST, SHORTMSG.DAT) and readers for what a run leaves
// behind (the log, KELVORN.ERR, the short messages).
//
// The layout of the BBS a TagBbs makes:
//   C:\KELVORN\KVORN695.DAT       the start directory of kvorn695
//   C:\BBS\STATUS.DAT             BbsPath
//   C:\BBS\GFILES\                GFILES: USER.LST, SHORTMSG.DAT, SYSOP.LOG
//   C:\BBS\DATA\                  the second data directory
//   C:\BBS\DL\                    an upload directory
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/config_record.h"
#include "common/pstring.h"
#include "finishing/dir_record.h"
#include "platform/test_processes.h"
#include "platform/test_temp_dir.h"
#include "services/sysop_notices.h"
#include "common/status_record.h"
#include "services/tag_files.h"
#include "tests/status_file.h"

namespace kelvorn_test {

// The nine lines a new KELVORN.ERR begins with.
inline const std::vector<std::string> kReportHeader = {
    "",
    "",
    std::string(73, '-'),
    "-------------------- Created by: Kelvorn version 6.95 -------------------",
    std::string(73, '-'),
    "               Please send this file with any bug reports...        ",
    std::string(73, '-'),
    "",
    "",
};

// Log colour code n as it stands in a log line: 03 hex and the digit.
inline std::string C(int n) { return std::string{'\x03', static_cast<char>('0' + n)}; }

// Whether lines hold line exactly, or any line holds part.
inline bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
inline bool AnyHas(const std::vector<std::string>& lines, std::string_view part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

inline constexpr const char* kFixedClock = "1992-03-05T09:05:07";

// The settings of a newly made KVORN695.DAT, for the BBS of a TagBbs.
inline common::Config DefaultConfig() {
  common::Config c;
  c.VersionText = "Kelvorn Version 6.95";
  c.SysOpName = "Test SysOp";
  c.BbsName = "Kelvorn Test BBS";
  c.BbsPath = "C:\\BBS";
  c.GfilesPath = "C:\\BBS\\GFILES\\";
  c.AltfilePath = "C:\\BBS\\ALT\\";
  c.LogFileName = "C:\\BBS\\GFILES\\SYSOP.LOG";
  c.CheckCrc = true;
  c.NestingSearch = true;
  c.ConvertUploads = false;
  c.ConvertFormat = "ARJ";
  c.CompressGifs = false;
  c.GifUtilityPath = "c:\\utils\\archives\\giflite.exe ";
  c.GifUtilitySwitches = "/o /t -9 -b";
  c.AddZipComments = false;
  c.ZipCommentProgram = "c:\\utils\\archives\\zn.exe ";
  c.ZipCommentSwitches = "/O ";
  c.AddArjComments = false;
  c.ArjCommentFile = "c:\\utils\\archives\\bbs_ad.txt";
  c.VirusBulletinFile = "c:\\bbs\\kelvorn\\viriuser.bul ";
  c.AddToTrashCanFil = true;
  c.TrashCanFilPath = "c:\\bbs\\gfiles\\trashcan.fil";
  c.TrashCanFilText = "~^3Sorry but file already exists here^9!";
  c.UseVirusBulletin = false;
  c.LogToUserMsg = false;
  c.LogUserMsgFile = "USER1.MSG";
  c.FilePointsMagic = 0;
  c.ConsoleBeeps = '\x07';
  c.UseColorCodes = 'Y';
  c.ChangeSecurity = true;
  c.ExemptSl = 255;
  c.VirusSl = 1;
  c.VirusDsl = 1;
  c.WorkDir1 = "Kelvorn_Default_Work_Directory";
  c.WorkDir2 = "Kelvorn_Default_Work_Directory";
  c.UseNoScan = true;
  c.UseTrashDel = false;
  c.UseTrashCan = false;
  c.VirusDir = "C:\\VIRUS";
  c.BadCrcDir = "C:\\BAD-CRC";
  return c;
}

// The 1984 bytes of KVORN695.DAT holding config over base (whose reserved
// areas are kept); a new file's word at offset 437 is 5.
inline std::string ConfigFileBytes(const common::Config& config,
                                   common::ConfigRecord base = [] {
                                     common::ConfigRecord r;
                                     r.bytes[common::config_field::kReserved437] = 5;
                                     return r;
                                   }()) {
  common::EncodeConfig(config, &base);
  return std::string(base.bytes.begin(), base.bytes.end());
}

// One user of USER.LST. The bytes no field covers hold a pattern (fill), so
// a test sees whether a write-back kept them.
struct UserFields {
  int16_t number = 0;
  std::string handle{};
  uint8_t sl = 10;
  uint8_t dsl = 10;
  std::string real_name = "Real Name";
  std::string phone = "555-123-4567";
  uint8_t fill = 0xA5;
};

inline services::UserRecord MakeUserRecord(const UserFields& u) {
  services::UserRecord r;
  r.bytes.fill(u.fill);
  common::WritePString(r.bytes, services::user_field::kHandle, u.handle);
  common::WritePString(r.bytes, services::user_field::kRealName, u.real_name);
  common::WritePString(r.bytes, services::user_field::kPhone, u.phone);
  common::WriteWord(r.bytes, services::user_field::kUserNumber, static_cast<uint16_t>(u.number));
  r.bytes[services::user_field::kSl] = u.sl;
  r.bytes[services::user_field::kDsl] = u.dsl;
  return r;
}

// USER.LST with users[n] as record n.
inline std::string UserFileBytes(const std::vector<UserFields>& users) {
  std::string bytes;
  for (const UserFields& u : users) {
    services::UserRecord r = MakeUserRecord(u);
    bytes.append(r.bytes.begin(), r.bytes.end());
  }
  return bytes;
}

// One record of a DIR file. The bytes no field covers hold a pattern
// (fill), so a test sees whether a write-back kept them; the name and the
// description are stored as given, without padding.
struct DirEntryFields {
  std::string name;
  std::string description;
  uint16_t blocks = 0;
  uint8_t points = 0;
  uint8_t fill = 0x5A;
};

inline finishing::DirRecord MakeDirRecord(const DirEntryFields& e) {
  finishing::DirRecord r;
  r.bytes.fill(e.fill);
  PutRawPString(r.bytes.data(), finishing::dir_field::kFileName.offset, e.name);
  PutRawPString(r.bytes.data(), finishing::dir_field::kDescription.offset, e.description);
  common::WriteWord(r.bytes, finishing::dir_field::kBlocks, e.blocks);
  r.bytes[finishing::dir_field::kFilePoints] = e.points;
  return r;
}

// A DIR file with records[n] as record n (record 0 is T.A.G.'s own).
inline std::string DirFileBytes(const std::vector<DirEntryFields>& records) {
  std::string bytes;
  for (const DirEntryFields& e : records) {
    finishing::DirRecord r = MakeDirRecord(e);
    bytes.append(r.bytes.begin(), r.bytes.end());
  }
  return bytes;
}

// SHORTMSG.DAT holding messages (user, text) in order.
inline std::string ShortMessageFileBytes(const std::vector<std::pair<int16_t, std::string>>& messages) {
  std::string bytes;
  for (const auto& [user, text] : messages) {
    services::ShortMessageRecord r = services::MakeShortMessage(user, text);
    bytes.append(r.bytes.begin(), r.bytes.end());
  }
  return bytes;
}

inline std::string ReadHostFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool HostFileExists(const std::string& host_path) {
  return std::filesystem::exists(host_path);
}

// The lines of a CR LF text, without their line ends. A text after the last
// line end is a last line.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The lines of a CR LF text file.
inline std::vector<std::string> ReadCrLfLines(const std::string& host_path) {
  return CrLfLines(ReadHostFile(host_path));
}

struct ShortMessage {
  std::string text;
  int user = 0;
  std::string raw;  // the 163 bytes of the record
};

// The records of SHORTMSG.DAT; a trailing part record is returned as it is,
// with user -1.
inline std::vector<ShortMessage> ReadShortMessages(const std::string& host_path) {
  std::string bytes = ReadHostFile(host_path);
  std::vector<ShortMessage> messages;
  for (std::size_t at = 0; at < bytes.size(); at += services::kShortMessageSize) {
    ShortMessage m;
    m.raw = bytes.substr(at, services::kShortMessageSize);
    if (m.raw.size() < services::kShortMessageSize) {
      m.user = -1;
    } else {
      std::size_t length = static_cast<uint8_t>(m.raw[0]);
      m.text = m.raw.substr(1, length);
      m.user = static_cast<uint8_t>(m.raw[161]) | (static_cast<uint8_t>(m.raw[162]) << 8);
    }
    messages.push_back(m);
  }
  return messages;
}

// A BBS on a temporary directory, mapped as drive C: by the test.
class TagBbs {
 public:
  // Makes the directories and the files of a BBS in working order: the
  // default configuration, STATUS.DAT, USER.LST with users 0 to 2 (user 1 the
  // SysOp), an empty SHORTMSG.DAT; no log yet.
  TagBbs() {
    dir_.MakeDir("KELVORN");
    dir_.MakeDir("BBS/GFILES");
    dir_.MakeDir("BBS/DATA");
    dir_.MakeDir("BBS/DL");
    WriteConfig(DefaultConfig());
    WriteStatus(StatusFields{});
    WriteUsers({{0, "NOBODY", 0, 0}, {1, "THE SYSOP", 255, 255}, {2, "JOHN", 10, 20}});
    dir_.Write("BBS/GFILES/SHORTMSG.DAT", "");
  }

  // The host directory that is drive C:.
  const std::string& root() const { return dir_.path(); }
  // The host path of name below C:\ ("BBS/GFILES/SYSOP.LOG").
  std::string Host(std::string_view name) const { return dir_ / name; }
  std::string StartDirHost() const { return Host("KELVORN"); }

  void WriteConfig(const common::Config& config) {
    dir_.Write("KELVORN/KVORN695.DAT", ConfigFileBytes(config));
  }
  void WriteStatus(const StatusFields& status) {
    dir_.Write("BBS/STATUS.DAT", StatusFileBytes(status));
  }
  void WriteUsers(const std::vector<UserFields>& users, std::string_view where = "BBS/GFILES") {
    dir_.Write(std::string(where) + "/USER.LST", UserFileBytes(users));
  }
  void Write(std::string_view name, std::string_view content) const { dir_.Write(name, content); }
  // Makes the directory name below C:\ with its parents; returns its host path.
  std::string MakeDir(std::string_view name) const { return dir_.MakeDir(name); }
  // A DIR file at name below C:\ ("BBS/DL/DIR1").
  void WriteDirFile(std::string_view name, const std::vector<DirEntryFields>& records) const {
    dir_.Write(name, DirFileBytes(records));
  }
  // The whole records of the DIR file at name below C:\.
  std::vector<finishing::DirRecord> DirRecords(std::string_view name) const {
    std::string bytes = ReadHostFile(Host(name));
    std::vector<finishing::DirRecord> records(bytes.size() / finishing::kDirRecordSize);
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::copy_n(bytes.begin() + i * finishing::kDirRecordSize, finishing::kDirRecordSize,
                  records[i].bytes.begin());
    }
    return records;
  }
  void Remove(std::string_view name) const { std::filesystem::remove(Host(name)); }
  // Writes an executable shell script below C:\ ("BIN/PKZIP.EXE"): a small
  // outside program whose behaviour a test decides.
  // A shell script that the machine's exec may run (AllowHostProgram).
  void WriteScript(std::string_view name, std::string_view body) const {
    const std::string path = dir_.Write(name, "#!/bin/sh\n" + std::string(body));
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    platform::AllowHostProgram(path);
  }

  std::vector<std::string> LogLines() const { return ReadCrLfLines(Host("BBS/GFILES/SYSOP.LOG")); }
  std::vector<std::string> ErrorReportLines() const {
    return ReadCrLfLines(Host("KELVORN/KELVORN.ERR"));
  }
  std::vector<ShortMessage> ShortMessages() const {
    return ReadShortMessages(Host("BBS/GFILES/SHORTMSG.DAT"));
  }

 private:
  platform::TempDir dir_;
};

}  // namespace kelvorn_test
