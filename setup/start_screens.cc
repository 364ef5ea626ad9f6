/*
 * Draws kelvcfg's title page and its closing page, and asks for the BBS directory. The question is
 * the one screen here that changes State: it repeats until STATUS.DAT opens and its values have
 * been taken, or ends the program. The other two only write to the screen and wait.
 */
#include "setup/start_screens.h"

#include <string>

#include "common/text.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/data_file.h"
#include "setup/dos_shell.h"
#include "setup/screen_helpers.h"
#include "setup/setup_state.h"

namespace setup {

namespace {

// The name in block letters, '#' standing for a full block.
constexpr const char* kLogoLetters[] = {
    "#   # ##### #     #   #  ###  ####  #   #",
    "#  #  #     #     #   # #   # #   # ##  #",
    "###   ####  #     #   # #   # ####  # # #",
    "#  #  #     #      # #  #   # #  #  #  ##",
    "#   # ##### #####   #    ###  #   # #   #",
};

void WriteLogo() {
  const std::string indent(4, ' ');
  // The frame is as wide as the first row of letters plus a space on either side, 41 + 2 = 43. All
  // rows must have that length, or the right edge no longer lines up.
  const std::size_t inner = std::string(kLogoLetters[0]).size() + 2;
  platform::ConsoleWriteLn(indent + "\xC9" + std::string(inner, '\xCD') + "\xBB");
  for (const char* letters : kLogoLetters) {
    std::string row = letters;
    for (char& c : row) {
      if (c == '#') c = '\xDB';
    }
    platform::ConsoleWriteLn(indent + "\xBA " + row + " \xBA");
  }
  platform::ConsoleWriteLn(indent + "\xC8" + std::string(inner, '\xCD') + "\xBC" +
                           "      Version 6.95 Standard");
}

void EmptyLines(int count) {
  for (int i = 0; i < count; ++i) platform::ConsoleWriteLn();
}

}  // namespace

void AskBbsPath() {
  for (;;) {
    platform::ClrScr();
    // The hint on row 5 is written before the question on row 3, so that the cursor is left behind
    // the question for the answer.
    platform::GotoXY(1, 5);
    platform::ConsoleWrite("  <ENTER>=Abort, DOS=Shell - Example: C:\\BBS");
    platform::GotoXY(1, 3);
    platform::ConsoleWrite(" Please enter the \"Full Path\" to you BBS directory? : ");
    const std::string line = platform::ReadLineEcho();
    platform::GotoXY(1, 7);
    // OpenStatusDat is handed no path, so the answer goes into State before the file is tried.
    State.Config.BbsPath = common::CutText(StripTrailingBackslash(UpcaseText(line)), 80);
    // Only the capital forms are commands; "dos" or "quit" name directories.
    if (line == "DOS") DosShell();
    if (line.empty() || line == "QUIT") platform::Halt(0);
    platform::RecordFile status_dat;
    // If the file does not open, the loop clears the screen and asks again without a message.
    if (OpenStatusDat(status_dat) == platform::kOk) {
      TakeStatusDat(status_dat);
      return;
    }
  }
}

void TitleScreen() {
  platform::TextBackground(color::kBlue);
  platform::TextColor(color::kYellow);
  platform::ClrScr();
  // 7 empty rows, 7 of logo, 1 empty, 2 rules and 6 empty make 23, which puts the prompt on row
  // 24.
  EmptyLines(7);
  WriteLogo();
  EmptyLines(1);
  const std::string rule = "  " + std::string(75, '\xC4');
  platform::ConsoleWriteLn(rule);
  platform::ConsoleWriteLn(rule);
  EmptyLines(6);
  platform::ConsoleWrite("<Hit Enter>");
  (void)platform::ReadLineEcho();  // only the ENTER matters
}

void ThankYouScreen() {
  platform::TextBackground(color::kBlue);
  platform::TextColor(color::kYellow);
  platform::ClrScr();
  EmptyLines(11);
  platform::ConsoleWriteLn("                      Thank You for using Kelvorn v6.95");
  EmptyLines(6);
  platform::Delay(2500);
  // Leaves the cursor near the bottom, below the text, for whatever is written next.
  platform::GotoXY(1, 24);
}

}  // namespace setup
