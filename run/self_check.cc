#include "run/self_check.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/config_record.h"
#include "common/status_record.h"
#include "common/text.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_fs.h"
#include "platform/process.h"
#include "platform/renderer.h"
#include "platform/serial_hw.h"
#include "run/configuration.h"
#include "services/file_access.h"
#include "services/programs.h"
#include "services/run_state.h"
#include "services/tag_files.h"

namespace run {
namespace {

using services::State;

bool all_passed = true;
std::string drives_checked;  // the letters said already

void Check(bool ok, const std::string& text) {
  std::printf("%s%s\n", ok ? "ok    " : "FAIL  ", text.c_str());
  std::fflush(stdout);
  if (!ok) all_passed = false;
}

std::string ErrorText(int dos_error) { return " (DOS error " + std::to_string(dos_error) + ")"; }

// The drive letter a DOS path names, upper case, or 0 for a path on the
// current drive.
char DriveOf(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return 0;
  const char letter = common::UpcaseText(path.substr(0, 1))[0];
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

// A DOS path and the setting that names it.
struct NamedPath {
  std::string setting;
  std::string path;
};

// Every DOS path the settings make a run use, and the entries of the DOS PATH.
std::vector<NamedPath> PathsOfSettings() {
  std::vector<NamedPath> paths = {{"BbsPath", State.BbsPath},
                                  {"LogFileName", State.LogFileName},
                                  {"VirusDir", State.VirusDir},
                                  {"BadCrcDir", State.BadCrcDir}};
  if (common::UpcaseText(State.WorkDir1) != kDefaultWorkDir) paths.push_back({"WorkDir1", State.WorkDir1});
  if (common::UpcaseText(State.WorkDir2) != kDefaultWorkDir) paths.push_back({"WorkDir2", State.WorkDir2});
  if (State.CompressGifs) paths.push_back({"GifUtilityPath", State.GifUtilityPath});
  if (State.AddZipComments) paths.push_back({"ZipCommentProgram", State.ZipCommentProgram});
  if (State.AddArjComments) paths.push_back({"ArjCommentFile", State.ArjCommentFile});
  if (State.UseVirusBulletin) paths.push_back({"VirusBulletinFile", State.VirusBulletinFile});
  if (State.AddToTrashCanFil) paths.push_back({"TrashCanFilPath", State.TrashCanFilPath});
  const std::string dos_path = platform::GetEnv("PATH");
  for (std::size_t start = 0; start <= dos_path.size();) {
    std::size_t end = dos_path.find(';', start);
    if (end == std::string::npos) end = dos_path.size();
    paths.push_back({"DOS_PATH", dos_path.substr(start, end - start)});
    start = end + 1;
  }
  return paths;
}

void CheckDrives(const std::vector<NamedPath>& paths) {
  for (const NamedPath& p : paths) {
    const char drive = DriveOf(p.path);
    if (drive == 0 || drives_checked.find(drive) != std::string::npos) continue;
    drives_checked += drive;
    const std::string root = platform::DriveRoot(drive);
    const std::string name = std::string("drive ") + drive + ":";
    if (root.empty()) {
      Check(false, name + " is not mapped (set KELVORN_DRIVES), but " + p.setting + " names " + p.path);
    } else {
      Check(true, name + " is " + root);
    }
  }
}

// Opens the record file at path and reads its first record into *bytes.
int ReadFirstRecord(const std::string& path, std::size_t size, std::string* bytes) {
  if (int found = services::SearchOrdinaryFile(path); found != platform::kOk) return found;
  platform::RecordFile file;
  int status = services::OpenRecords(file, path, size, services::kReadAccess);
  if (status != platform::kOk) return status;
  std::string record(size, '\0');
  status = platform::ReadRecords(file, record.data());
  platform::CloseUnwritten(file);
  if (status == platform::kOk) *bytes = record;
  return status;
}

// A record file the run reads: found and its first record read.
bool CheckRecordFile(std::string_view name, const std::string& path, std::size_t size,
                     std::string* bytes) {
  const int status = ReadFirstRecord(path, size, bytes);
  if (status == platform::kFileNotFound || status == platform::kPathNotFound ||
      status == platform::kNoMoreFiles) {
    Check(false, std::string(name) + " is not found: " + path);
  } else if (status != platform::kOk) {
    Check(false, std::string(name) + " cannot be read: " + path + ErrorText(status));
  } else {
    Check(true, std::string(name) + " is " + path);
  }
  return status == platform::kOk;
}

void CheckFileThere(std::string_view what, const std::string& path) {
  const bool found = services::SearchOrdinaryFile(path) == platform::kOk;
  Check(found, std::string(what) + (found ? " is " : " is not found: ") + path);
}

bool IsHostDirectory(const std::string& dos_path) {
  std::string host;
  return platform::HostPath(dos_path, &host) == platform::kOk && platform::HostIsDirectory(host);
}

// The directory of the file at the DOS path file: the current one for a bare
// name, the root for "C:\NAME".
std::string DirectoryOf(std::string_view file) {
  const std::size_t cut = file.rfind('\\');
  std::string dir = cut == std::string::npos ? platform::CurrentDir() : std::string(file.substr(0, cut));
  if (dir.size() == 2 && dir[1] == ':') dir += '\\';
  return dir;
}

// A file the run writes, made when missing: its directory must be there, or
// the first write of the run fails.
void CheckDirectoryOfFile(std::string_view what, std::string_view setting, const std::string& file) {
  const std::string dir = DirectoryOf(file);
  const bool there = IsHostDirectory(dir);
  Check(there, std::string(what) + "'s directory " + dir + (there ? " is there" : " is not found") +
                   " (" + std::string(setting) + " " + file + ")");
}

// The same for a file the machine's settings name on the host.
void CheckHostDirectoryOfFile(std::string_view setting, const std::string& file) {
  const std::size_t cut = file.rfind('/');
  const std::string dir = cut == std::string::npos ? "." : cut == 0 ? "/" : file.substr(0, cut);
  const bool there = platform::HostIsDirectory(dir);
  Check(there, std::string(setting) + "'s directory " + dir + (there ? " is there" : " is not found") +
                   " (" + std::string(setting) + "=" + file + ")");
}

void CheckFilesOfTheRun() {
  CheckDirectoryOfFile("the log", "LogFileName", State.LogFileName);
  if (State.LogToUserMsg) {
    CheckDirectoryOfFile("the user message file", "LogUserMsgFile",
                         State.GfilesPath + State.LogUserMsgFile);
  }
  if (State.UseVirusBulletin) {
    CheckDirectoryOfFile("the bulletin", "VirusBulletinFile", State.VirusBulletinFile);
  }
  // TRASHCAN.FIL is T.A.G.'s: the step reports a missing one as not found.
  if (State.AddToTrashCanFil) CheckFileThere("TRASHCAN.FIL", State.TrashCanFilPath);
  if (State.AddArjComments) CheckFileThere("the ARJ comment file", State.ArjCommentFile);
}

void CheckMachineFiles() {
  const std::string child_log = platform::GetEnv("KELVORN_CHILD_LOG");
  if (!child_log.empty()) CheckHostDirectoryOfFile("KELVORN_CHILD_LOG", child_log);
  const std::string console = platform::GetEnv("KELVORN_CONSOLE");
  if (!console.empty()) {
    const std::string problem = platform::ConsoleSettingProblem(console);
    Check(problem.empty(), "KELVORN_CONSOLE=" + console + (problem.empty() ? " is usable" : " " + problem));
  }
}

// Has the program at dos_path check itself ("--check" and tail_after), on
// this program's standard output; its lines say what it found.
void RunOwnCheck(const std::string& dos_path, std::string_view tail_after) {
  const platform::ExecResult r = platform::Exec(dos_path, "--check" + std::string(tail_after));
  if (r.dos_error != 0) {
    Check(false, dos_path + " cannot be run" + ErrorText(r.dos_error));
  } else if (r.exit_kind != 0) {
    Check(false, dos_path + " --check was ended by a signal");
  } else if (r.exit_code != 0) {
    all_passed = false;
  }
}

void CheckProgramOnPath(std::string_view name, std::string_view tail_after = "") {
  const std::string found = services::SearchDosPath(name, 79);
  if (found.empty()) {
    Check(false, std::string(name) + " is not found along the DOS PATH " + platform::GetEnv("PATH"));
    return;
  }
  RunOwnCheck(found, tail_after);
}

// A program the settings name by its full path; the stand-ins among them
// check themselves too.
void CheckProgramAt(std::string_view setting, const std::string& path) {
  std::string full;
  if (platform::FullDosPath(path, &full) != platform::kOk ||
      services::SearchOrdinaryFile(full) != platform::kOk) {
    Check(false, std::string(setting) + " " + path + " is not found");
    return;
  }
  const std::string name = common::UpcaseText(full.substr(full.rfind('\\') + 1));
  if (name == "GIFLITE.EXE" || name == "2JPG.EXE" || name == "ZN.EXE") {
    RunOwnCheck(full, "");
  } else {
    Check(true, std::string(setting) + " is " + full);
  }
}

void CheckPrograms(bool settings_known) {
  // The archivers of the integrity test and the extraction, by upload type,
  // and the scanner, whatever the settings.
  for (std::string_view name : {"PKUNZIP.EXE", "ARJ.EXE", "LHA.EXE", "PKXARC.COM", "PAK.EXE",
                                "ZOO.EXE", "SCAN.EXE"}) {
    CheckProgramOnPath(name);
  }
  if (!settings_known) return;
  const std::string format = common::UpcaseText(State.ConvertFormat);
  if (State.ConvertUploads && format == "ZIP") CheckProgramOnPath("PKZIP.EXE");
  if (State.ConvertUploads && format == "LZH") CheckProgramOnPath("LHA.EXE", " a");
  if (State.CompressGifs) CheckProgramAt("GifUtilityPath", State.GifUtilityPath);
  if (State.AddZipComments) CheckProgramAt("ZipCommentProgram", State.ZipCommentProgram);
}

void CheckSerialPorts() {
  for (int port = 1; port <= 4; ++port) {
    std::string why;
    const int opened = platform::CheckSerialWiring(port, &why);
    if (opened == 0) continue;
    const std::string name = "COM" + std::to_string(port);
    const std::string wiring = "KELVORN_" + name + "=" + platform::GetEnv("KELVORN_" + name);
    Check(opened > 0, name + ": " + wiring + (opened > 0 ? " opens" : " cannot be opened: " + why));
  }
}

}  // namespace

int CheckHostSetUp() {
  all_passed = true;
  drives_checked.clear();
  State.StartDir = common::CutText(platform::CurrentDir(), 128);

  std::string bytes;
  const bool settings_known =
      CheckRecordFile("KVORN695.DAT", common::JoinPath(State.StartDir, "KVORN695.DAT"),
                      common::kConfigRecordSize, &bytes);
  if (settings_known) {
    common::ConfigRecord record;
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
    static_cast<common::Config&>(State) = common::DecodeConfig(record);
    CheckDrives(PathsOfSettings());
    if (CheckRecordFile("STATUS.DAT", common::JoinPath(State.BbsPath, "STATUS.DAT"),
                        common::kStatusRecordSize, &bytes)) {
      common::StatusRecord status;
      std::copy(bytes.begin(), bytes.end(), status.bytes.begin());
      State.GfilesPath = common::StatusText(status, common::status_field::kGfilesPath);
      State.SecondDataPath = common::StatusText(status, common::status_field::kSecondDataPath);
      CheckDrives({{"STATUS.DAT", State.GfilesPath}, {"STATUS.DAT", State.SecondDataPath}});
      CheckRecordFile("USER.LST", services::UserFileLocation(), services::kUserRecordSize, &bytes);
    }
    CheckFilesOfTheRun();
  }
  CheckMachineFiles();
  CheckPrograms(settings_known);
  CheckSerialPorts();

  std::printf("%s\n", all_passed ? "Every check passed." : "Some checks failed: see the FAIL lines.");
  std::fflush(stdout);
  return all_passed ? 0 : 1;
}

}  // namespace run
