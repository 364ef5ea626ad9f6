#include "screening/trash_lists.h"

#include <functional>
#include <string>

#include "common/text.h"
#include "console/remote.h"
#include "console/status_screen.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/run_state.h"
#include "services/step_outcome.h"
#include "screening/file_routines.h"
#include "screening/step_support.h"
#include "screening/upload_check.h"

namespace screening {

namespace {

using services::ColorCode;
using services::State;
using services::StepOutcome;

std::string ListPath(std::string_view name) { return State.StartDir + "\\" + std::string(name); }

// The next line of an open list, upper-cased. Reading runs under the
// automatic I/O check.
std::string NextListLine(platform::TextFile& list) {
  std::string line;
  platform::IoCheck(platform::ReadLine(list, &line));
  return common::UpcaseText(line);
}

// Every name the DOS search for ordinary files finds with pattern, in the
// order of the search. An empty pattern finds nothing.
void ForEachFound(const std::string& pattern, const std::function<void(const std::string&)>& use) {
  if (pattern.empty()) return;
  platform::SearchRec rec;
  for (int found = platform::FindFirst(pattern, 0, rec); found == platform::kOk;
       found = platform::FindNext(rec)) {
    use(rec.name);
  }
}

// True when dir (with or without its trailing backslash) holds an ordinary
// file called name. A line that names another directory searches there, so
// a name it finds counts only when the directory the step works on has it.
bool HoldsOrdinaryFile(std::string_view dir, const std::string& name) {
  return services::SearchOrdinaryFile(common::JoinPath(dir, name)) == platform::kOk;
}

}  // namespace

StepOutcome NoScanStep() {
  platform::TextFile list;
  if (!services::OpenListFile(list, ListPath("NoScan.Lst"))) return StepOutcome::kGoOn;
  platform::ConsoleWriteLn("");
  console::RefreshStatus();
  console::MessageLine("Scanning The NoScan.Lst, Please Wait...");
  while (!platform::TextEof(list)) {
    const std::string line = NextListLine(list);
    if (line.empty() || line != State.UploadPath) continue;
    platform::CloseUnwritten(list);
    console::RefreshStatus();
    console::MessageLineLn(State.UploadPath + " Found in the NoScan.Lst file, Aborting");
    services::LogLine("  " + ColorCode(3) + "NoScan.Lst Match Found. UpLoad Directory Not Processed");
    return StepOutcome::kEndRun;
  }
  platform::CloseUnwritten(list);
  console::MessageLine(" All Done!");
  return StepOutcome::kGoOn;
}

StepOutcome TrashDelStep() {
  if (!State.UseTrashDel) return StepOutcome::kGoOn;
  // The start directory, where relative settings point: the run began there.
  (void)platform::ChangeDir(State.StartDir);
  platform::TextFile list;
  if (!services::OpenListFile(list, ListPath("KV-TRASH.DEL"))) {
    console::RefreshStatus();
    console::MessageLine("KV-TRASH.DEL not found... Continuing...");
    return StepOutcome::kGoOn;
  }
  const std::string_view label = " Scanning Kv-Trash.Del! ";
  console::StepLabel(label, console::StepState::Running);
  console::RefreshStatus();
  console::MessageLineLn("Scanning the Kv-Trash.Del File, Please Wait... ");
  console::SendLine(Ansi(kAnsiRed) + "Scanning for \"Unwanted Files\"." + Ansi(kAnsiYellow) +
                    " Please Wait... ");
  // Where its programs start; the step names its files by full paths.
  (void)platform::ChangeDir(WithoutTrailingBackslash(State.UploadPath));
  bool upload_matched = false;
  while (!platform::TextEof(list)) {
    console::SendText(Ansi(kAnsiCyan) + "*");
    ForEachFound(NextListLine(list), [&upload_matched](const std::string& name) {
      if (!HoldsOrdinaryFile(State.UploadPath, name)) return;
      services::LogLine(ColorCode(3) + "  Match found while scanning the KV-TRASH.DEL file " +
                   ColorCode(7) + ":" + ColorCode(9) + name);
      if (common::UpcaseText(name) == State.UploadName) upload_matched = true;
      EraseFile(State.UploadPath + name);
    });
  }
  console::SendLine("");
  console::StepLabel(label, console::StepState::Done);
  platform::CloseUnwritten(list);
  // The upload itself was unwanted: the run ends as for a missing upload,
  // and nothing claims to have tested, scanned or moved it.
  const int gone = services::SearchOrdinaryFile(State.UploadPath + State.UploadName);
  if (upload_matched && gone != platform::kOk) {
    services::LogLine(ColorCode(3) + "  " + State.UploadName + " was deleted by a KV-TRASH.DEL line");
    return UploadNotFound(static_cast<int16_t>(gone));
  }
  return StepOutcome::kGoOn;
}

void TrashCanStep() {
  if (State.UploadKind != services::FileKind::Archive) return;
  platform::TextFile list;
  if (!services::OpenListFile(list, ListPath("KV-TRASH.CAN"))) {
    console::RefreshStatus();
    console::MessageLine("KV-TRASH.CAN not found... Continuing...");
    return;
  }
  const std::string remembered = RememberDir();
  const std::string_view label = " Scanning Kv-Trash.Can! ";
  console::StepLabel(label, console::StepState::Running);
  console::RefreshStatus();
  console::MessageLine("Scanning the Kv-Trash.Can file, Please Wait...");
  console::SendLine(Ansi(kAnsiRed) + "Scanning the \"BAD FILE\" listing...");
  if (platform::ChangeDir(State.WorkDir1) != platform::kOk) {
    // Searching the current directory instead would report files that the
    // upload never held.
    platform::CloseUnwritten(list);
    services::LogLine(ColorCode(7) + "  " + State.WorkDir1 + " not found, KV-TRASH.CAN not checked");
    console::RefreshStatus();
    console::MessageLine(State.WorkDir1 + " not found, KV-TRASH.CAN not checked");
    console::SendLine(" ");
    console::StepLabel(label, console::StepState::Failed);
    ChangeBack(remembered);
    return;
  }
  while (!platform::TextEof(list)) {
    console::SendText(Ansi(kAnsiCyan) + "*");
    ForEachFound(NextListLine(list), [](const std::string& name) {
      if (HoldsOrdinaryFile(State.WorkDir1, name)) ReportTrashCanMatch(name);
    });
  }
  console::SendLine(" ");
  console::StepLabel(label, console::StepState::Done);
  platform::CloseUnwritten(list);
  ChangeBack(remembered);
}

void ReportTrashCanMatch(std::string_view name) {
  const std::string shown = common::CutText(name, 75);
  console::RefreshStatus();
  console::MessageLine("Match found: " + shown + " Read your " + State.LogFileName);
  services::LogLine(ColorCode(3) + "  Match found while scanning the KV-TRASH.CAN file" +
               ColorCode(7) + ":" + ColorCode(9) + shown);
}

}  // namespace screening
