#include "console/status_screen.h"

#include <string>
#include <vector>

#include "common/text.h"
#include "console/remote.h"
#include "console/serial_port.h"
#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/screen.h"
#include "services/display.h"
#include "services/file_access.h"
#include "services/run_state.h"

namespace console {

namespace {

using services::State;

constexpr int kBlack = 0, kBlue = 1, kCyan = 3, kRed = 4, kLightGrey = 7, kWhite = 15;
constexpr int kBlink = 128;
constexpr int kYellow = 14;

constexpr int kFirstLabelRow = 4;
constexpr int kLastLabelRow = 18;
constexpr int kMessageColumn = 4, kMessageRow = 22;

// Set the first time a refresh finds the caller's carrier gone.
bool carrier_lost = false;

// Where a test collects the messages the refreshes clear; none in a run.
std::vector<std::string>* message_record = nullptr;

void WriteAt(int x, int y, std::string_view text) {
  platform::GotoXY(x, y);
  platform::ConsoleWrite(text);
}

void Colours(int text, int background) {
  platform::TextColor(text);
  platform::TextBackground(background);
}

std::string RightAligned(int64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The caller's line has gone: the buffers are dropped and the modem is told
// to stay off hook with its speaker off, so no new caller rings in while the
// run finishes.
void CarrierLostReaction() {
  if (carrier_lost) return;
  carrier_lost = true;
  FlushTransmit();
  FlushReceive();
  platform::Delay(1000);
  SendChar('\r');
  platform::Delay(500);
  SendString("ATM0H1\r");
  platform::Delay(500);
}

void ModeField() {
  Colours(kWhite, kCyan);
  WriteAt(59, 14, std::string(20, ' '));
  platform::GotoXY(59, 14);
  if (State.TransferSpeed == "0") {
    platform::TextColor(kBlue);
    platform::ConsoleWrite("[>Local Mode<]");
  } else if (CarrierPresent()) {
    platform::TextColor(kWhite);
    platform::ConsoleWrite("[>COM" + std::to_string(State.PortNumber) + "<]");
  } else {
    platform::TextColor(kRed | kBlink);
    platform::ConsoleWrite("[>Carrier Lost<]");
    CarrierLostReaction();
  }
}

void FactFields() {
  Colours(kWhite, kCyan);
  WriteAt(48, 11,
          State.UploadName + " " +
              RightAligned(services::FileSizeOf(State.UploadPath + State.UploadName), 7) + " Bytes");
  WriteAt(49, 8, State.BbsName);
  WriteAt(52, 10, State.UploadPath);
  WriteAt(50, 14, State.TransferSpeed);
  WriteAt(50, 12, State.UploaderHandle);
  WriteAt(52, 13, std::to_string(State.UploaderSl) + "/" + std::to_string(State.UploaderDsl));
  WriteAt(46, 16, State.MultitaskerText);
}

// The free space of the upload's drive. Changing into the upload directory
// selects its drive; when that cannot be done the drive its path names is
// asked instead, so a missing directory never ends the run here.
void FreeSpaceField() {
  const std::string dir = common::WithoutTrailingBackslash(State.UploadPath);
  const std::string remembered = platform::CurrentDir();
  int64_t free_bytes = 0;
  if (platform::ChangeDir(dir) == 0) {
    free_bytes = platform::DiskFree(0);
    (void)platform::ChangeDir(remembered);  // back where the step began, as far as it still exists
  } else {
    const std::string upper = common::UpcaseText(dir);
    const bool names_drive = upper.size() >= 2 && upper[1] == ':' && upper[0] >= 'A' && upper[0] <= 'Z';
    free_bytes = platform::DiskFree(names_drive ? upper[0] - 'A' + 1 : 0);
  }
  Colours(kWhite, kCyan);
  WriteAt(52, 15, std::string(26, ' '));
  WriteAt(52, 15, std::to_string(free_bytes) + " Bytes!");
}

void ClearMessageLine() {
  if (message_record != nullptr) {
    std::string text = platform::RowText(kMessageRow).substr(kMessageColumn - 1, 75);
    text.erase(text.find_last_not_of(' ') + 1);
    if (!text.empty()) message_record->push_back(text);
  }
  Colours(kWhite, kBlack);
  WriteAt(kMessageColumn, kMessageRow, std::string(75, ' '));
  platform::GotoXY(kMessageColumn, kMessageRow);
}

}  // namespace

void RefreshStatus() {
  if (State.ActivityRow > kLastLabelRow) State.ActivityRow = kFirstLabelRow;
  ModeField();
  FactFields();
  FreeSpaceField();
  ClearMessageLine();
}

void MessageLine(std::string_view text) { platform::ConsoleWrite(text); }
void MessageLineLn(std::string_view text) { platform::ConsoleWriteLn(text); }

void StepLabel(std::string_view label, StepState state) {
  // Past the last row the list starts again at the top, so a label is never
  // drawn over the frame below the list.
  if (State.ActivityRow > kLastLabelRow) State.ActivityRow = kFirstLabelRow;
  int colour = kYellow | kBlink;
  if (state == StepState::Done) colour = kLightGrey;
  if (state == StepState::Failed) colour = kRed;
  platform::WriteAt(kMessageColumn, State.ActivityRow, label.substr(0, 25),
                    static_cast<uint8_t>((kBlue << 4) | colour));
  if (state != StepState::Running) State.ActivityRow += 2;
}

void HideCursor() { platform::SetCursorShape(14, 0); }
void NormalCursor() { platform::SetCursorShape(6, 7); }

void SendBanner() {
  const std::string frame(70, '\xCD');
  const std::string shade12(12, '\xB0'), shade10(10, '\xB0');
  for (int i = 0; i < 4; ++i) SendLine("");
  SendLine(State.AnsiColours[kAnsiWhite]);
  SendLine("     \xC9" + frame + "\xBB");
  SendLine("     \xBA " + shade12 + "    Kelvorn Version 6.95 Standard 08/29/92    " + shade10 +
           " \xBA");
  SendLine("     \xBA " + shade12 + std::string(46, '-') + shade10 + " \xBA");
  SendLine("     \xC8" + frame + "\xBC");
  SendLine(State.AnsiColours[kAnsiCyan] +
           "               - Now \"Multi-Tasker\" and \"Multi-Node\" Compatible -");
  SendLine("");
}

void ResetStatusScreenForTest() {
  carrier_lost = false;
  message_record = nullptr;
}

void RecordMessagesForTest(std::vector<std::string>* record) { message_record = record; }

void InstallMessageDisplay() {
  services::SetMessageDisplay([](std::string_view text) {
    RefreshStatus();
    MessageLine(text);
  });
}

}  // namespace console
