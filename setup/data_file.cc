#include "setup/data_file.h"

#include <algorithm>
#include <iostream>
#include <string_view>

#include "common/config_record.h"
#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/dir_search.h"
#include "platform/drives.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/settings.h"
#include "setup/setup_state.h"
#include "setup/start_screens.h"
#include "common/status_record.h"

namespace setup {

namespace {

std::string InStartDir(std::string_view name) { return common::JoinPath(State.StartDir, name); }

int OpenDataRecords(std::string_view path) {
  return platform::OpenFile(State.DataFile, path, common::kConfigRecordSize);
}

// The bytes of the file at path, read as a file of 1-byte records. Any
// failure ends the program with its I/O error: bytes that cannot be read
// cannot be kept either.
std::string ReadAllBytes(const std::string& path) {
  platform::RecordFile f;
  const int saved = platform::FileMode();
  platform::SetFileMode(saved & ~0x07);  // reading only
  const int opened = platform::OpenFile(f, path, 1);
  platform::SetFileMode(saved);
  platform::IoCheck(opened);
  int64_t size = 0;
  platform::IoCheck(platform::FileSizeRecords(f, &size));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (size > 0) {
    std::size_t got = 0;
    platform::IoCheck(platform::ReadRecords(f, bytes.data(), bytes.size(), &got));
    bytes.resize(got);
  }
  (void)platform::CloseFile(f);  // read only: nothing of ours to lose
  return bytes;
}

// KVORN695.BAK, or the first of KVORN695.B01 to KVORN695.B99 that does not
// exist, so an earlier copy is never written over; "" when all are taken.
std::string FreeBackupName() {
  for (int n = 0; n <= 99; ++n) {
    const std::string name = n == 0 ? std::string("KVORN695.BAK")
                                    : std::string("KVORN695.B") + (n < 10 ? "0" : "") + std::to_string(n);
    uint8_t attr = 0;
    if (platform::GetFileAttr(InStartDir(name), &attr) != platform::kOk) return name;
  }
  return "";
}

// Copies bytes into a new file name in StartDir; a failure ends the program
// with its I/O error before anything is written over the data file.
void WriteBackup(const std::string& name, const std::string& bytes) {
  platform::RecordFile f;
  platform::IoCheck(platform::CreateFile(f, InStartDir(name), 1));
  if (!bytes.empty()) platform::IoCheck(platform::WriteRecords(f, bytes.data(), bytes.size()));
  platform::IoCheck(platform::CloseFile(f));
}

}  // namespace

void TakeShortDataFile(bool tell_on_screen) {
  const std::string bytes = ReadAllBytes(InStartDir("KVORN695.DAT"));
  // What a new file holds, with every area the short file holds whole
  // taken over it; an area cut off at the end is the new file's.
  State.RecordImage = {};
  Settings defaults;
  FillDefaults(&defaults, &State.RecordImage);
  ApplySaveRules(defaults, &State.RecordImage);
  for (const SettingField& field : common::ConfigFields()) {
    if (field.offset + field.size > bytes.size()) break;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(field.offset), field.size,
                State.RecordImage.bytes.begin() + static_cast<std::ptrdiff_t>(field.offset));
  }
  State.Config = SettingsOfRecord(State.RecordImage);

  std::string backup;
  if (!bytes.empty()) {
    backup = FreeBackupName();
    if (backup.empty()) {
      platform::ConsoleWriteLn("KVORN695.DAT holds no whole record, and KVORN695.BAK to .B99 are");
      platform::ConsoleWriteLn("all taken: remove old copies, then run kelvcfg again.");
      std::cerr << "kelvcfg: KVORN695.DAT holds no whole record and no backup name is free "
                   "(KVORN695.BAK to KVORN695.B99): nothing changed\n";
      platform::Halt(1);
    }
    WriteBackup(backup, bytes);
  }
  const std::string what = "KVORN695.DAT holds " + std::to_string(bytes.size()) + " of the " +
                           std::to_string(common::kConfigRecordSize) + " bytes of its record";
  const std::string kept = backup.empty() ? std::string("it was empty")
                                          : "its bytes are kept as " + InStartDir(backup);
  std::cerr << "kelvcfg: " << what << "; " << kept
            << "; the settings it holds whole are used, the rest are the new-file values\n";
  if (!tell_on_screen) return;
  platform::ConsoleWriteLn(what + ".");
  platform::ConsoleWriteLn(backup.empty() ? std::string("It was empty.")
                                          : "Its bytes are kept as " + InStartDir(backup) + ".");
  platform::ConsoleWriteLn("The settings it holds whole are used, the rest are the new-file values:");
  platform::ConsoleWriteLn("check them on the menus. The next save writes a whole record.");
  platform::ConsoleWrite("<Hit Enter>");
  (void)platform::ReadLineEcho();  // only the ENTER matters
}

void OpenDataFile() {
  State.FirstRun = false;
  const std::string path = InStartDir("KVORN695.DAT");
  if (OpenDataRecords(path) == platform::kOk) return;

  // The files of the older versions hold the same record.
  struct OlderFile {
    std::string_view name;
    bool empty_test;
  };
  static constexpr OlderFile kOlderFiles[] = {
      {"KVORN694.DAT", false}, {"KVORN693.DAT", false}, {"KVORN692.DAT", false},
      {"KVORN691.DAT", true},  {"KVORN690.DAT", true},
  };
  for (const OlderFile& older : kOlderFiles) {
    const std::string older_path = InStartDir(older.name);
    if (OpenDataRecords(older_path) != platform::kOk) continue;
    platform::IoCheck(platform::CloseFile(State.DataFile));
    platform::IoCheck(platform::RenameFile(older_path, path));
    platform::IoCheck(OpenDataRecords(path));
    if (older.empty_test) {
      int64_t records = 0;
      platform::IoCheck(platform::FileSizeRecords(State.DataFile, &records));
      if (records == 0) {
        platform::IoCheck(platform::CloseFile(State.DataFile));
        platform::IoCheck(platform::DeleteFile(path));
        platform::ConsoleWriteLn("An empty DATA file was encountered. Please try again!");
        platform::Halt(101);
      }
    }
    return;
  }

  platform::IoCheck(platform::CreateFile(State.DataFile, path, common::kConfigRecordSize));
  platform::ConsoleWriteLn("Kvorn695.Dat file not found...");
  State.FirstRun = true;
  State.RecordImage = {};
  FillDefaults(&State.Config, &State.RecordImage);
  ApplySaveRules(State.Config, &State.RecordImage);
  platform::IoCheck(common::WriteConfigRecord(State.DataFile, State.RecordImage));
  platform::IoCheck(platform::CloseFile(State.DataFile));
  platform::IoCheck(OpenDataRecords(path));
}

void LoadSettings() {
  common::ConfigRecord record;
  if (common::ReadConfigRecord(State.DataFile, &record) == platform::kOk) {
    State.RecordImage = record;
    State.Config = SettingsOfRecord(record);
  } else {
    TakeShortDataFile(true);
  }
  ReadStatusDat();
}

void SaveSettings() {
  ApplySaveRules(State.Config, &State.RecordImage);
  // Thanking the SysOp for settings the disk did not take would be a lie:
  // a failed write ends the program with its I/O error, on a line of its
  // own rather than after the menu's selection line.
  const int status = common::WriteConfigRecord(State.DataFile, State.RecordImage);
  if (status != platform::kOk) {
    platform::ConsoleWriteLn();
    platform::RuntimeErrorHalt(status);
  }
}

void CloseDataFile() { platform::IoCheck(platform::CloseFile(State.DataFile)); }

std::string StatusDatPath() { return State.Config.BbsPath + "\\Status.Dat"; }

int OpenStatusDat(platform::RecordFile& f) {
  // Only read: a STATUS.DAT that T.A.G. keeps read-only is found all the same.
  const int saved = platform::FileMode();
  platform::SetFileMode(saved & ~0x07);
  const int status = platform::OpenFile(f, StatusDatPath(), common::kStatusRecordSize);
  platform::SetFileMode(saved);
  return status;
}

void TakeStatusDat(platform::RecordFile& f) {
  common::StatusRecord record;
  if (common::ReadStatusRecord(f, &record) == platform::kOk) {
    TakeStatusRecord(record, &State.Config, &State.Status);
  }
  (void)platform::CloseFile(f);  // read only: nothing of ours to lose
}

void ReadStatusDat() {
  platform::RecordFile f;
  if (OpenStatusDat(f) != platform::kOk) {
    AskBbsPath();
    return;
  }
  TakeStatusDat(f);
}

}  // namespace setup
