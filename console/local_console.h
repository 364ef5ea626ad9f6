// The local console calls of the run (clear, cursor, plain writes, colours,
// direct video), under the names of the machine's screen layer. They stand in
// for that layer until it is there; see console_stubs.cc.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

void ClrScr();
// 1-based column x and row y.
void GotoXY(int x, int y);
// Plain writes at the cursor; the Ln form ends the line.
void ConsoleWrite(std::string_view text);
void ConsoleWriteLn(std::string_view text);
// On: writes go straight into video memory; off: through the video BIOS.
void SetDirectVideo(bool on);
// The foreground colour (0 to 15, 128 added for blinking) of later writes.
void TextColor(int colour);
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

}  // namespace console
