#include "common/config_record.h"

#include <cassert>

#include "platform/dos_error.h"

namespace common {

namespace f = config_field;

Config DecodeConfig(const ConfigRecord& record) {
  std::span<const uint8_t> b(record.bytes);
  Config c;
  c.VersionText = ReadPString(b, f::kVersionText);
  c.SysOpName = ReadPString(b, f::kSysOpName);
  c.BbsName = ReadPString(b, f::kBbsName);
  c.BbsPath = ReadPString(b, f::kBbsPath);
  c.GfilesPath = ReadPString(b, f::kGfilesPath);
  c.AltfilePath = ReadPString(b, f::kAltfilePath);
  c.LogFileName = ReadPString(b, f::kLogFileName);
  c.CheckCrc = ReadBool(b, f::kCheckCrc);
  c.NestingSearch = ReadBool(b, f::kNestingSearch);
  c.ConvertUploads = ReadBool(b, f::kConvertUploads);
  c.ConvertFormat = ReadPString(b, f::kConvertFormat);
  c.CompressGifs = ReadBool(b, f::kCompressGifs);
  c.GifUtilityPath = ReadPString(b, f::kGifUtilityPath);
  c.GifUtilitySwitches = ReadPString(b, f::kGifUtilitySwitches);
  c.AddZipComments = ReadBool(b, f::kAddZipComments);
  c.ZipCommentProgram = ReadPString(b, f::kZipCommentProgram);
  c.ZipCommentSwitches = ReadPString(b, f::kZipCommentSwitches);
  c.AddArjComments = ReadBool(b, f::kAddArjComments);
  c.ArjCommentFile = ReadPString(b, f::kArjCommentFile);
  c.VirusBulletinFile = ReadPString(b, f::kVirusBulletinFile);
  c.AddToTrashCanFil = ReadBool(b, f::kAddToTrashCanFil);
  c.TrashCanFilPath = ReadPString(b, f::kTrashCanFilPath);
  c.TrashCanFilText = ReadPString(b, f::kTrashCanFilText);
  c.UseVirusBulletin = ReadBool(b, f::kUseVirusBulletin);
  c.LogToUserMsg = ReadBool(b, f::kLogToUserMsg);
  c.LogUserMsgFile = ReadPString(b, f::kLogUserMsgFile);
  c.FilePointsMagic = ReadWord(b, f::kFilePointsMagic);
  c.ConsoleBeeps = static_cast<char>(b[f::kConsoleBeeps]);
  c.UseColorCodes = static_cast<char>(b[f::kUseColorCodes]);
  c.ChangeSecurity = ReadBool(b, f::kChangeSecurity);
  c.ExemptSl = ReadInt16(b, f::kExemptSl);
  c.VirusSl = ReadInt16(b, f::kVirusSl);
  c.VirusDsl = ReadInt16(b, f::kVirusDsl);
  c.WorkDir1 = ReadPString(b, f::kWorkDir1);
  c.WorkDir2 = ReadPString(b, f::kWorkDir2);
  c.UseNoScan = ReadBool(b, f::kUseNoScan);
  c.UseTrashDel = ReadBool(b, f::kUseTrashDel);
  c.UseTrashCan = ReadBool(b, f::kUseTrashCan);
  c.VirusDir = ReadPString(b, f::kVirusDir);
  c.BadCrcDir = ReadPString(b, f::kBadCrcDir);
  return c;
}

void EncodeConfig(const Config& c, ConfigRecord* record) {
  std::span<uint8_t> b(record->bytes);
  WritePString(b, f::kVersionText, c.VersionText);
  WritePString(b, f::kSysOpName, c.SysOpName);
  WritePString(b, f::kBbsName, c.BbsName);
  WritePString(b, f::kBbsPath, c.BbsPath);
  WritePString(b, f::kGfilesPath, c.GfilesPath);
  WritePString(b, f::kAltfilePath, c.AltfilePath);
  WritePString(b, f::kLogFileName, c.LogFileName);
  WriteBool(b, f::kCheckCrc, c.CheckCrc);
  WriteBool(b, f::kNestingSearch, c.NestingSearch);
  WriteBool(b, f::kConvertUploads, c.ConvertUploads);
  WritePString(b, f::kConvertFormat, c.ConvertFormat);
  WriteBool(b, f::kCompressGifs, c.CompressGifs);
  WritePString(b, f::kGifUtilityPath, c.GifUtilityPath);
  WritePString(b, f::kGifUtilitySwitches, c.GifUtilitySwitches);
  WriteBool(b, f::kAddZipComments, c.AddZipComments);
  WritePString(b, f::kZipCommentProgram, c.ZipCommentProgram);
  WritePString(b, f::kZipCommentSwitches, c.ZipCommentSwitches);
  WriteBool(b, f::kAddArjComments, c.AddArjComments);
  WritePString(b, f::kArjCommentFile, c.ArjCommentFile);
  WritePString(b, f::kVirusBulletinFile, c.VirusBulletinFile);
  WriteBool(b, f::kAddToTrashCanFil, c.AddToTrashCanFil);
  WritePString(b, f::kTrashCanFilPath, c.TrashCanFilPath);
  WritePString(b, f::kTrashCanFilText, c.TrashCanFilText);
  WriteBool(b, f::kUseVirusBulletin, c.UseVirusBulletin);
  WriteBool(b, f::kLogToUserMsg, c.LogToUserMsg);
  WritePString(b, f::kLogUserMsgFile, c.LogUserMsgFile);
  WriteWord(b, f::kFilePointsMagic, c.FilePointsMagic);
  b[f::kConsoleBeeps] = static_cast<uint8_t>(c.ConsoleBeeps);
  b[f::kUseColorCodes] = static_cast<uint8_t>(c.UseColorCodes);
  WriteBool(b, f::kChangeSecurity, c.ChangeSecurity);
  WriteWord(b, f::kExemptSl, static_cast<uint16_t>(c.ExemptSl));
  WriteWord(b, f::kVirusSl, static_cast<uint16_t>(c.VirusSl));
  WriteWord(b, f::kVirusDsl, static_cast<uint16_t>(c.VirusDsl));
  WritePString(b, f::kWorkDir1, c.WorkDir1);
  WritePString(b, f::kWorkDir2, c.WorkDir2);
  WriteBool(b, f::kUseNoScan, c.UseNoScan);
  WriteBool(b, f::kUseTrashDel, c.UseTrashDel);
  WriteBool(b, f::kUseTrashCan, c.UseTrashCan);
  WritePString(b, f::kVirusDir, c.VirusDir);
  WritePString(b, f::kBadCrcDir, c.BadCrcDir);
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
