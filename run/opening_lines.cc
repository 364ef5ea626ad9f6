#include "run/opening_lines.h"

#include <string>

#include "console/status_screen.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "services/date_text.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"

namespace run {

using services::ColorCode;
using services::LogLine;
using services::State;

void WriteOpeningLines() {
  if (!services::LogExists()) {
    platform::ConsoleWriteLn("");
    console::RefreshStatus();
    console::MessageLine(State.LogFileName + " not found. Please Wait... ");
    const std::string dashes = std::string(21, ' ') + std::string(23, '-');
    // Another node may be making it at this very moment: one of them does,
    // and its header comes first.
    platform::TextFile file;
    bool created = false;
    int status = platform::AppendOrCreateText(file, State.LogFileName, &created);
    if (status == platform::kOk && !created) {
      (void)platform::CloseText(file);  // nothing written: the other node's header stands
    } else if (status == platform::kOk) {
      status = services::WriteLinesAndClose(
          file, {"", dashes, std::string(21, ' ') + "Kelvorn Logfile v6.95 ", dashes});
      // A log without its header would stay so; better none, and the lines lost.
      if (status != platform::kOk) services::RemoveIfEmptyFile(State.LogFileName);
    }
    if (status == platform::kOk) {
      platform::ConsoleWriteLn("Ok, a fresh one was created.");
    } else {
      services::WriteErrorReport(static_cast<int16_t>(status), " [LogFile] Creating " + State.LogFileName);
    }
  }
  LogLine(ColorCode(5) + std::string(77, '-'));
  LogLine(ColorCode(3) + "  Upload Date and Time : " + ColorCode(2) + services::DateText("") +
          ColorCode(3) + " at " + ColorCode(2) + services::TimeText());
  LogLine(ColorCode(2) + "  User #" + ColorCode(1) + State.UserNumber + ColorCode(2) + " -" +
          ColorCode(3) + State.UploaderHandle + " SL=" + ColorCode(2) +
          services::NumberText(State.UploaderSl) + ColorCode(3) + " DSL=" + ColorCode(2) +
          services::NumberText(State.UploaderDsl));
  LogLine(ColorCode(2) + "  Filename: " + State.UploadPath + State.UploadName);
}

}  // namespace run
