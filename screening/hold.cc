/*
 * Keeps an upload that could not be checked completely from staying on offer. Steps record a cause
 * with NoteNotScanned, often worded by ProgramFailure; HoldUpload later reads it from State, moves
 * the upload and tells the log, the SysOp and the caller. The cause must be recorded first, as
 * HoldUpload does nothing without one.
 */
#include "screening/hold.h"

#include <string>

#include "console/remote.h"
#include "console/status_screen.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/process.h"
#include "services/date_text.h"
#include "services/file_access.h"
#include "services/log.h"
#include "services/programs.h"
#include "services/run_state.h"
#include "services/sysop_notices.h"
#include "screening/quarantine.h"
#include "screening/step_support.h"

namespace screening {

using services::ColorCode;
using services::State;

void NoteNotScanned(int16_t code, std::string_view reason) {
  // Cleared before the early return, so a later cause stops the run too, though its text is
  // dropped.
  State.KeepGoing = false;
  if (!State.NotScanned.empty()) return;
  State.NotScanned = std::string(reason);
  State.NotScannedCode = code != 0 ? code : 1;
}

// Reads what the last run left in State, so call it before another program runs. The order
// matters: the exit code is looked at only once the program is known to have started and ended
// normally.
std::string ProgramFailure(std::string_view program, bool not_on_path) {
  const std::string name(program);
  if (not_on_path) return name + " is not in the DOS PATH";
  if (State.ProgramDosError != 0) {
    return name + " could not be started (DOS error " + services::NumberText(State.ProgramDosError) +
           ")";
  }
  switch (State.ProgramExitKind) {
    case 0:
      break;
    case 1:
      return name + " was stopped by Ctrl-C";
    case 3:
      return name + " stayed resident";
    default:
      return name + " ended with a device error";
  }
  if (State.ProgramExitCode == services::kHostToolMissing) {
    return name + " could not run: " +
           (State.ProgramNote.empty() ? "a host tool it needs is not installed" : State.ProgramNote);
  }
  return name + " ended with exit code " + services::NumberText(State.ProgramExitCode) +
         (State.ProgramNote.empty() ? "" : ": " + State.ProgramNote);
}

bool KeepUnscanned() {
  // Compared exactly: "KEEP" or "keep " does not count and gets the diagnostic.
  const std::string setting = platform::GetEnv("KELVORN_UNSCANNED");
  if (setting == "keep") return true;
  if (!setting.empty() && setting != "hold") {
    platform::HostDiagnostic("KELVORN_UNSCANNED=" + setting +
                             " is neither hold nor keep; unchecked uploads are held");
  }
  return false;
}

void HoldUpload() {
  // KeepUnscanned comes last, so a wrong setting is complained about only when there is an
  // uninfected upload with a cause.
  if (State.NotScanned.empty() || State.VirusFound || KeepUnscanned()) return;
  const std::string upload = State.UploadPath + State.UploadName;
  if (!services::FileExists(upload)) return;

  services::LogLine(ColorCode(7) + "  " + State.UploadName + " not scanned: " + State.NotScanned);
  console::RefreshStatus();
  console::MessageLineLn(Beeps(2) + State.UploadName + " not scanned, held for the SysOp");
  const Removal removal = TakeUploadOffOffer(State.BadCrcDir);
  if (removal.kind == Removal::Kind::Moved) {
    services::LogLine(ColorCode(2) + "  " + State.UploadName + ColorCode(3) +
                      " held for the SysOp in " + ColorCode(2) + removal.path);
  }
  // Written whether or not the move worked; RemovalText says which.
  services::WriteErrorReport(State.NotScannedCode, " [Not Scanned] " + upload + ": " +
                                                       State.NotScanned + "; " +
                                                       RemovalText(removal));
  State.KeepGoing = false;
  // The caller must not be told that the SysOp checks the file first while it can still be
  // downloaded.
  if (removal.kind == Removal::Kind::StillOnOffer) return;
  console::SendLine("");
  console::SendLine(Ansi(kAnsiCyan) + " " + Ansi(kAnsiWhite) + State.UploadName +
                    Ansi(kAnsiCyan) + " could not be checked completely: the SysOp will check it "
                                      "before it is offered.");
}

}  // namespace screening
