#include "run/log.h"

#include "common/text.h"
#include "console/status_screen.h"
#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "run/date_text.h"
#include "run/file_access.h"
#include "run/run_state.h"
#include "run/sysop_notices.h"

namespace run {

namespace {

// The log opened by OpenLogForAppend, until CloseLog.
platform::TextFile open_log;
bool log_is_open = false;

// A log is there when a file of that name is, hidden and system ones
// included: making it anew would empty the SysOp's log.
bool LogExists() {
  platform::SearchRec rec;
  return platform::FindFirst(State.LogFileName, platform::kAttrHidden | platform::kAttrSystem,
                             rec) == platform::kOk;
}

}  // namespace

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
  if (State.LogToUserMsg) MirrorToUserMsg(line);
}

void MirrorToUserMsg(std::string_view text) {
  const std::string path = State.GfilesPath + State.LogUserMsgFile;
  platform::TextFile file;
  int status = platform::AppendText(file, path);
  if (status == platform::kFileNotFound) status = platform::CreateText(file, path);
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
  if (log_is_open) platform::WriteText(open_log, text);
}

void LogWriteLn(std::string_view text) {
  if (log_is_open) platform::WriteLine(open_log, text);
}

void CloseLog() {
  if (log_is_open) platform::CloseText(open_log);
  log_is_open = false;
}

void WriteOpeningLines() {
  if (!LogExists()) {
    platform::ConsoleWriteLn("");
    console::RefreshStatus();
    console::MessageLine(State.LogFileName + " not found. Please Wait... ");
    const std::string dashes = std::string(21, ' ') + std::string(23, '-');
    platform::TextFile file;
    int status = platform::CreateText(file, State.LogFileName);
    if (status == platform::kOk) {
      status = WriteLinesAndClose(
          file, {"", dashes, std::string(21, ' ') + "Kelvorn Logfile v6.95 ", dashes});
      // A log without its header would stay so; better none, and the lines lost.
      if (status != platform::kOk) RemoveIfEmptyFile(State.LogFileName);
    }
    if (status == platform::kOk) {
      platform::ConsoleWriteLn("Ok, a fresh one was created.");
    } else {
      WriteErrorReport(static_cast<int16_t>(status), " [LogFile] Creating " + State.LogFileName);
    }
  }
  LogLine(ColorCode(5) + std::string(77, '-'));
  LogLine(ColorCode(3) + "  Upload Date and Time : " + ColorCode(2) + DateText("") +
          ColorCode(3) + " at " + ColorCode(2) + TimeText());
  LogLine(ColorCode(2) + "  User #" + ColorCode(1) + State.UserNumber + ColorCode(2) + " -" +
          ColorCode(3) + State.UploaderHandle + " SL=" + ColorCode(2) +
          NumberText(State.UploaderSl) + ColorCode(3) + " DSL=" + ColorCode(2) +
          NumberText(State.UploaderDsl));
  LogLine(ColorCode(2) + "  Filename: " + State.UploadPath + State.UploadName);
}

}  // namespace run
