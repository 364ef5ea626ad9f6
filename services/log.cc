/*
 * Writes the log in two ways. LogLine opens, appends to and closes the file for each line, records
 * the status and then makes the user's copy; the piecewise functions keep one file open from
 * OpenLogForAppend to CloseLog. File names, colour codes and switches are read from the shared
 * State at the time of the call, so a change there affects the next line.
 */
#include "services/log.h"

#include "common/text.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "services/date_text.h"
#include "services/file_access.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace services {

namespace {

// The log opened by OpenLogForAppend, until CloseLog.
platform::TextFile open_log;
// While this is false the piecewise writes and CloseLog do nothing, so callers need not test
// whether the open worked.
bool log_is_open = false;

}  // namespace

bool LogExists() {
  platform::SearchRec rec;
  return platform::FindFirst(State.LogFileName, platform::kAttrHidden | platform::kAttrSystem,
                             rec) == platform::kOk;
}

// The bounds are checked: an n outside the table throws instead of reading past it.
const std::string& ColorCode(int n) { return State.LogColorCodes.at(n); }

void ApplyColorCodeSwitch() {
  if (State.UseColorCodes != 'N') return;
  for (std::string& code : State.LogColorCodes) code.clear();
}

void LogLine(std::string_view text) {
  const std::string line = common::CutText(text, 255);
  platform::TextFile file;
  if (platform::AppendText(file, State.LogFileName) == platform::kOk) {
    int status = WriteLinesAndClose(file, {line});
    State.RunExitCode = static_cast<int16_t>(status);
    if (status != platform::kOk) {
      const std::string messages = ShortMessagePath();
      WriteShortMessage(messages, 1,
                        ColorCode(2) + "On " + DateText("") + " at " + TimeText() +
                            " the following Kelvorn Error Occured:");
      WriteShortMessage(messages, 1,
                        "Error With " + State.LogFileName + " = " + NumberText(status));
      WriteErrorReport(static_cast<int16_t>(status), " [Closing " + State.LogFileName + "] ");
    }
  }
  // Stands outside the branch above, so the copy is made even when the log could not be opened.
  // Once the copy's file is open, its write status replaces the one in RunExitCode.
  if (State.LogToUserMsg) MirrorToUserMsg(line);
}

void MirrorToUserMsg(std::string_view text) {
  const std::string path = State.GfilesPath + State.LogUserMsgFile;
  platform::TextFile file;
  bool created = false;
  int status = platform::AppendOrCreateText(file, path, &created);
  if (status != platform::kOk) return;
  status = WriteLinesAndClose(file, {text});
  State.RunExitCode = static_cast<int16_t>(status);
  if (status != platform::kOk) {
    WriteErrorReport(static_cast<int16_t>(status),
                     " [Closing " + State.GfilesPath + State.LogUserMsgFile + "] ");
  }
}

void OpenLogForAppend() {
  log_is_open = platform::AppendText(open_log, State.LogFileName) == platform::kOk;
  if (!log_is_open) WriteErrorReport(2, " [LogFile] Opening " + State.LogFileName);
}

void LogWrite(std::string_view text) {
  // A line written in pieces is not checked and leaves RunExitCode alone, as
  // OpenLogForAppend promises.
  if (log_is_open) (void)platform::WriteText(open_log, text);
}

void LogWriteLn(std::string_view text) {
  if (log_is_open) (void)platform::WriteLine(open_log, text);
}

void CloseLog() {
  if (log_is_open) (void)platform::CloseText(open_log);  // the status is not examined
  // Cleared whatever the close returned, so a second CloseLog does nothing.
  log_is_open = false;
}

}  // namespace services
