#include "console/remote.h"

#include <string>

#include "console/serial_port.h"
#include "console/status_screen.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "services/run_state.h"

namespace console {

namespace {

using services::State;

// The select-graphic-rendition sequences of AnsiColours, in table order.
constexpr std::string_view kAnsiSequences[19] = {
    "\x1b[30m", "\x1b[31m", "\x1b[32m", "\x1b[33m", "\x1b[34m", "\x1b[35m", "\x1b[36m",
    "\x1b[37m", "\x1b[40m", "\x1b[41m", "\x1b[42m", "\x1b[43m", "\x1b[44m", "\x1b[45m",
    "\x1b[46m", "\x1b[47m", "\x1b[4m",  "\x1b[5m",  "\x1b[8m",
};

void SendPaced(std::string_view text, std::string_view line_end) {
  if (!CarrierPresent()) return;
  text = text.substr(0, 255);
  SendString(text);
  SendString(line_end);
  if (text.size() >= 3) platform::Delay(150);
}

}  // namespace

void SendLine(std::string_view text) { SendPaced(text, "\r\n"); }
void SendText(std::string_view text) { SendPaced(text, ""); }

bool AnsiProbe() {
  SendString("\x1b[6n");
  SendString("\r");
  platform::Delay(1000);
  uint8_t last = 0;
  while (!ReceiveEmpty()) last = ReadChar();
  return last == 'R';
}

void DetectAnsi() {
  if (AnsiProbe()) {
    for (int i = 0; i < 19; ++i) State.AnsiColours[i] = std::string(kAnsiSequences[i]);
    RefreshStatus();
    MessageLineLn("Remote Ansi Detected");
    SendString(State.AnsiColours[kAnsiRed] + "Remote Ansi Detected");
    platform::Delay(1000);
  } else {
    RefreshStatus();
    MessageLineLn("Remote does not support ANSI");
    SendString("No Ansi Detected");
    platform::Delay(1000);
    for (std::string& colour : State.AnsiColours) colour.clear();
  }
}

}  // namespace console
