#include "run/finish.h"

#include <string>

#include "console/remote.h"
#include "console/serial_port.h"
#include "console/status_screen.h"
#include "finishing/dir_file.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "run/journal.h"
#include "services/date_text.h"
#include "services/exit_codes.h"
#include "services/ledger_run.h"
#include "services/log.h"
#include "services/run_state.h"
#include "screening/hold.h"
#include "screening/work_dirs.h"

namespace run {

using services::ColorCode;
using services::LogLine;
using services::NumberText;
using services::State;

namespace {

constexpr int kAnsiRed = 1;
constexpr int kAnsiWhite = 7;

[[noreturn]] void RebootAfterVirus() {
  console::SendText(std::string(4, '\x07') + State.AnsiColours[kAnsiWhite] + State.BbsName +
                    "'s system will now reboot...");
  platform::Delay(100);
  console::SendLine(State.AnsiColours[kAnsiRed] + " Bye!");
  console::DropDtr();
  platform::Delay(1000);
  // Speaker off, off hook: straight to the port, carrier or not.
  console::SendChar('\r');
  console::SendString("ATM0H1");
  console::SendChar('\r');
  State.RunExitCode = services::kExitRestarted;
  platform::Delay(500);
  LogLine(ColorCode(7) + "  System Rebooted after " + ColorCode(8) + "VIRUS FOUND");
  LogLine(ColorCode(5) + std::string(77, '-') + ColorCode(1));
  EndJournal();  // the upload is in quarantine
  ColdReboot();
}

}  // namespace

void FinishRun() {
  screening::RemoveDir(State.WorkDir1);
  screening::RemoveDir(State.WorkDir2);
  // An upload the steps could not check completely is never left on offer.
  screening::HoldUpload();
  console::RefreshStatus();
  platform::TextColor(14);
  console::MessageLine("        All Done...");
  platform::TextColor(4);
  console::MessageLine(" Thank You for using... ");
  platform::TextColor(15);
  console::MessageLine("Kelvorn v6.95");
  if (finishing::UpdateDirEntry(State.UploadPath, State.UploadName, State.DirFilePath)) {
    console::RefreshStatus();
    console::MessageLine(State.DirFilePath + " Updated...");
  }
  services::RecordRunInLedger();  // never changes what became of the upload
  if (State.VirusFound) RebootAfterVirus();

  if (State.KeepGoing) {
    LogLine(ColorCode(2) + "  Kelvorn ran completely without errors...");
  } else {
    LogLine(ColorCode(7) + "  Kelvorn encountered an error and aborted...");
  }
  LogLine(ColorCode(5) + std::string(77, '-') + ColorCode(1));
  platform::SetTextAttr(State.StartTextAttr);
  console::RefreshStatus();
  console::MessageLine("KvornExitCode=" + NumberText(static_cast<uint16_t>(State.RunExitCode)) + " ");
  console::NormalCursor();
  // Back to where the run began; nothing after it depends on the directory.
  (void)platform::ChangeDir(State.StartDir);
  platform::ClrScr();
  EndJournal();  // done with the upload, whatever became of it
  // A write error may have reached every file of the board, the log and
  // KELVORN.ERR included: then this is the only word of it.
  if (State.RunExitCode == platform::kWriteError) {
    platform::HostDiagnostic("ends with exit code 101: a write to the board's files failed (the "
                             "log " + State.LogFileName + " may not say so)");
  }
  platform::Halt(State.RunExitCode);
}

void ColdReboot() { platform::ColdRestart(); }

}  // namespace run
