// The sample BBS of the demo: a T.A.G. board on a host directory that the
// demo maps as drive C:, with the stand-ins on drive D:, set up the way a
// SysOp would leave it before the first caller uploads anything.
//
//   C:\KELVORN\          kvorn695's start directory: KVORN695.DAT, the lists,
//                        the caller texts, the advertisement for comments
//   C:\BBS\STATUS.DAT    T.A.G.'s system record
//   C:\BBS\GFILES\       USER.LST, SHORTMSG.DAT, TRASHCAN.FIL, SYSOP.LOG (empty:
//                        T.A.G. keeps its log there; VIRIUSER.BUL appears
//                        with the first virus)
//   C:\BBS\DATA\         the second data directory
//   C:\BBS\DL\           the upload area and its DIR file UPLOADS.DIR
//   C:\VIRUS, C:\BAD-CRC the quarantine (made by kvorn695 when first needed)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"

namespace demo {

inline constexpr const char* kUploadPath = "C:\\BBS\\DL\\";
inline constexpr const char* kDirFileName = "UPLOADS.DIR";
// The DIR file below the host directory of drive C:.
inline constexpr const char* kDirFileHost = "BBS/DL/UPLOADS.DIR";

// A user of the sample USER.LST; record n holds user n.
struct SampleUser {
  int16_t number;
  std::string handle;
  std::string real_name;
  uint8_t sl;
  uint8_t dsl;
  std::string phone;
  std::string street;
  std::string city;
  std::string comment;
  uint16_t calls;
  uint16_t uploads;
  uint16_t downloads;
};

// The board's users, record 0 (an empty record, as T.A.G. keeps it) first.
const std::vector<SampleUser>& SampleUsers();

// The settings of the sample KVORN695.DAT: every step of the run switched
// on, the stand-ins on drive D:, quarantine on C:.
common::Config SampleConfig();

// Makes the sample BBS below the host directory c_root (drive C:), which
// must not hold a BBS yet. Returns "" on success, else what failed.
std::string MakeSampleBbs(const std::string& c_root);

// What T.A.G. does when a caller finishes an upload: appends the file's
// entry to the DIR file dir_file_host (a host path): its name in the DIR
// form, the caller's description and its size in 128-byte blocks, no file
// points yet. Returns "" on success, else what failed.
std::string AddDirEntry(const std::string& dir_file_host, std::string_view name,
                        std::string_view description, int64_t size);

// The DIR file's form of a file name as T.A.G. stores it: the base name
// padded with blanks to 8, the dot and the extension (FOO     .ZIP).
std::string DirFormOf(std::string_view name);

}  // namespace demo
