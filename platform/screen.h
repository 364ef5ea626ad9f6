// The text screen: 80 x 25 colour video memory, the one truth of what the
// console shows, and the console layer that writes into it the way the
// language run time's CRT unit does (cursor, text attribute, plain writes
// with CR, LF, BS and BEL, wrap and scroll, clear). The BIOS cursor shape is
// kept here too.
//
// The screen is drawn on the host terminal (renderer.h) at every console call
// below; writes straight into VideoMemory() appear at the next console call
// or FlushScreen(). KELVORN_SCREEN_DUMP names a file that receives a copy of
// video memory (4000 bytes) before every ClrScr and at exit.
//
// Everything here runs in the main program only.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kVideoBytes = kScreenColumns * kScreenRows * 2;

// Colour text video memory (segment B800h): kVideoBytes bytes, row by row,
// each cell a character (code page 437) followed by its attribute. Starts as
// blanks in light grey on black.
uint8_t* VideoMemory();

// Draws what changed on the terminal now.
void FlushScreen();

// Appends the current video memory to KELVORN_SCREEN_DUMP, then fills the
// screen with blanks in the current text attribute; cursor to (1, 1).
void ClrScr();

// Moves the cursor to column x, row y (1-based). Outside the screen: ignored.
void GotoXY(int x, int y);
int WhereX();
int WhereY();

// Text colour 0-15, plus 128 for blinking; the background is kept.
void TextColor(int color);
// Background colour 0-7; the text colour and blink are kept.
void TextBackground(int color);
// The attribute plain writes use (starts 07h, light grey on black).
uint8_t TextAttr();
void SetTextAttr(uint8_t attr);

// Writes text at the cursor in the text attribute. CR goes to column 1, LF
// one row down, BS one column left (not past column 1), BEL beeps; every
// other byte is a character. Past column 80 the cursor wraps to the next
// row; below row 25 the screen scrolls up one row and the new bottom row is
// blank in the text attribute.
void ConsoleWrite(std::string_view text);
// ConsoleWrite(text) and then CR LF.
void ConsoleWriteLn(std::string_view text = {});

// The CRT unit's choice between BIOS and direct video output. Both write the
// same video memory here; the setting is recorded only. Starts on.
void SetDirectVideo(bool on);
bool DirectVideo();

// The BIOS cursor shape (start and end scan line, INT 10h function 01h):
// 6/7 the normal underline, 0/7 a tall block, 14/0 hides the cursor. Starts
// at 6/7.
void SetCursorShape(int start, int end);
void GetCursorShape(int* start, int* end);

// The BIOS video mode (INT 10h function 0Fh): the host screen is always
// mode 3, 80 x 25 colour text; 7 would be the monochrome adapter.
int VideoMode();

// Writes text from column x, row y on, in attr, straight into video memory:
// every byte is a character, the text goes on at the start of the next row
// and stops at the end of the screen. The cursor does not move.
void WriteAt(int x, int y, std::string_view text, uint8_t attr);

// A copy of the whole of video memory, e.g. to put the screen back after a
// child program ran.
using VideoImage = std::array<uint8_t, kVideoBytes>;
VideoImage SaveVideo();
void RestoreVideo(const VideoImage& image);

// The characters of row y (80 bytes), and one cell's character or attribute.
// Out of the screen: "" and 0.
std::string RowText(int y);
uint8_t CellChar(int x, int y);
uint8_t CellAttr(int x, int y);

// Test hook: the screen as at start (blank, cursor (1, 1) at 6/7, attribute
// 07h), KELVORN_SCREEN_DUMP read again, no console to draw on.
void ResetScreenForTest();
// Test hook: what the machine's teardown does for the screen: the last frame
// to KELVORN_SCREEN_DUMP, the terminal put back.
void ScreenTeardownForTest();

}  // namespace platform
