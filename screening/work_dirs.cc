#include "screening/work_dirs.h"

#include <string>

#include "console/status_screen.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "services/log.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace screening {

namespace {

void ShowCreated(std::string_view dir) {
  console::RefreshStatus();
  console::MessageLine(std::string(dir) + " created...");
}

// Empties and deletes one file of the current directory, read-only or not;
// a failure leaves the file and is not reported.
void EmptyAndDelete(const std::string& name) {
  platform::SetFileAttr(name, platform::kAttrArchive);
  platform::RecordFile file;
  if (platform::CreateFile(file, name, 1) == platform::kOk) platform::CloseFile(file);
  platform::DeleteFile(name);
}

// Why dir can be no work directory, or nullptr when it can: a blank setting
// names none (and taken as "here" would act on the current directory), and
// the start directory (KVORN695.DAT and the lists) and the upload directory
// (the area's files) hold files that no work may delete or pack.
const char* NotAWorkDir(std::string_view dir) {
  const services::RunState& s = services::State;
  if (dir.find_first_not_of(' ') == std::string_view::npos) return "it names no directory";
  if (platform::SameDirectory(dir, s.StartDir)) return "it is the start directory";
  if (!s.UploadPath.empty() && platform::SameDirectory(dir, s.UploadPath)) {
    return "it is the upload directory";
  }
  return nullptr;
}

}  // namespace

void CreateDir(std::string_view dir) {
  if (const char* why = NotAWorkDir(dir)) {
    const bool blank = dir.find_first_not_of(' ') == std::string_view::npos;
    const int error = blank ? platform::kPathNotFound : platform::kAccessDenied;
    services::LogLine(services::ColorCode(7) + "  Work directory \"" + std::string(dir) +
                      "\" refused: " + why);
    services::WriteErrorReport(static_cast<int16_t>(error),
                               " [" + std::string(dir) + "] Error Creating Directory: " + why);
    services::State.RunExitCode = static_cast<int16_t>(error);
    services::State.KeepGoing = false;
    return;
  }
  if (platform::MakeDir(dir) == platform::kOk) {
    ShowCreated(dir);
    return;
  }
  services::RunState& s = services::State;
  // The quarantine directories keep what they hold.
  if (dir == s.BadCrcDir || dir == s.VirusDir) return;

  // A work directory left by an earlier run: empty it and make it anew, once.
  RemoveDir(dir);
  int error = platform::MakeDir(dir);
  if (error == platform::kOk) ShowCreated(dir);
  s.RunExitCode = static_cast<int16_t>(error);
  if (error != platform::kOk) {
    services::WriteErrorReport(static_cast<int16_t>(error),
                          " [" + std::string(dir) + "] Error Creating Directory...");
  }
}

void RemoveDir(std::string_view dir) {
  const char* why = NotAWorkDir(dir);
  if (why != nullptr && dir.find_first_not_of(' ') != std::string_view::npos) {
    services::LogLine(services::ColorCode(7) + "  Work directory \"" + std::string(dir) +
                      "\" not emptied: " + why);
    return;
  }
  const std::string remembered = platform::CurrentDir();
  if (platform::ChangeDir(dir) != platform::kOk) return;

  platform::SearchRec rec;
  for (int found = platform::FindFirst("*.*", 0, rec); found == platform::kOk;
       found = platform::FindNext(rec)) {
    EmptyAndDelete(rec.name);
  }

  platform::ChangeDir("..");
  int error = platform::RemoveDirectory(dir);
  if (error != platform::kOk) {
    services::WriteErrorReport(static_cast<int16_t>(error),
                          " [" + std::string(dir) + "] Error Deleting Directory");
    services::State.RunExitCode = static_cast<int16_t>(error);
  } else {
    console::RefreshStatus();
    console::MessageLineLn("Directory " + std::string(dir) + " Successfully Removed");
  }
  platform::ChangeDir(remembered);
}

}  // namespace screening
