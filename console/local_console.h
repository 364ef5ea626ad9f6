// The console calls under the console:: names some steps use: thin
// forwarders to the machine's screen layer (platform/screen.h), which new
// code calls directly.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/screen.h"

namespace console {

inline void ClrScr() { platform::ClrScr(); }
inline void GotoXY(int x, int y) { platform::GotoXY(x, y); }
inline void ConsoleWrite(std::string_view text) { platform::ConsoleWrite(text); }
inline void ConsoleWriteLn(std::string_view text) { platform::ConsoleWriteLn(text); }
inline void SetDirectVideo(bool on) { platform::SetDirectVideo(on); }
inline void TextColor(int colour) { platform::TextColor(colour); }
inline uint8_t TextAttr() { return platform::TextAttr(); }
inline void SetTextAttr(uint8_t attr) { platform::SetTextAttr(attr); }

}  // namespace console
