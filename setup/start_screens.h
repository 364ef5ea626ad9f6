// The screens around kelvcfg's menus: the prompt for the BBS directory when
// STATUS.DAT cannot be found, the title screen and the closing screen.
#pragma once

namespace setup {

// Asks for the BBS directory until STATUS.DAT opens under it, then takes its
// values (as ReadStatusDat). Each answer becomes BbsPath (upper case, no
// trailing backslashes, at most 80 characters); "DOS" runs DosShell first.
// An empty answer or "QUIT" ends the program with exit code 0, saving
// nothing.
void AskBbsPath();

// Yellow on blue: the logo, "<Hit Enter>" at row 24; waits for ENTER.
void TitleScreen();

// Yellow on blue: the thanks at row 12, a pause of 2.5 seconds, the cursor
// left at column 1 of row 24.
void ThankYouScreen();

}  // namespace setup
