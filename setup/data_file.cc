#include "setup/data_file.h"

#include <string_view>

#include "common/config_record.h"
#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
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

}  // namespace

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
    State.RecordImage = {};
    FillDefaults(&State.Config, &State.RecordImage);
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
