#include "setup/command_line.h"

#include <iostream>
#include <string_view>

#include "common/config_record.h"
#include "common/status_record.h"
#include "common/text.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/process.h"
#include "setup/data_file.h"
#include "setup/entry_rules.h"
#include "setup/screen_helpers.h"
#include "setup/setting_values.h"
#include "setup/settings.h"
#include "setup/setup_state.h"

namespace setup {

namespace {

constexpr std::string_view kUsage =
    "Usage: kelvcfg [--print | --set NAME=VALUE ... | --check | --help | --version]";

constexpr std::string_view kHelp = R"(Usage: kelvcfg
       kelvcfg --print | --set NAME=VALUE ... | --check | --help | --version

Kelvorn's setup utility: the settings of kvorn695 in KVORN695.DAT.

Run in kvorn695's start directory, the one that holds KVORN695.DAT, NoScan.Lst
and ComntDir.Lst. Without options it is the full-screen setup: the first-run
questions for a new installation, then the main and options menus.

  --print                 print every setting of KVORN695.DAT as NAME=VALUE
  --set NAME=VALUE ...    change settings; each value is taken as its question
                          screen would store it; one the screen would refuse or
                          replace, or one with a control character, is refused,
                          and then nothing is saved
  --check                 check that KVORN695.DAT can be read, that STATUS.DAT
                          is in BbsPath and that the directories the settings
                          name are there
  --help                  show this help
  --version               show the version

Texts are UTF-8. Yes/no settings take yes, no, y, n, 1 or 0.

Exit status: 0 done; 1 a value refused, a check failed, or no usable
KVORN695.DAT; 2 a wrong command line. The full-screen setup ends with 0, 101
for an empty data file of an older version, or a DOS I/O error number.
)";

[[noreturn]] void UsageError(std::string_view why) {
  std::cerr << "kelvcfg: " << why << "\n" << kUsage << "\n";
  platform::Halt(2);
}

[[noreturn]] void Fail(std::string_view why) {
  std::cerr << "kelvcfg: " << why << "\n";
  platform::Halt(1);
}

std::string DataFilePath() { return common::JoinPath(State.StartDir, "KVORN695.DAT"); }

std::string DosErrorText(int error) {
  switch (error) {
    case platform::kFileNotFound: return "file not found";
    case platform::kPathNotFound: return "path not found";
    case platform::kTooManyOpenFiles: return "too many open files";
    case platform::kAccessDenied: return "access denied";
    case platform::kInvalidDrive: return "drive not mapped";
    default: return "DOS error " + std::to_string(error);
  }
}

// Opens KVORN695.DAT with access (0 read, 2 read and write) and reads record
// 0 into RecordImage and the settings. "" when done, else why not.
std::string LoadDataFile(int access) {
  const std::string path = DataFilePath();
  const int saved_mode = platform::FileMode();
  platform::SetFileMode((saved_mode & ~0x07) | access);
  const int status = platform::OpenFile(State.DataFile, path, common::kConfigRecordSize);
  platform::SetFileMode(saved_mode);
  if (status == platform::kFileNotFound || status == platform::kPathNotFound) {
    std::string why =
        "no KVORN695.DAT in " + State.StartDir + ": run kelvcfg without options there";
    for (const char* older :
         {"KVORN694.DAT", "KVORN693.DAT", "KVORN692.DAT", "KVORN691.DAT", "KVORN690.DAT"}) {
      uint8_t attr = 0;
      if (platform::GetFileAttr(common::JoinPath(State.StartDir, older), &attr) == platform::kOk) {
        return why + " to take over " + older;
      }
    }
    return why + " to make one";
  }
  if (status != platform::kOk) {
    return "cannot open " + path + (access != 0 ? " for writing" : "") + ": " +
           DosErrorText(status);
  }
  if (common::ReadConfigRecord(State.DataFile, &State.RecordImage) != platform::kOk) {
    int64_t records = 0;
    (void)platform::FileSizeRecords(State.DataFile, &records);  // 0 records: cut short
    (void)platform::CloseFile(State.DataFile);  // nothing written so far
    return path +
           " holds no whole record; nothing changed: run kelvcfg without options there, "
           "which keeps its bytes as KVORN695.BAK and takes the settings it holds whole";
  }
  State.Config = SettingsOfRecord(State.RecordImage);
  return "";
}

[[noreturn]] void Print() {
  if (const std::string why = LoadDataFile(0); !why.empty()) Fail(why);
  (void)platform::CloseFile(State.DataFile);  // read only
  for (const SettingField& field : SettingFields()) {
    std::cout << field.name << '=' << SettingValueText(State.RecordImage, field) << '\n';
  }
  platform::Halt(0);
}

[[noreturn]] void Set(const std::vector<std::string>& assignments) {
  if (assignments.empty()) UsageError("--set needs at least one Name=value");
  for (const std::string& a : assignments) {
    const std::size_t eq = a.find('=');
    if (eq == std::string::npos || eq == 0) UsageError("--set takes Name=value, not '" + a + "'");
  }
  if (const std::string why = LoadDataFile(2); !why.empty()) Fail(why);
  bool refused = false;
  for (const std::string& a : assignments) {
    const std::size_t eq = a.find('=');
    const std::string why =
        SetSettingValue(State.Config, State.RecordImage, a.substr(0, eq), a.substr(eq + 1));
    if (!why.empty()) {
      std::cerr << "kelvcfg: " << a << ": " << why << "\n";
      refused = true;
    }
  }
  if (refused) Fail("nothing saved");
  // A disk that refuses the record ends the program with its I/O error.
  ApplySaveRules(State.Config, &State.RecordImage);
  platform::IoCheck(common::WriteConfigRecord(State.DataFile, State.RecordImage));
  CloseDataFile();
  platform::Halt(0);
}

// What is wrong with dos_dir as a directory, or "" when it is one.
std::string DirectoryProblem(std::string_view dos_dir) {
  if (dos_dir.empty()) return "is not set";
  std::string full;
  if (platform::FullDosPath(dos_dir, &full) != platform::kOk) {
    return "is on a drive that is not mapped (set KELVORN_DRIVES)";
  }
  uint8_t attr = 0;
  if (platform::GetFileAttr(full, &attr) != platform::kOk) return "does not exist";
  if ((attr & platform::kAttrDirectory) == 0) return "is not a directory";
  return "";
}

// The directory a path's last name is in ("C:\" for one at a root).
std::string ParentOf(std::string_view dos_path) {
  std::string full;
  if (platform::FullDosPath(dos_path, &full) != platform::kOk) return std::string(dos_path);
  const std::size_t slash = full.rfind('\\');
  if (slash == std::string::npos || slash <= 2) return full.substr(0, 2) + "\\";
  return full.substr(0, slash);
}

[[noreturn]] void EndCheck(int failed) {
  std::cout << (failed == 0 ? "Every check passed." : "Some checks failed: see the FAIL lines.")
            << '\n';
  platform::Halt(failed == 0 ? 0 : 1);
}

[[noreturn]] void Check() {
  int failed = 0;
  auto report = [&failed](bool ok, const std::string& text) {
    std::cout << (ok ? "ok    " : "FAIL  ") << text << '\n';
    if (!ok) ++failed;
  };
  if (const std::string why = LoadDataFile(0); !why.empty()) {
    report(false, why);
    EndCheck(failed);
  }
  (void)platform::CloseFile(State.DataFile);  // read only
  report(true, "KVORN695.DAT found and readable: " + DataFilePath());

  const Settings& s = State.Config;
  platform::RecordFile status_dat;
  const int opened = OpenStatusDat(status_dat);
  if (opened != platform::kOk) {
    const std::string where = DirectoryProblem(s.BbsPath);
    report(false, "STATUS.DAT not found at " + StatusDatPath() + ": " +
                      (where.empty()
                           ? DosErrorText(opened)
                           : "BbsPath" + (s.BbsPath.empty() ? "" : " " + s.BbsPath) + " " + where));
  } else {
    common::StatusRecord record;
    const bool whole = common::ReadStatusRecord(status_dat, &record) == platform::kOk;
    (void)platform::CloseFile(status_dat);  // read only
    report(whole, "STATUS.DAT " + std::string(whole ? "found: " : "holds no whole record: ") +
                      StatusDatPath());
  }

  // Directories that must be there.
  auto must_exist = [&](std::string_view what, const std::string& dir) {
    const std::string problem = DirectoryProblem(dir);
    report(problem.empty(), std::string(what) + (dir.empty() ? "" : " " + dir) +
                                (problem.empty() ? " exists" : " " + problem));
  };
  // Directories that kvorn695 makes when it needs them: they, or the
  // directory they are made in, must be there.
  auto made_when_needed = [&](std::string_view what, const std::string& dir) {
    if (DirectoryProblem(dir).empty()) {
      report(true, std::string(what) + " " + dir + " exists");
      return;
    }
    const std::string parent = ParentOf(dir);
    const std::string problem = DirectoryProblem(parent);
    report(problem.empty(), std::string(what) + " " + dir +
                                (problem.empty() ? " can be made in " : " cannot be made: ") +
                                parent + (problem.empty() ? "" : " " + problem));
  };
  auto file_directory = [&](std::string_view what, bool used, const std::string& file) {
    if (used) must_exist(std::string("the directory of ") + std::string(what), ParentOf(file));
  };

  must_exist("BbsPath", s.BbsPath);
  must_exist("GfilesPath", s.GfilesPath);
  must_exist("AltfilePath", s.AltfilePath);
  must_exist("the directory of LogFileName", ParentOf(s.LogFileName));
  for (const auto& [name, dir] :
       {std::pair<std::string_view, const std::string&>{"WorkDir1", s.WorkDir1},
        {"WorkDir2", s.WorkDir2}}) {
    if (UpcaseText(dir) == kDefaultWorkDirectoryUpper) {
      report(true, std::string(name) + " is made in each upload's directory");
    } else {
      made_when_needed(name, dir);
    }
  }
  made_when_needed("VirusDir", s.VirusDir);
  made_when_needed("BadCrcDir", s.BadCrcDir);
  file_directory("GifUtilityPath", s.CompressGifs != 0, s.GifUtilityPath);
  file_directory("ZipCommentProgram", s.AddZipComments != 0, s.ZipCommentProgram);
  // A comment file named without a drive is looked for in each upload's
  // directory.
  file_directory("ArjCommentFile",
                 s.AddArjComments != 0 && s.ArjCommentFile.find('\\') != std::string::npos,
                 s.ArjCommentFile);
  file_directory("VirusBulletinFile", s.UseVirusBulletin != 0, s.VirusBulletinFile);
  // kvorn695 appends to TRASHCAN.FIL only where it finds it ("Error
  // locating" else), and its own --check asks the same.
  if (s.AddToTrashCanFil != 0) {
    platform::SearchRec rec;
    const bool found = platform::FindFirst(s.TrashCanFilPath, 0, rec) == platform::kOk;
    report(found, std::string("TRASHCAN.FIL") + (found ? " is " : " is not found: ") +
                      s.TrashCanFilPath + " (AddToTrashCanFil is on)");
  }
  EndCheck(failed);
}

}  // namespace

void RunCommandLine(const std::vector<std::string>& params) {
  State.StartDir = platform::CurrentDir();
  const std::string& option = params.front();
  const std::vector<std::string> rest(params.begin() + 1, params.end());
  if (option == "--set") Set(rest);
  if (option != "--help" && option != "--version" && option != "--print" && option != "--check") {
    UsageError("unknown option '" + option + "'");
  }
  if (!rest.empty()) UsageError("'" + option + "' takes no arguments");
  if (option == "--help") {
    std::cout << kHelp;
    platform::Halt(0);
  }
  if (option == "--version") {
    std::cout << "kelvcfg (Kelvorn) 6.95\n";
    platform::Halt(0);
  }
  if (option == "--print") Print();
  Check();
}

}  // namespace setup
