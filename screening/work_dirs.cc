#include "screening/work_dirs.h"

#include <string>

#include "console/status_screen.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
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

}  // namespace

void CreateDir(std::string_view dir) {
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
