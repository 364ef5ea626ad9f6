// Small pieces the screening steps share: the caller's colour texts by name,
// the console beep, a directory path without its trailing backslash, and the
// current directory remembered and put back.
#pragma once

#include <string>
#include <string_view>

#include "common/text.h"
#include "console/remote.h"
#include "platform/drives.h"
#include "services/run_state.h"

namespace screening {

// Entries of AnsiColours; each is empty for a caller without ANSI.
using console::kAnsiBlue;
using console::kAnsiCyan;
using console::kAnsiRed;
using console::kAnsiWhite;
using console::kAnsiYellow;

inline const std::string& Ansi(int entry) { return services::State.AnsiColours.at(entry); }

// The console beep character count times.
inline std::string Beeps(int count) {
  return std::string(static_cast<std::size_t>(count), services::State.ConsoleBeeps);
}

using common::WithoutTrailingBackslash;

// The current directory, drive included, as a step remembers it.
inline std::string RememberDir() { return platform::CurrentDir(0); }
inline void ChangeBack(const std::string& remembered) {
  // Back where the step began, as far as it still exists.
  if (!remembered.empty()) (void)platform::ChangeDir(remembered);
}

}  // namespace screening
