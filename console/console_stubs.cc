// PLACEHOLDERS: the console, serial and remote routines the run calls, until
// their real forms are built. Each does the least that keeps a run going
// without a screen or a caller, and is deleted from this file when its real
// routine lands.
#include <cstring>

#include "console/remote.h"
#include "console/screen_images.h"
#include "console/serial_port.h"
#include "console/status_screen.h"
#include "platform/screen.h"
#include "run/run_state.h"

namespace console {

// The screen images.
const ScreenImage StatusScreen{};
const ScreenImage ConfigMissingScreen{};
const ScreenImage BadCommandLineScreen{};
void ShowScreen(const ScreenImage& image) {
  std::memcpy(platform::VideoMemory(), image.data(), image.size());
}

// The status screen.
void RefreshStatus() {
  if (run::State.ActivityRow > 18) run::State.ActivityRow = 4;
}
void MessageLine(std::string_view text) { platform::ConsoleWrite(text); }
void MessageLineLn(std::string_view text) { platform::ConsoleWriteLn(text); }
void StepLabel(std::string_view, StepState state) {
  if (state != StepState::Running) run::State.ActivityRow += 2;
}
void HideCursor() { platform::SetCursorShape(14, 0); }
void NormalCursor() { platform::SetCursorShape(6, 7); }
void SendBanner() {}

// The serial port: no UART answers, so no caller is ever on line.
void InstallSerialExitHandler() {}
int OpenPort(int16_t port) { return (port < 1 || port > 4) ? 1 : 0; }
void ClosePort() {}
bool CarrierPresent() { return false; }
void SendChar(uint8_t) {}
void SendString(std::string_view) {}
uint8_t ReadChar() { return 0; }
bool ReceiveEmpty() { return true; }
bool TransmitReady() { return true; }
void FlushReceive() {}
void FlushTransmit() {}
void DropDtr() {}

// Output to the caller.
void SendLine(std::string_view) {}
void SendText(std::string_view) {}
bool AnsiProbe() { return false; }
void DetectAnsi() {
  for (std::string& colour : run::State.AnsiColours) colour.clear();
}

}  // namespace console
