// The three fixed full screens of the run: the status screen and the notices
// of a missing configuration file and of a wrong command line. Each is 4000
// bytes of character and attribute pairs, row by row, code page 437.
#pragma once

#include <array>
#include <cstdint>

namespace console {

using ScreenImage = std::array<uint8_t, 4000>;

extern const ScreenImage StatusScreen;
extern const ScreenImage ConfigMissingScreen;
extern const ScreenImage BadCommandLineScreen;

// Copies image to the start of text video memory.
void ShowScreen(const ScreenImage& image);

}  // namespace console
