// Output to the caller, and the ANSI detection that decides whether the
// caller's texts carry colour (AnsiColours of the run state).
#pragma once

#include <string_view>

namespace console {

// The entries of AnsiColours, in table order.
inline constexpr int kAnsiBlack = 0, kAnsiRed = 1, kAnsiGreen = 2, kAnsiYellow = 3, kAnsiBlue = 4,
                     kAnsiMagenta = 5, kAnsiCyan = 6, kAnsiWhite = 7;
inline constexpr int kAnsiBlackBackground = 8;  // to 15, in the same colour order
inline constexpr int kAnsiUnderline = 16, kAnsiBlink = 17, kAnsiHidden = 18;

// Sends text (its first 255 characters) and CR LF while carrier is present;
// nothing otherwise. Waits 150 ms after a text of 3 or more characters, to
// pace the caller's output.
void SendLine(std::string_view text);
// The same without the line end.
void SendText(std::string_view text);

// Sends the ANSI cursor-position query and a CR, waits a second, and reads
// what came; true when the last byte received is "R".
bool AnsiProbe();

// Probes the caller once and fills AnsiColours with the colour sequences, or
// leaves them all empty, telling the console and the caller which it found.
void DetectAnsi();

}  // namespace console
