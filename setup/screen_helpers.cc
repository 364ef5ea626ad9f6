/*
 * Draws the title box, 50 columns wide, through the platform's console calls and offers small text
 * helpers that return new strings.
 */
#include "setup/screen_helpers.h"

#include "platform/screen.h"

namespace setup {

void ScreenHeader() {
  platform::ClrScr();
  const std::string indent(12, ' ');
  const std::string rule(48, '\xC4');
  platform::TextColor(color::kLightBlue);
  platform::ConsoleWriteLn(indent + "\xDA" + rule + "\xBF");
  platform::ConsoleWrite(indent + "\xB3");
  // The middle row must fill the same 48 columns as rule: 5 for the left arrows, 38 for the name
  // with its spaces, 4 for the right arrows and 1 before the border.
  platform::TextColor(color::kYellow);
  platform::ConsoleWrite(" [[>>");
  platform::TextColor(color::kMagenta);
  platform::ConsoleWrite(" Kelvorn Version 6.95 Setup Utility!  ");
  platform::TextColor(color::kYellow);
  platform::ConsoleWrite("<<]]");
  platform::TextColor(color::kLightBlue);
  platform::ConsoleWriteLn(" \xB3");
  platform::ConsoleWriteLn(indent + "\xC0" + rule + "\xD9");
  platform::ConsoleWriteLn();
  platform::TextColor(color::kWhite);
}

std::string StripTrailingBackslash(std::string_view text) {
  while (!text.empty() && text.back() == '\\') text.remove_suffix(1);
  return std::string(text);
}

std::string IntText(int64_t value) { return std::to_string(value); }

}  // namespace setup
