#include "setup/dos_shell.h"

#include <string>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_shell.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/renderer.h"
#include "platform/screen.h"
#include "setup/screen_helpers.h"
#include "setup/setup_state.h"

namespace setup {

void DosShell() {
  platform::ConsoleWrite("\r\n\r\n");
  platform::TextBackground(color::kRed);
  platform::ConsoleWriteLn(" Hit <RETURN> to Shell to DOS ");
  platform::TextBackground(color::kBlue);
  platform::TextColor(color::kYellow);
  platform::ConsoleWrite(" DOS command? -> ");
  // The field is 79 characters wide and takes no more: what the SysOp sees
  // is what runs.
  const std::string command = platform::ReadLineEcho(79);

  bool typed = !command.empty();
  if (!typed) {
    platform::TextBackground(color::kBlack);
    platform::TextColor(color::kBlinkingWhite);
    platform::ConsoleWriteLn();
    platform::ConsoleWriteLn("Type \"Exit\" to return to Kelvorn v6.95 Setup");
  }

  // The line goes to the host shell whole, as typed: the shell, not this
  // program, splits it.
  platform::SwapVectors();
  const platform::ExecResult result = platform::RunHostShell(command);
  platform::SwapVectors();
  const bool failed = result.dos_error != 0 || result.exit_kind != 0 || result.exit_code != 0;
  if (typed && !failed) {
    // The command's output stays on the terminal beside the pause; the
    // screen comes back after ENTER.
    platform::TextBackground(color::kBlack);
    platform::TextColor(color::kBlinkingWhite);
    platform::ConsoleWrite("---- Hit ENTER ---- ");
    platform::WriteOnHandedOverConsole("---- Hit ENTER ---- ", platform::TextAttr());
    platform::SetTextAttr(State.StartTextAttr);
    (void)platform::ReadLineEcho();  // only the ENTER matters
    platform::TakeBackConsole();
  } else {
    platform::TakeBackConsole();
    if (result.dos_error != 0) {
      platform::ConsoleWriteLn("\aCould not execute COMMAND.COM");
    } else if (failed) {
      platform::ConsoleWriteLn("\aError Executing Your Command ");
    }
  }
  platform::IoCheck(platform::ChangeDir(State.StartDir));
}

}  // namespace setup
