// KVORN695.DAT: one 1984-byte ConfigRecord holding every setting of the
// system. The record keeps its raw bytes, so the areas no setting covers go
// back to the file exactly as they were read; the settings are read and
// written through the offset constants below.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/pstring.h"
#include "platform/files.h"

namespace common {

inline constexpr std::size_t kConfigRecordSize = 1984;

struct ConfigRecord {
  std::array<uint8_t, kConfigRecordSize> bytes{};
};

// Byte offsets of the fields, in file order, no padding between them.
namespace config_field {
inline constexpr TextField kVersionText{0, 25};
inline constexpr TextField kSysOpName{26, 36};
inline constexpr TextField kBbsName{63, 48};
inline constexpr std::size_t kReserved112 = 112;  // 31 bytes, written back as read
inline constexpr std::size_t kReserved112Size = 31;
inline constexpr TextField kBbsPath{143, 80};
inline constexpr TextField kGfilesPath{224, 40};
inline constexpr TextField kAltfilePath{265, 40};
inline constexpr TextField kLogFileName{306, 128};
inline constexpr std::size_t kCheckCrc = 435;
inline constexpr std::size_t kNestingSearch = 436;
inline constexpr std::size_t kReserved437 = 437;  // word, written back as read
inline constexpr std::size_t kConvertUploads = 439;
inline constexpr TextField kConvertFormat{440, 3};
inline constexpr std::size_t kCompressGifs = 444;
inline constexpr TextField kGifUtilityPath{445, 128};
inline constexpr TextField kGifUtilitySwitches{574, 34};
inline constexpr std::size_t kAddZipComments = 609;
inline constexpr TextField kZipCommentProgram{610, 128};
inline constexpr TextField kZipCommentSwitches{739, 34};
inline constexpr std::size_t kAddArjComments = 774;
inline constexpr TextField kArjCommentFile{775, 128};
inline constexpr TextField kVirusBulletinFile{904, 128};
inline constexpr std::size_t kAddToTrashCanFil = 1033;
inline constexpr TextField kTrashCanFilPath{1034, 128};
inline constexpr TextField kTrashCanFilText{1163, 45};
inline constexpr std::size_t kReserved1209 = 1209;  // byte, setup writes 0
inline constexpr std::size_t kReserved1210 = 1210;  // 80 bytes, written back as read
inline constexpr std::size_t kReserved1210Size = 80;
inline constexpr std::size_t kReserved1290 = 1290;  // word, setup writes 0
inline constexpr std::size_t kUseVirusBulletin = 1292;
inline constexpr std::size_t kLogToUserMsg = 1293;
inline constexpr TextField kLogUserMsgFile{1294, 255};
inline constexpr std::size_t kFilePointsMagic = 1550;
inline constexpr std::size_t kReserved1552 = 1552;  // word, setup writes 0
inline constexpr std::size_t kConsoleBeeps = 1554;
inline constexpr std::size_t kUseColorCodes = 1555;
inline constexpr std::size_t kChangeSecurity = 1556;
inline constexpr std::size_t kExemptSl = 1557;
inline constexpr std::size_t kVirusSl = 1559;
inline constexpr std::size_t kVirusDsl = 1561;
inline constexpr TextField kWorkDir1{1563, 128};
inline constexpr TextField kWorkDir2{1692, 128};
inline constexpr std::size_t kUseNoScan = 1821;
inline constexpr std::size_t kUseTrashDel = 1822;
inline constexpr std::size_t kUseTrashCan = 1823;
inline constexpr TextField kVirusDir{1824, 79};
inline constexpr TextField kBadCrcDir{1904, 79};

static_assert(kBadCrcDir.offset + kBadCrcDir.capacity + 1 == kConfigRecordSize);
}  // namespace config_field

// A yes/no byte as the file holds it: 0 is no, any other value is yes. It is
// kept as a byte, not a bool, so a settings round trip writes back what was
// read (a 2 stays 2) and the setup utility can tell a byte of exactly 1.
using Flag = uint8_t;

// Every setting of the record under its field name; the reserved areas are
// not settings and stay in the ConfigRecord.
struct Config {
  std::string VersionText;
  std::string SysOpName;
  std::string BbsName;
  std::string BbsPath;
  std::string GfilesPath;
  std::string AltfilePath;
  std::string LogFileName;
  Flag CheckCrc = 0;
  Flag NestingSearch = 0;
  Flag ConvertUploads = 0;
  std::string ConvertFormat;
  Flag CompressGifs = 0;
  std::string GifUtilityPath;
  std::string GifUtilitySwitches;
  Flag AddZipComments = 0;
  std::string ZipCommentProgram;
  std::string ZipCommentSwitches;
  Flag AddArjComments = 0;
  std::string ArjCommentFile;
  std::string VirusBulletinFile;
  Flag AddToTrashCanFil = 0;
  std::string TrashCanFilPath;
  std::string TrashCanFilText;
  Flag UseVirusBulletin = 0;
  Flag LogToUserMsg = 0;
  std::string LogUserMsgFile;
  uint16_t FilePointsMagic = 0;
  uint8_t ConsoleBeeps = 0x07;  // a character: 07h beeps, 20h is silent
  uint8_t UseColorCodes = 'Y';  // a character: 'Y' or 'N'
  Flag ChangeSecurity = 0;
  int16_t ExemptSl = 0;
  int16_t VirusSl = 0;
  int16_t VirusDsl = 0;
  std::string WorkDir1;
  std::string WorkDir2;
  Flag UseNoScan = 0;
  Flag UseTrashDel = 0;
  Flag UseTrashCan = 0;
  std::string VirusDir;
  std::string BadCrcDir;

  friend bool operator==(const Config&, const Config&) = default;
};

// The record as one table: every area of the 1984 bytes in file order, the
// reserved ones included, with where a setting lives in Config and what a
// newly created file holds. Decoding, encoding, the setup utility's
// defaults, its save rules and its printing all read this table, so a field
// is added here and nowhere else.
struct ConfigField {
  enum class Kind {
    kText,        // PString of `capacity` characters
    kFlag,        // yes/no byte
    kCharacter,   // one character code
    kWord,        // 16 bits unsigned, low byte first
    kSignedWord,  // 16 bits signed, low byte first
    kReserved,    // no setting: written back as read, or zeroed by a save
  };
  // What the setup utility's save writes into a reserved area.
  enum class OnSave { kKeep, kZero };
  // Where a new file's value comes from.
  enum class Default {
    kValue,    // default_text for a text, default_number else
    kKept,     // the setting keeps what it holds (STATUS.DAT fills it)
    kLogFile,  // GfilesPath followed by "SYSOP.LOG"
  };
  // Yes/no bytes and characters are both bytes (Flag is uint8_t).
  using Member = std::variant<std::monostate, std::string Config::*, uint8_t Config::*,
                              uint16_t Config::*, int16_t Config::*>;

  std::string_view name;  // the record name; "" for a reserved area
  Kind kind;
  std::size_t offset;
  std::size_t size;      // bytes in the record
  std::size_t capacity;  // texts: characters (size - 1)
  Member member;
  Default source = Default::kValue;
  std::string_view default_text{};
  int default_number = 0;
  OnSave on_save = OnSave::kKeep;

  TextField text() const { return {offset, capacity}; }
};

// Every area of the record in file order; the areas follow each other with
// no gap from offset 0 to kConfigRecordSize.
std::span<const ConfigField> ConfigFields();

// The setting's field called name (matched ignoring ASCII case); nullptr
// for no such setting. Reserved areas have no name.
const ConfigField* FindConfigField(std::string_view name);

// The settings held by record; each text keeps at most its capacity.
Config DecodeConfig(const ConfigRecord& record);

// Writes every setting into record, texts cut to their capacities, yes/no
// bytes and characters as they are held. The reserved areas and the bytes
// after each text are left as they are, so encoding the decoded settings of
// a record gives the record back unchanged.
void EncodeConfig(const Config& config, ConfigRecord* record);

// Reads record 0. REQUIRES: f is open with record size kConfigRecordSize.
// Returns kOk, or the I/O error of the seek or the read (kReadError when
// the file holds no whole record).
int ReadConfigRecord(platform::RecordFile& f, ConfigRecord* record);

// Writes record 0 whole or not at all. REQUIRES: as ReadConfigRecord.
// Returns kOk or the I/O error of the seek or the write.
int WriteConfigRecord(platform::RecordFile& f, const ConfigRecord& record);

}  // namespace common
