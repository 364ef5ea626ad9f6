// PLACEHOLDERS: the console, serial and remote routines the run calls, until
// their real forms are built. Each does the least that keeps a run going
// without a screen or a caller, and is deleted from this file when its real
// routine lands.
#include "console/local_console.h"
#include "console/remote.h"
#include "console/screen_images.h"
#include "console/serial_port.h"
#include "console/status_screen.h"
#include "run/run_state.h"

namespace console {

// The local console (the machine's screen layer).
namespace {
uint8_t text_attr = 0x07;
}  // namespace
void ClrScr() {}
void GotoXY(int, int) {}
void ConsoleWrite(std::string_view) {}
void ConsoleWriteLn(std::string_view) {}
void SetDirectVideo(bool) {}
void TextColor(int colour) { text_attr = static_cast<uint8_t>((text_attr & 0x70) | colour); }
uint8_t TextAttr() { return text_attr; }
void SetTextAttr(uint8_t attr) { text_attr = attr; }

// The screen images.
const ScreenImage StatusScreen{};
const ScreenImage ConfigMissingScreen{};
const ScreenImage BadCommandLineScreen{};
void ShowScreen(const ScreenImage&) {}

// The status screen.
void RefreshStatus() {
  if (run::State.ActivityRow > 18) run::State.ActivityRow = 4;
}
void MessageLine(std::string_view text) { ConsoleWrite(text); }
void MessageLineLn(std::string_view text) { ConsoleWriteLn(text); }
void StepLabel(std::string_view, StepState state) {
  if (state != StepState::Running) run::State.ActivityRow += 2;
}
void HideCursor() {}
void NormalCursor() {}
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
