// kelvcfg's two menus: the main menu of paths and names and the options menu
// of features. Each lists the current settings, one line per entry, and
// opens an entry's screen on its key (letters in either case); a key without
// an entry only draws the menu again. ENTER switches between the two; Esc in
// the main menu saves the settings and leaves.
#pragma once

#include <string>
#include <vector>

namespace setup {

// Draws the menus from State, clearing the screen first.
void DrawMainMenu();
void DrawOptionsMenu();

// Until Esc: draws the main menu and runs the entry of the key read. Esc
// saves the settings (also when nothing changed) and returns.
void MainMenu();

// Until ENTER: draws the options menu and runs the entry of the key read.
void OptionsMenu();

}  // namespace setup
