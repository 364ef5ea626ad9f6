#include "setup/dos_shell.h"

#include <string>

#include "common/text.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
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
  const std::string command = common::CutText(platform::ReadLineEcho(), 79);

  // The command goes to the interpreter whole: "/C " and at most 79
  // characters stay well within a DOS command tail, and a cut command could
  // do something else than what was typed.
  bool typed = !command.empty();
  std::string parameters;
  if (typed) {
    parameters = "/C " + command;
  } else {
    platform::TextBackground(color::kBlack);
    platform::TextColor(color::kBlinkingWhite);
    platform::ConsoleWriteLn();
    platform::ConsoleWriteLn("Type \"Exit\" to return to Kelvorn v6.95 Setup");
  }

  platform::SwapVectors();
  const platform::ExecResult result = platform::Exec(platform::GetEnv("COMSPEC"), parameters);
  platform::SwapVectors();
  if (result.dos_error != 0) {
    platform::ConsoleWriteLn("\aCould not execute COMMAND.COM");
    typed = false;
  } else if (result.exit_kind != 0 || result.exit_code != 0) {
    platform::ConsoleWriteLn("\aError Executing Your Command ");
    typed = false;
  }
  if (typed) {
    platform::TextBackground(color::kBlack);
    platform::TextColor(color::kBlinkingWhite);
    platform::ConsoleWrite("---- Hit ENTER ---- ");
    platform::SetTextAttr(State.StartTextAttr);
    (void)platform::ReadLineEcho();  // only the ENTER matters
  }
  platform::IoCheck(platform::ChangeDir(State.StartDir));
}

}  // namespace setup
