#include "screening/work_dirs.h"

#include <string>

#include "console/remote.h"
#include "console/status_screen.h"
#include "platform/clock.h"
#include "platform/dir_locks.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_fs.h"
#include "platform/process.h"
#include "screening/hold.h"
#include "screening/step_support.h"
#include "services/current_dir.h"
#include "services/log.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace screening {

namespace {

using services::State;

constexpr int64_t kDefaultWaitSeconds = 300;
constexpr int64_t kPollMs = 50;

void ShowCreated(std::string_view dir) {
  console::RefreshStatus();
  console::MessageLine(std::string(dir) + " created...");
}

// The quarantine directories are shared by every run and never emptied.
bool IsQuarantineDir(std::string_view dir) {
  return dir == State.BadCrcDir || dir == State.VirusDir;
}

// Deletes every ordinary file of the current directory that a search for
// "*.*" finds, read-only or not, by the name the search found it under: a
// link goes, never what it points to. The host removes a name whatever the
// file's attributes, so nothing is changed or emptied first; one removal
// per file. A failure leaves the file and is not reported: the removal of
// the directory then fails and says so.
void DeleteFoundFiles() {
  // Where a name may be removed at all, as DeleteFile would allow it: never
  // on a read-only drive (the stand-ins' own).
  std::string host_dir;
  if (platform::HostPathToChange(platform::CurrentDir(), &host_dir) != platform::kOk) return;
  (void)platform::RemoveFoundFiles(host_dir);  // see above
}

// Why dir can be no work directory, or nullptr when it can: a blank setting
// names none (and taken as "here" would act on the current directory), and
// the start directory (KVORN695.DAT and the lists) and the upload directory
// (the area's files) hold files that no work may delete or pack.
const char* NotAWorkDir(std::string_view dir) {
  if (dir.find_first_not_of(' ') == std::string_view::npos) return "it names no directory";
  if (platform::SameDirectory(dir, State.StartDir)) return "it is the start directory";
  if (!State.UploadPath.empty() && platform::SameDirectory(dir, State.UploadPath)) {
    return "it is the upload directory";
  }
  // The stand-ins' own drive: what the host runs is never emptied.
  if (std::string full; platform::FullDosPath(dir, &full) == platform::kOk &&
                        platform::IsReadOnlyDrive(full[0])) {
    return "it is on a read-only drive";
  }
  return nullptr;
}

// RemoveDir without giving the directory up: CreateDir makes it again.
void EmptyAndRemove(std::string_view dir) {
  const services::CurrentDirKeeper keeper;
  if (platform::ChangeDir(dir) != platform::kOk) return;

  DeleteFoundFiles();
  // An extraction killed half-way leaves its private directory here; the
  // scanner would find what it holds in every later run.
  platform::RemoveDeadPrivateDirs(dir);

  (void)platform::ChangeDir("..");  // out of it; a failure shows as the removal's
  int error = platform::RemoveDirectory(dir);
  if (error != platform::kOk) {
    services::WriteErrorReport(static_cast<int16_t>(error),
                               " [" + std::string(dir) + "] Error Deleting Directory");
    State.RunExitCode = static_cast<int16_t>(error);
  } else {
    console::RefreshStatus();
    console::MessageLineLn("Directory " + std::string(dir) + " Successfully Removed");
  }
}

// Takes the work directory dir for this run, waiting while another run
// holds it. False when the wait ran out (reported, KeepGoing cleared). A
// lock file that cannot be made at all means the directory cannot be made
// either, which CreateDir reports as ever.
bool TakeWorkDir(std::string_view dir) {
  int error = platform::TryLockDir(dir);
  if (error != platform::kLockViolation) return true;

  const std::string name(dir);
  services::LogLine(services::ColorCode(7) + "  " + name +
                    " is in use by another node, waiting...");
  console::RefreshStatus();
  console::MessageLineLn(name + " in use by another node, waiting...");
  console::SendLine("Another node is busy here, Please Wait...");
  const int64_t wait = WorkDirWaitMs();
  const int64_t deadline = platform::MonotonicMs() + wait;
  while (error == platform::kLockViolation && platform::MonotonicMs() < deadline) {
    platform::DelayUnscaled(kPollMs);
    error = platform::TryLockDir(dir);
  }
  if (error != platform::kLockViolation) return true;

  State.KeepGoing = false;
  const std::string seconds = std::to_string(wait / 1000);
  services::LogLine(services::ColorCode(7) + "  " + name + " still in use after " + seconds +
                    " seconds, " + State.UploadName + " not processed");
  if (name == State.WorkDir1) {
    // The upload could not be scanned at all: the finish holds it, and the
    // hold's report tells the SysOp.
    NoteNotScanned(platform::kLockViolation, "its work directory " + name +
                                                 " stayed in use by another node for " + seconds +
                                                 " seconds");
  } else {
    services::WriteErrorReport(
        platform::kLockViolation,
        " [" + name + "] In Use By Another Node, " + State.UploadName + " Not Processed");
  }
  State.RunExitCode = platform::kLockViolation;
  console::RefreshStatus();
  console::MessageLineLn(Beeps(1) + name + " still in use, Aborting");
  return false;
}

}  // namespace

int64_t WorkDirWaitMs() {
  const std::string text = platform::GetEnv("KELVORN_WORK_DIR_WAIT");
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return kDefaultWaitSeconds * 1000;
  }
  return std::stoll(text) * 1000;
}

void CreateDir(std::string_view dir) {
  if (const char* why = NotAWorkDir(dir)) {
    const bool blank = dir.find_first_not_of(' ') == std::string_view::npos;
    const int error = blank ? platform::kPathNotFound : platform::kAccessDenied;
    const std::string refused = "Work directory \"" + std::string(dir) + "\" refused: " + why;
    services::LogLine(services::ColorCode(7) + "  " + refused);
    if (dir == State.WorkDir1) {
      // Nothing is extracted or scanned: the finish holds the upload.
      NoteNotScanned(static_cast<int16_t>(error), refused);
    } else {
      services::WriteErrorReport(static_cast<int16_t>(error),
                                 " [" + std::string(dir) + "] Error Creating Directory: " + why);
    }
    State.RunExitCode = static_cast<int16_t>(error);
    State.KeepGoing = false;
    return;
  }
  if (!IsQuarantineDir(dir)) {
    if (!TakeWorkDir(dir)) return;
    platform::RemoveDeadPrivateDirs(WithoutTrailingBackslash(State.UploadPath));
  }
  if (platform::MakeDir(dir) == platform::kOk) {
    ShowCreated(dir);
    return;
  }
  // The quarantine directories keep what they hold.
  if (IsQuarantineDir(dir)) return;

  // A work directory left by an earlier run: empty it and make it anew, once.
  EmptyAndRemove(dir);
  int error = platform::MakeDir(dir);
  if (error == platform::kOk) ShowCreated(dir);
  State.RunExitCode = static_cast<int16_t>(error);
  if (error == platform::kOk) return;
  services::WriteErrorReport(static_cast<int16_t>(error),
                             " [" + std::string(dir) + "] Error Creating Directory...");
  if (platform::KindOfPath(dir) != platform::PathKind::kDirectory) return;
  // Still there, and not empty: what it holds (a sub-directory made by hand
  // or by an older version) was not extracted for this upload. Scanned, it
  // could condemn a clean upload; packed, it would go into another's archive.
  // It is left as it is, and the run goes no further with it.
  const std::string why = "its work directory " + std::string(dir) +
                          " could not be emptied: it holds what this run did not put there";
  services::LogLine(services::ColorCode(7) + "  " + std::string(dir) +
                    " could not be emptied, " + State.UploadName + " not processed");
  if (dir == State.WorkDir1) NoteNotScanned(static_cast<int16_t>(error), why);
  State.WorkDirsLeftAlone.emplace_back(dir);
  State.KeepGoing = false;
  State.RunExitCode = static_cast<int16_t>(error);  // the log line's write set it
}

void RemoveDir(std::string_view dir) {
  const char* why = NotAWorkDir(dir);
  if (why != nullptr && dir.find_first_not_of(' ') != std::string_view::npos) {
    services::LogLine(services::ColorCode(7) + "  Work directory \"" + std::string(dir) +
                      "\" not emptied: " + why);
    return;
  }
  const bool work_dir = !IsQuarantineDir(dir);
  // Nothing there and not held: nothing to empty, and no lock file is made
  // only to be removed again (the finish passes every work directory).
  if (work_dir && !platform::HoldsDirLock(dir) &&
      platform::KindOfPath(dir) == platform::PathKind::kMissing) {
    return;
  }
  // Another run's work directory is its own until it is done with it.
  if (work_dir && platform::TryLockDir(dir) == platform::kLockViolation) return;
  // One that CreateDir could not empty is left as it was, said once there.
  for (const std::string& alone : State.WorkDirsLeftAlone) {
    if (alone == dir) {
      platform::UnlockDir(dir);
      return;
    }
  }
  EmptyAndRemove(dir);
  if (work_dir) platform::UnlockDir(dir);
}

}  // namespace screening
