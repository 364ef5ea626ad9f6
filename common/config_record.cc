#include "common/config_record.h"

#include <array>
#include <cassert>

#include "common/text.h"
#include "platform/dos_error.h"

namespace common {

namespace {

namespace f = config_field;
using Kind = ConfigField::Kind;
using Default = ConfigField::Default;
using OnSave = ConfigField::OnSave;

constexpr ConfigField Text(std::string_view name, TextField field, std::string Config::*member,
                           std::string_view new_file) {
  return {name, Kind::kText, field.offset, field.capacity + 1, field.capacity, member,
          Default::kValue, new_file};
}
constexpr ConfigField TextFrom(std::string_view name, TextField field,
                               std::string Config::*member, Default source) {
  return {name, Kind::kText, field.offset, field.capacity + 1, field.capacity, member, source};
}
constexpr ConfigField Yes(std::string_view name, std::size_t offset, Flag Config::*member,
                          int new_file) {
  return {name, Kind::kFlag, offset, 1, 0, member, Default::kValue, {}, new_file};
}
constexpr ConfigField Character(std::string_view name, std::size_t offset, uint8_t Config::*member,
                                int new_file) {
  return {name, Kind::kCharacter, offset, 1, 0, member, Default::kValue, {}, new_file};
}
constexpr ConfigField Word(std::string_view name, std::size_t offset, uint16_t Config::*member,
                           int new_file) {
  return {name, Kind::kWord, offset, 2, 0, member, Default::kValue, {}, new_file};
}
constexpr ConfigField SignedWord(std::string_view name, std::size_t offset,
                                 int16_t Config::*member, int new_file) {
  return {name, Kind::kSignedWord, offset, 2, 0, member, Default::kValue, {}, new_file};
}
constexpr ConfigField Reserved(std::size_t offset, std::size_t size, OnSave on_save,
                               int new_file = 0) {
  return {{}, Kind::kReserved, offset, size, 0, std::monostate{}, Default::kValue, {}, new_file,
          on_save};
}

constexpr ConfigField kFields[] = {
    Text("VersionText", f::kVersionText, &Config::VersionText, "Kelvorn Version 6.95"),
    // The names are placeholders until STATUS.DAT gives the real ones.
    Text("SysOpName", f::kSysOpName, &Config::SysOpName, "SysOp Name"),
    Text("BbsName", f::kBbsName, &Config::BbsName, "BBS Name"),
    Reserved(f::kReserved112, f::kReserved112Size, OnSave::kKeep),
    TextFrom("BbsPath", f::kBbsPath, &Config::BbsPath, Default::kKept),
    TextFrom("GfilesPath", f::kGfilesPath, &Config::GfilesPath, Default::kKept),
    TextFrom("AltfilePath", f::kAltfilePath, &Config::AltfilePath, Default::kKept),
    TextFrom("LogFileName", f::kLogFileName, &Config::LogFileName, Default::kLogFile),
    Yes("CheckCrc", f::kCheckCrc, &Config::CheckCrc, 1),
    Yes("NestingSearch", f::kNestingSearch, &Config::NestingSearch, 1),
    Reserved(f::kReserved437, 2, OnSave::kKeep, 5),
    Yes("ConvertUploads", f::kConvertUploads, &Config::ConvertUploads, 0),
    Text("ConvertFormat", f::kConvertFormat, &Config::ConvertFormat, "ARJ"),
    Yes("CompressGifs", f::kCompressGifs, &Config::CompressGifs, 0),
    Text("GifUtilityPath", f::kGifUtilityPath, &Config::GifUtilityPath,
         "c:\\utils\\archives\\giflite.exe "),
    Text("GifUtilitySwitches", f::kGifUtilitySwitches, &Config::GifUtilitySwitches, "/o /t -9 -b"),
    Yes("AddZipComments", f::kAddZipComments, &Config::AddZipComments, 0),
    Text("ZipCommentProgram", f::kZipCommentProgram, &Config::ZipCommentProgram,
         "c:\\utils\\archives\\zn.exe "),
    Text("ZipCommentSwitches", f::kZipCommentSwitches, &Config::ZipCommentSwitches, "/O "),
    Yes("AddArjComments", f::kAddArjComments, &Config::AddArjComments, 0),
    Text("ArjCommentFile", f::kArjCommentFile, &Config::ArjCommentFile,
         "c:\\utils\\archives\\bbs_ad.txt"),
    Text("VirusBulletinFile", f::kVirusBulletinFile, &Config::VirusBulletinFile,
         "c:\\bbs\\kelvorn\\viriuser.bul "),
    Yes("AddToTrashCanFil", f::kAddToTrashCanFil, &Config::AddToTrashCanFil, 1),
    Text("TrashCanFilPath", f::kTrashCanFilPath, &Config::TrashCanFilPath,
         "c:\\bbs\\gfiles\\trashcan.fil"),
    Text("TrashCanFilText", f::kTrashCanFilText, &Config::TrashCanFilText,
         "~^3Sorry but file already exists here^9!"),
    Reserved(f::kReserved1209, 1, OnSave::kZero),
    Reserved(f::kReserved1210, f::kReserved1210Size, OnSave::kKeep),
    Reserved(f::kReserved1290, 2, OnSave::kZero),
    Yes("UseVirusBulletin", f::kUseVirusBulletin, &Config::UseVirusBulletin, 0),
    Yes("LogToUserMsg", f::kLogToUserMsg, &Config::LogToUserMsg, 0),
    Text("LogUserMsgFile", f::kLogUserMsgFile, &Config::LogUserMsgFile, "USER1.MSG"),
    Word("FilePointsMagic", f::kFilePointsMagic, &Config::FilePointsMagic, 0),
    Reserved(f::kReserved1552, 2, OnSave::kZero),
    Character("ConsoleBeeps", f::kConsoleBeeps, &Config::ConsoleBeeps, 7),
    Character("UseColorCodes", f::kUseColorCodes, &Config::UseColorCodes, 'Y'),
    Yes("ChangeSecurity", f::kChangeSecurity, &Config::ChangeSecurity, 1),
    SignedWord("ExemptSl", f::kExemptSl, &Config::ExemptSl, 255),
    SignedWord("VirusSl", f::kVirusSl, &Config::VirusSl, 1),
    SignedWord("VirusDsl", f::kVirusDsl, &Config::VirusDsl, 1),
    Text("WorkDir1", f::kWorkDir1, &Config::WorkDir1, "Kelvorn_Default_Work_Directory"),
    Text("WorkDir2", f::kWorkDir2, &Config::WorkDir2, "Kelvorn_Default_Work_Directory"),
    Yes("UseNoScan", f::kUseNoScan, &Config::UseNoScan, 1),
    Yes("UseTrashDel", f::kUseTrashDel, &Config::UseTrashDel, 0),
    Yes("UseTrashCan", f::kUseTrashCan, &Config::UseTrashCan, 0),
    Text("VirusDir", f::kVirusDir, &Config::VirusDir, "C:\\VIRUS"),
    Text("BadCrcDir", f::kBadCrcDir, &Config::BadCrcDir, "C:\\BAD-CRC"),
};

// The areas tile the record: each starts where the one before it ends.
constexpr bool TilesTheRecord() {
  std::size_t next = 0;
  for (const ConfigField& field : kFields) {
    if (field.offset != next) return false;
    next += field.size;
  }
  return next == kConfigRecordSize;
}
static_assert(TilesTheRecord(), "the field table leaves a gap or an overlap in the record");

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::span<const ConfigField> ConfigFields() { return kFields; }

const ConfigField* FindConfigField(std::string_view name) {
  const std::string wanted = UpcaseText(name);
  for (const ConfigField& field : kFields) {
    if (!field.name.empty() && UpcaseText(field.name) == wanted) return &field;
  }
  return nullptr;
}

Config DecodeConfig(const ConfigRecord& record) {
  std::span<const uint8_t> b(record.bytes);
  Config c;
  for (const ConfigField& field : kFields) {
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](std::string Config::*m) { c.*m = ReadPString(b, field.text()); },
                   [&](Flag Config::*m) { c.*m = b[field.offset]; },
                   [&](uint16_t Config::*m) { c.*m = ReadWord(b, field.offset); },
                   [&](int16_t Config::*m) { c.*m = ReadInt16(b, field.offset); },
               },
               field.member);
  }
  return c;
}

void EncodeConfig(const Config& c, ConfigRecord* record) {
  std::span<uint8_t> b(record->bytes);
  for (const ConfigField& field : kFields) {
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](std::string Config::*m) { WritePString(b, field.text(), c.*m); },
                   [&](Flag Config::*m) { b[field.offset] = c.*m; },
                   [&](uint16_t Config::*m) { WriteWord(b, field.offset, c.*m); },
                   [&](int16_t Config::*m) {
                     WriteWord(b, field.offset, static_cast<uint16_t>(c.*m));
                   },
               },
               field.member);
  }
}

int ReadConfigRecord(platform::RecordFile& file, ConfigRecord* record) {
  assert(file.record_size == kConfigRecordSize);
  if (int status = platform::SeekRecord(file, 0); status != platform::kOk) return status;
  return platform::ReadRecords(file, record->bytes.data());
}

int WriteConfigRecord(platform::RecordFile& file, const ConfigRecord& record) {
  assert(file.record_size == kConfigRecordSize);
  if (int status = platform::SeekRecord(file, 0); status != platform::kOk) return status;
  return platform::WriteRecords(file, record.bytes.data());
}

}  // namespace common
