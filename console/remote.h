// Output to the caller, and the ANSI detection that decides whether the
// caller's texts carry colour (AnsiColours of the run state).
#pragma once

#include <string_view>

namespace console {

// Sends text and CR LF while carrier is present; nothing otherwise. Waits
// 150 ms after a text of 3 or more characters.
void SendLine(std::string_view text);
// The same without the line end.
void SendText(std::string_view text);

// Sends the ANSI cursor-position query and waits a second; true when the
// last byte received is "R".
bool AnsiProbe();

// Probes the caller once and fills AnsiColours, or leaves them all empty,
// telling the console and the caller which it found.
void DetectAnsi();

}  // namespace console
