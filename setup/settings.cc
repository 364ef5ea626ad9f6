#include "setup/settings.h"

#include <array>

#include "common/pstring.h"
#include "common/text.h"

namespace setup {

namespace {

namespace f = common::config_field;
using Kind = SettingField::Kind;

constexpr SettingField Text(std::string_view name, common::TextField field,
                            std::string Settings::*member) {
  return {name, Kind::kText, field.offset, field.capacity, member};
}
constexpr SettingField Byte(std::string_view name, Kind kind, std::size_t offset,
                            uint8_t Settings::*member) {
  return {name, kind, offset, 0, member};
}

const std::array kFields = {
    Text("VersionText", f::kVersionText, &Settings::VersionText),
    Text("SysOpName", f::kSysOpName, &Settings::SysOpName),
    Text("BbsName", f::kBbsName, &Settings::BbsName),
    Text("BbsPath", f::kBbsPath, &Settings::BbsPath),
    Text("GfilesPath", f::kGfilesPath, &Settings::GfilesPath),
    Text("AltfilePath", f::kAltfilePath, &Settings::AltfilePath),
    Text("LogFileName", f::kLogFileName, &Settings::LogFileName),
    Byte("CheckCrc", Kind::kBoolean, f::kCheckCrc, &Settings::CheckCrc),
    Byte("NestingSearch", Kind::kBoolean, f::kNestingSearch, &Settings::NestingSearch),
    Byte("ConvertUploads", Kind::kBoolean, f::kConvertUploads, &Settings::ConvertUploads),
    Text("ConvertFormat", f::kConvertFormat, &Settings::ConvertFormat),
    Byte("CompressGifs", Kind::kBoolean, f::kCompressGifs, &Settings::CompressGifs),
    Text("GifUtilityPath", f::kGifUtilityPath, &Settings::GifUtilityPath),
    Text("GifUtilitySwitches", f::kGifUtilitySwitches, &Settings::GifUtilitySwitches),
    Byte("AddZipComments", Kind::kBoolean, f::kAddZipComments, &Settings::AddZipComments),
    Text("ZipCommentProgram", f::kZipCommentProgram, &Settings::ZipCommentProgram),
    Text("ZipCommentSwitches", f::kZipCommentSwitches, &Settings::ZipCommentSwitches),
    Byte("AddArjComments", Kind::kBoolean, f::kAddArjComments, &Settings::AddArjComments),
    Text("ArjCommentFile", f::kArjCommentFile, &Settings::ArjCommentFile),
    Text("VirusBulletinFile", f::kVirusBulletinFile, &Settings::VirusBulletinFile),
    Byte("AddToTrashCanFil", Kind::kBoolean, f::kAddToTrashCanFil, &Settings::AddToTrashCanFil),
    Text("TrashCanFilPath", f::kTrashCanFilPath, &Settings::TrashCanFilPath),
    Text("TrashCanFilText", f::kTrashCanFilText, &Settings::TrashCanFilText),
    Byte("UseVirusBulletin", Kind::kBoolean, f::kUseVirusBulletin, &Settings::UseVirusBulletin),
    Byte("LogToUserMsg", Kind::kBoolean, f::kLogToUserMsg, &Settings::LogToUserMsg),
    Text("LogUserMsgFile", f::kLogUserMsgFile, &Settings::LogUserMsgFile),
    SettingField{"FilePointsMagic", Kind::kWord, f::kFilePointsMagic, 0,
                 &Settings::FilePointsMagic},
    Byte("ConsoleBeeps", Kind::kCharacter, f::kConsoleBeeps, &Settings::ConsoleBeeps),
    Byte("UseColorCodes", Kind::kCharacter, f::kUseColorCodes, &Settings::UseColorCodes),
    Byte("ChangeSecurity", Kind::kBoolean, f::kChangeSecurity, &Settings::ChangeSecurity),
    SettingField{"ExemptSl", Kind::kSignedWord, f::kExemptSl, 0, &Settings::ExemptSl},
    SettingField{"VirusSl", Kind::kSignedWord, f::kVirusSl, 0, &Settings::VirusSl},
    SettingField{"VirusDsl", Kind::kSignedWord, f::kVirusDsl, 0, &Settings::VirusDsl},
    Text("WorkDir1", f::kWorkDir1, &Settings::WorkDir1),
    Text("WorkDir2", f::kWorkDir2, &Settings::WorkDir2),
    Byte("UseNoScan", Kind::kBoolean, f::kUseNoScan, &Settings::UseNoScan),
    Byte("UseTrashDel", Kind::kBoolean, f::kUseTrashDel, &Settings::UseTrashDel),
    Byte("UseTrashCan", Kind::kBoolean, f::kUseTrashCan, &Settings::UseTrashCan),
    Text("VirusDir", f::kVirusDir, &Settings::VirusDir),
    Text("BadCrcDir", f::kBadCrcDir, &Settings::BadCrcDir),
};

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

std::span<const SettingField> SettingFields() { return kFields; }

Settings SettingsOfRecord(const common::ConfigRecord& record) {
  std::span<const uint8_t> b(record.bytes);
  Settings s;
  for (const SettingField& field : kFields) {
    std::visit(Overloaded{
                   [&](std::string Settings::*m) {
                     s.*m = common::ReadPString(b, {field.offset, field.capacity});
                   },
                   [&](uint8_t Settings::*m) { s.*m = b[field.offset]; },
                   [&](uint16_t Settings::*m) { s.*m = common::ReadWord(b, field.offset); },
                   [&](int16_t Settings::*m) { s.*m = common::ReadInt16(b, field.offset); },
               },
               field.member);
  }
  s.VersionText = kVersionText;
  return s;
}

void ApplySaveRules(const Settings& settings, common::ConfigRecord* image) {
  std::span<uint8_t> b(image->bytes);
  for (const SettingField& field : kFields) {
    std::visit(Overloaded{
                   [&](std::string Settings::*m) {
                     common::WritePString(b, {field.offset, field.capacity}, settings.*m);
                   },
                   [&](uint8_t Settings::*m) { b[field.offset] = settings.*m; },
                   [&](uint16_t Settings::*m) { common::WriteWord(b, field.offset, settings.*m); },
                   [&](int16_t Settings::*m) {
                     common::WriteWord(b, field.offset, static_cast<uint16_t>(settings.*m));
                   },
               },
               field.member);
  }
  common::WritePString(b, f::kVersionText, kVersionText);
  b[f::kReserved1209] = 0;
  common::WriteWord(b, f::kReserved1290, 0);
  common::WriteWord(b, f::kReserved1552, 0);
}

void FillDefaults(Settings* settings, common::ConfigRecord* image) {
  Settings& s = *settings;
  s.VersionText = kVersionText;
  s.SysOpName = kSysOpNamePlaceholder;
  s.BbsName = kBbsNamePlaceholder;
  s.LogFileName = common::CutText(s.GfilesPath + "SYSOP.LOG", f::kLogFileName.capacity);
  s.CheckCrc = 1;
  s.NestingSearch = 1;
  s.ConvertUploads = 0;
  s.ConvertFormat = "ARJ";
  s.CompressGifs = 0;
  s.GifUtilityPath = "c:\\utils\\archives\\giflite.exe ";
  s.GifUtilitySwitches = "/o /t -9 -b";
  s.AddZipComments = 0;
  s.ZipCommentProgram = "c:\\utils\\archives\\zn.exe ";
  s.ZipCommentSwitches = "/O ";
  s.AddArjComments = 0;
  s.ArjCommentFile = "c:\\utils\\archives\\bbs_ad.txt";
  s.VirusBulletinFile = "c:\\bbs\\kelvorn\\viriuser.bul ";
  s.AddToTrashCanFil = 1;
  s.TrashCanFilPath = "c:\\bbs\\gfiles\\trashcan.fil";
  s.TrashCanFilText = "~^3Sorry but file already exists here^9!";
  s.UseVirusBulletin = 0;
  s.LogToUserMsg = 0;
  s.LogUserMsgFile = "USER1.MSG";
  s.FilePointsMagic = 0;
  s.ConsoleBeeps = 7;
  s.UseColorCodes = 'Y';
  s.ChangeSecurity = 1;
  s.ExemptSl = 255;
  s.VirusSl = 1;
  s.VirusDsl = 1;
  s.WorkDir1 = kDefaultWorkDirectory;
  s.WorkDir2 = kDefaultWorkDirectory;
  s.UseNoScan = 1;
  s.UseTrashDel = 0;
  s.UseTrashCan = 0;
  s.VirusDir = "C:\\VIRUS";
  s.BadCrcDir = "C:\\BAD-CRC";
  common::WriteWord(image->bytes, f::kReserved437, 5);
}

void TakeStatusRecord(const common::StatusRecord& record, Settings* settings, StatusValues* status) {
  auto text = [&](common::TextField field, std::size_t capacity) {
    return common::CutText(common::ReadPString(record.bytes, field), capacity);
  };
  settings->AltfilePath = text(common::status_field::kAltfilePath, f::kAltfilePath.capacity);
  settings->GfilesPath = text(common::status_field::kGfilesPath, f::kGfilesPath.capacity);
  settings->BbsName = text(common::status_field::kBbsName, f::kBbsName.capacity);
  settings->SysOpName = text(common::status_field::kSysOpName, f::kSysOpName.capacity);
  status->TagVersion = text(common::status_field::kTagVersion, 20);
  status->MultiNode = record.bytes[common::status_field::kMultiNode];
}

}  // namespace setup
