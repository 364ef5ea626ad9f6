// How the services below the console reach the status screen's message line
// without depending on the console: the console installs its message line at
// start-up (console::InstallMessageDisplay). Until then, and in tests of the
// services alone, messages are shown nowhere.
#pragma once

#include <string_view>

namespace services {

using MessageDisplay = void (*)(std::string_view text);

// Makes display the target of ShowMessage; nullptr shows nothing.
void SetMessageDisplay(MessageDisplay display);

// Shows text on the message line, with the live fields refreshed first.
void ShowMessage(std::string_view text);

}  // namespace services
