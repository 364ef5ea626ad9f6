#include "run/finish.h"

#include <string>

#include "console/local_console.h"
#include "console/remote.h"
#include "console/serial_port.h"
#include "console/status_screen.h"
#include "finishing/dir_file.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "run/date_text.h"
#include "run/log.h"
#include "run/run_state.h"
#include "screening/work_dirs.h"

namespace run {

namespace {

constexpr int kAnsiRed = 1;
constexpr int kAnsiWhite = 7;

[[noreturn]] void RebootAfterVirus() {
  console::SendText(std::string(4, '\x07') + Run.AnsiColours[kAnsiWhite] + Run.BbsName +
                    "'s system will now reboot...");
  platform::Delay(100);
  console::SendLine(Run.AnsiColours[kAnsiRed] + " Bye!");
  console::DropDtr();
  platform::Delay(1000);
  // Speaker off, off hook: straight to the port, carrier or not.
  console::SendChar('\r');
  console::SendString("ATM0H1");
  console::SendChar('\r');
  Run.RunExitCode = 24;
  platform::Delay(500);
  LogLine(ColorCode(7) + "  System Rebooted after " + ColorCode(8) + "VIRUS FOUND");
  LogLine(ColorCode(5) + std::string(77, '-') + ColorCode(1));
  ColdReboot();
}

}  // namespace

void FinishRun() {
  screening::RemoveDir(Run.WorkDir1);
  screening::RemoveDir(Run.WorkDir2);
  console::RefreshStatus();
  console::TextColor(14);
  console::MessageLine("        All Done...");
  console::TextColor(4);
  console::MessageLine(" Thank You for using... ");
  console::TextColor(15);
  console::MessageLine("Kelvorn v6.95");
  if (finishing::UpdateDirEntry(Run.UploadPath, Run.UploadName, Run.DirFilePath)) {
    console::RefreshStatus();
    console::MessageLine(Run.DirFilePath + " Updated...");
  }
  if (Run.VirusFound) RebootAfterVirus();

  if (Run.KeepGoing) {
    LogLine(ColorCode(2) + "  Kelvorn ran completely without errors...");
  } else {
    LogLine(ColorCode(7) + "  Kelvorn encountered an error and aborted...");
  }
  LogLine(ColorCode(5) + std::string(77, '-') + ColorCode(1));
  console::SetTextAttr(Run.StartTextAttr);
  console::RefreshStatus();
  console::MessageLine("KvornExitCode=" + NumberText(static_cast<uint16_t>(Run.RunExitCode)) + " ");
  console::NormalCursor();
  platform::ChangeDir(Run.StartDir);
  console::ClrScr();
  platform::Halt(Run.RunExitCode);
}

void ColdReboot() { platform::ColdRestart(); }

}  // namespace run
