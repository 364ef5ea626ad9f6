// The terminal renderer: draws the text screen (screen.h) on a host terminal
// and owns that terminal while the program runs (raw mode, cursor, colours),
// putting it back as it found it at exit and around a child run unmuted.
//
// The drawing itself is a pure function of what the terminal shows and what
// video memory holds (RenderUpdate), so its bytes can be checked without a
// terminal. Everything else here is for the machine layer's own use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Code page 437 to Unicode: the full table, the graphic forms of 01h-1Fh and
// 7Fh included, as the PC shows them. 00h is shown as a blank.
char32_t Cp437ToUnicode(uint8_t ch);
// The code page 437 character of a Unicode character, or -1 when there is
// none. 00h is never returned (a blank gives 20h).
int UnicodeToCp437(char32_t ch);
// Appends ch to out in UTF-8.
void AppendUtf8(std::string& out, char32_t ch);

// The SGR sequence for a PC text attribute: reset, foreground (colours 8-15
// as the bright colours 90-97), background (40-47) and blink for bit 7.
std::string SgrForAttribute(uint8_t attr);

// How the terminal cursor shows a BIOS cursor shape (start and end scan
// line): hidden when start > end or start has bit 5 set (14/0, 20h/0); a
// block when it covers at least half of the 8-line cell (0/7, 2/7, 2/12);
// an underline otherwise (6/7, 11/12).
enum class CursorLook { kHidden, kUnderline, kBlock };
CursorLook CursorLookOf(int start, int end);

// What the renderer draws from: a text screen of columns x rows cells of
// (character, attribute), row by row, and the BIOS cursor.
struct ScreenSnapshot {
  int columns = 80;
  int rows = 25;
  const uint8_t* cells = nullptr;  // columns * rows * 2 bytes
  int cursor_x = 1;                // 1-based column
  int cursor_y = 1;                // 1-based row
  int cursor_start = 6;
  int cursor_end = 7;
};

// What the terminal shows, as far as the renderer knows. A default value is
// a terminal in an unknown state: the next update redraws everything.
struct TerminalModel {
  std::vector<uint8_t> cells;  // empty: unknown
  int attr = -1;               // attribute whose SGR is in force; -1 unknown
  int x = 0, y = 0;            // terminal cursor (1-based); 0 unknown
  int look = -1;               // CursorLook shown; -1 unknown
};

// The bytes that bring the terminal from `terminal` to `screen`, and updates
// `terminal` to match. Only changed cells are drawn; an unknown terminal is
// cleared and drawn in full. The cursor ends at the BIOS cursor, in its
// shape: DECSCUSR blinking block (1) or blinking underline (3), ?25h / ?25l.
// Returns "" when nothing changed.
std::string RenderUpdate(TerminalModel& terminal, const ScreenSnapshot& screen);

// The bytes that leave a terminal as a shell expects it: colours reset, the
// terminal's own cursor shape, cursor shown, at column x of row y.
std::string TerminalRestoreSequence(int x, int y);

// --- The console terminal; for the machine layer's own use. ---

// Opens the console once, per KELVORN_CONSOLE: a terminal device path, a
// FIFO, or "none"; unset, the controlling terminal when standard output is a
// terminal, else none. A FIFO is opened without waiting for a reader and
// only receives the drawing: with nobody reading there is no console for the
// run, and a reader that stops reading loses it rather than stall the run.
// Any other setting (a path that is missing, a plain file, a directory) is a
// host diagnostic, and the run has no console; no file is ever made. A
// terminal console is put in raw mode at once (no echo, no signals from the
// keyboard) and registered for the hand-over around unmuted children.
void OpenConsole();

// What is wrong with value as KELVORN_CONSOLE, in words ("is not a terminal
// or a FIFO"); "" for "none", a terminal device or a FIFO.
std::string ConsoleSettingProblem(const std::string& value);
// True while there is a console to draw on (and it is not handed over).
bool ConsoleActive();
// Draws the screen on the console; nothing without one.
void DrawOnConsole(const ScreenSnapshot& screen);
// Puts the terminal back (restore sequence at the BIOS cursor, the saved
// terminal settings) and closes the console. Safe to call more than once.
void CloseConsole(int cursor_x, int cursor_y);
// Rings the console's bell; nothing without a console.
void RingConsoleBell();

// The hand-over for a child that must leave its output on the terminal
// (the setup utility's DOS shell): HandOverConsole gives the terminal its
// own modes back and stops drawing; WriteOnHandedOverConsole writes text
// (code page 437, shown as UTF-8) at the terminal's cursor in attribute attr
// while it is handed over; TakeBackConsole makes it raw again and draws the
// screen in full. Each does nothing without a terminal console.
void HandOverConsole();
void WriteOnHandedOverConsole(std::string_view text, uint8_t attr);
void TakeBackConsole();

// From here on SIGTERM, SIGHUP, SIGINT and SIGQUIT put the console terminal
// back (its saved modes, colours, cursor shape, the cursor shown) before
// they end the program as they would have. For a full-screen program that
// owns the terminal for its whole run; nothing without a terminal console.
void RestoreConsoleOnSignals();

// The terminal's size, 80 x 25 unless it says otherwise.
struct ConsoleSize {
  int columns = 80;
  int rows = 25;
};
// From here on a resize of the console terminal redraws the screen in full
// at the next drawing; while the terminal is smaller than 80 x 25 it shows
// only a line saying so, and WaitForRoomyConsole waits.
void RedrawConsoleOnResize();
// Returns at once when the console is at least 80 x 25 (or there is no
// terminal console); else waits until it is.
void WaitForRoomyConsole();

// The keyboard's input: standard input when it is no terminal (keys typed
// into a pipe or file); otherwise the console when that is a terminal, else
// standard input. *utf8 says whether the bytes come from a terminal (UTF-8).
int KeyboardInputFd(bool* utf8);
// Puts the keyboard's input in raw mode when it is a terminal and not the
// console (which is raw already). Restored with the console.
void EnsureKeyboardRaw();

// Test hook: draw on out_fd (not owned) instead of any console, or on no
// console with -1. Forgets what the terminal showed.
void SetConsoleForTest(int out_fd);
// Test hook: forgets the console and opens it anew per the environment.
void ReopenConsoleForTest();

}  // namespace platform
