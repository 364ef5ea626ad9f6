#include "setup/kelvcfg.h"

#include "platform/drives.h"
#include "platform/process.h"
#include "platform/renderer.h"
#include "platform/screen.h"
#include "setup/caller_texts.h"
#include "setup/data_file.h"
#include "setup/list_editors.h"
#include "setup/menus.h"
#include "setup/question_screens.h"
#include "setup/setup_state.h"
#include "setup/start_screens.h"

namespace setup {

void RunSetup() {
  // The terminal is the SysOp's again however the program ends, and a
  // resized one is drawn anew.
  platform::RestoreConsoleOnSignals();
  platform::RedrawConsoleOnResize();
  State.StartDir = platform::CurrentDir();
  State.InputColor = 5;
  State.StartTextAttr = platform::TextAttr();
  OpenDataFile();
  // A new board gets the texts callers are sent; a board with its own
  // keeps them.
  if (State.FirstRun) CopyCallerTexts();
  if (State.FirstRun) {
    FirstRunQuestionnaire();
  } else {
    LoadSettings();
  }
  TitleScreen();
  MainMenu();
  CloseDataFile();
  EditComntDirList();
  ThankYouScreen();
  platform::Halt(0);
}

}  // namespace setup
