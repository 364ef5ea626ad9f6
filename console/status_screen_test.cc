#include "console/status_screen.h"

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>

#include "console/remote.h"
#include "console/screen_images.h"
#include "console/serial_port.h"
#include "platform/drives.h"
#include "platform/screen.h"
#include "platform/serial_hw.h"
#include "tests/run_test_fixture.h"
#include "tests/caller_line.h"
#include "tests/caller_texts.h"

namespace console {
namespace {

using kelvorn_test::CallerLine;
using kelvorn_test::WaitUntil;
using services::State;

// Characters of row y from column x on.
std::string ScreenText(int x, int y, std::size_t length) {
  return platform::RowText(y).substr(x - 1, length);
}

// The free space field holds a number of bytes close to what drive C: has
// free now (other tests write beside this one) and " Bytes!".
void ExpectFreeSpaceOfDriveC() {
  std::smatch m;
  const std::string field = ScreenText(52, 15, 26);
  ASSERT_TRUE(std::regex_match(field, m, std::regex("([0-9]+) Bytes! *"))) << field;
  const double shown = std::stod(m[1]);
  const double now = static_cast<double>(platform::DiskFree(3));
  EXPECT_NEAR(shown, now, now * 0.05 + 1e6);
}

// Every cell of (x, y) .. (x + length - 1, y) has attr.
void ExpectAttr(int x, int y, std::size_t length, uint8_t attr) {
  for (std::size_t i = 0; i < length; ++i) {
    EXPECT_EQ(platform::CellAttr(x + static_cast<int>(i), y), attr) << "column " << x + i << ", row " << y;
  }
}

class StatusScreenTest : public services::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    platform::ResetScreenForTest();
    platform::ResetSerialHardwareForTest();
    ResetStatusScreenForTest();
    bbs.Write("BBS/DL/FOO.ZIP", std::string(1234, 'z'));
    State.BbsName = "Kelvorn Test BBS";
    State.UploaderHandle = "JOHN";
    State.UploaderSl = 10;
    State.UploaderDsl = 200;
    State.MultitaskerText = " None Detected";
    ShowScreen(StatusScreen);
  }
  void TearDown() override {
    ClosePort();
    platform::ResetSerialHardwareForTest();
    RunTest::TearDown();
  }

  // A caller on port 2, the driver open.
  CallerLine& CallerOnPort2() {
    caller_ = std::make_unique<CallerLine>();
    EXPECT_TRUE(platform::WireSerialPortForTest(2, caller_->TakeLine()));
    EXPECT_EQ(OpenPort(2), 0);
    State.PortNumber = 2;
    return *caller_;
  }

  std::unique_ptr<CallerLine> caller_;
};

TEST_F(StatusScreenTest, ALocalRunShowsItsValues) {
  RefreshStatus();
  EXPECT_EQ(ScreenText(59, 14, 20), "[>Local Mode<]      ");
  ExpectAttr(59, 14, 14, 0x31);
  EXPECT_EQ(ScreenText(48, 11, 21), "FOO.ZIP    1234 Bytes");
  ExpectAttr(48, 11, 21, 0x3F);
  EXPECT_EQ(ScreenText(49, 8, 16), "Kelvorn Test BBS");
  EXPECT_EQ(ScreenText(52, 10, 10), "C:\\BBS\\DL\\");
  EXPECT_EQ(ScreenText(50, 14, 2), "0 ");
  EXPECT_EQ(ScreenText(50, 12, 4), "JOHN");
  EXPECT_EQ(ScreenText(52, 13, 6), "10/200");
  EXPECT_EQ(ScreenText(46, 16, 14), " None Detected");
  ExpectAttr(46, 16, 14, 0x3F);

  ExpectFreeSpaceOfDriveC();
  ExpectAttr(52, 15, 26, 0x3F);
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");

  // The message line: blank, the cursor at its start in white on black.
  EXPECT_EQ(ScreenText(4, 22, 75), std::string(75, ' '));
  ExpectAttr(4, 22, 75, 0x0F);
  EXPECT_EQ(platform::WhereX(), 4);
  EXPECT_EQ(platform::WhereY(), 22);
  EXPECT_EQ(platform::TextAttr(), 0x0F);
  MessageLine("Checking");
  EXPECT_EQ(ScreenText(4, 22, 8), "Checking");
}

TEST_F(StatusScreenTest, ARunWithACallerShowsItsPort) {
  CallerOnPort2();
  State.TransferSpeed = "14400";
  RefreshStatus();
  EXPECT_EQ(ScreenText(50, 14, 29), "14400    [>COM2<]            ");
  ExpectAttr(59, 14, 8, 0x3F);
}

TEST_F(StatusScreenTest, OnlyTheModeFreeSpaceAndMessageFieldsAreBlankedFirst) {
  platform::WriteAt(59, 14, std::string(20, '#'), 0x3F);
  platform::WriteAt(52, 15, std::string(26, '#'), 0x3F);
  platform::WriteAt(3, 22, std::string(76, '#'), 0x0F);
  platform::WriteAt(48, 11, std::string(30, '#'), 0x3F);
  RefreshStatus();
  EXPECT_EQ(ScreenText(59, 14, 20), "[>Local Mode<]      ");
  EXPECT_EQ(ScreenText(52, 15, 26).find('#'), std::string::npos);
  EXPECT_EQ(ScreenText(3, 22, 76), "#" + std::string(75, ' '));
  EXPECT_EQ(ScreenText(48, 11, 30), "FOO.ZIP    1234 Bytes#########");
}

TEST_F(StatusScreenTest, FileSizesAreRightAlignedAndAMissingFileShowsZero) {
  struct Case {
    std::string name;
    std::string content;
    std::string shown;
  } cases[] = {
      {"A.ZIP", "", "A.ZIP       0 Bytes"},
      {"B.ZIP", std::string(1234567, 'b'), "B.ZIP 1234567 Bytes"},
      {"C.ZIP", std::string(12345678, 'c'), "C.ZIP 12345678 Bytes"},
      {"NONE.ZIP", "-", "NONE.ZIP       0 Bytes"},
  };
  for (const Case& c : cases) {
    if (c.content != "-") bbs.Write("BBS/DL/" + c.name, c.content);
    State.UploadName = c.name;
    RefreshStatus();
    EXPECT_EQ(ScreenText(48, 11, c.shown.size()), c.shown);
  }
}

TEST_F(StatusScreenTest, AnUploadDirectoryThatIsGoneDoesNotEndTheRun) {
  State.UploadPath = "C:\\GONE\\";
  RefreshStatus();
  ExpectFreeSpaceOfDriveC();
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
  EXPECT_EQ(platform::WhereY(), 22);
}

// A caller that sent "xyz" and hung up: bytes wait in the receive ring and
// the carrier is gone.
void HangUpAfterSending(CallerLine& caller) {
  caller.Send("xyz");
  caller.ShutdownSending();
  ASSERT_TRUE(WaitUntil([] { return !CarrierPresent(); }));
  ASSERT_TRUE(WaitUntil([] { return !ReceiveEmpty(); }));
}

TEST_F(StatusScreenTest, CarrierLostIsShownAndTheBuffersAreDropped) {
  HangUpAfterSending(CallerOnPort2());
  State.TransferSpeed = "14400";
  RefreshStatus();
  EXPECT_EQ(ScreenText(59, 14, 20), "[>Carrier Lost<]    ");
  ExpectAttr(59, 14, 16, 0xB4);
  EXPECT_TRUE(ReceiveEmpty());
  EXPECT_EQ(platform::WhereX(), 4);
  EXPECT_EQ(platform::WhereY(), 22);
}

TEST_F(StatusScreenTest, ALocalLogonNeverReactsToAMissingCarrier) {
  HangUpAfterSending(CallerOnPort2());
  State.TransferSpeed = "0";
  RefreshStatus();
  EXPECT_EQ(ScreenText(59, 14, 14), "[>Local Mode<]");
  EXPECT_FALSE(ReceiveEmpty()) << "the receive ring was not flushed";
}

// Fills the program's end of the line until the modem reports CTS off.
void FillLine(int fd) {
  int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const std::string block(256, '.');
  while (send(fd, block.data(), block.size(), MSG_DONTWAIT) > 0) {
  }
}

TEST_F(StatusScreenTest, TheCarrierLostReactionHappensOncePerRun) {
  // A line the modem takes nothing more from: the driver gives it up, while
  // the caller can still send.
  caller_ = std::make_unique<CallerLine>();
  const int fill = caller_->DupLine();
  ASSERT_TRUE(platform::WireSerialPortForTest(2, caller_->TakeLine()));
  ASSERT_EQ(OpenPort(2), 0);
  FillLine(fill);
  ASSERT_TRUE(WaitUntil([] { return !(platform::PortIn(0x2FE) & 0x10); }));
  SetTransmitWaitLimitForTest(50);
  SendString(std::string(17, 'q'));
  SetTransmitWaitLimitForTest(platform::kSerialStallLimitMs);
  ASSERT_FALSE(CarrierPresent());
  State.TransferSpeed = "14400";

  caller_->Send("abc");
  ASSERT_TRUE(WaitUntil([] { return !ReceiveEmpty(); }));
  RefreshStatus();
  EXPECT_EQ(ScreenText(59, 14, 16), "[>Carrier Lost<]");
  EXPECT_TRUE(ReceiveEmpty());

  caller_->Send("def");
  ASSERT_TRUE(WaitUntil([] { return !ReceiveEmpty(); }));
  RefreshStatus();
  EXPECT_EQ(ScreenText(59, 14, 16), "[>Carrier Lost<]");
  ExpectAttr(59, 14, 16, 0xB4);
  EXPECT_FALSE(ReceiveEmpty()) << "a later refresh flushed again";
  close(fill);
}

TEST_F(StatusScreenTest, StepLabelColoursAndRows) {
  const uint8_t before_attr = platform::TextAttr();
  platform::GotoXY(10, 22);
  StepLabel("Checking CRC in Upload!", StepState::Running);
  EXPECT_EQ(ScreenText(4, 4, 23), "Checking CRC in Upload!");
  ExpectAttr(4, 4, 23, 0x9E);
  EXPECT_EQ(State.ActivityRow, 4);
  EXPECT_EQ(platform::WhereX(), 10) << "the cursor stays in the message line";
  EXPECT_EQ(platform::WhereY(), 22);
  EXPECT_EQ(platform::TextAttr(), before_attr);

  StepLabel("Checking CRC in Upload!", StepState::Done);
  ExpectAttr(4, 4, 23, 0x17);
  EXPECT_EQ(State.ActivityRow, 6);

  StepLabel("Scanning for known VIRI!", StepState::Running);
  StepLabel("Scanning for known VIRI!", StepState::Failed);
  EXPECT_EQ(ScreenText(4, 6, 24), "Scanning for known VIRI!");
  ExpectAttr(4, 6, 24, 0x14);
  EXPECT_EQ(State.ActivityRow, 8);

  // A label longer than 25 characters stops short of the frame.
  StepLabel(std::string(30, 'L'), StepState::Running);
  EXPECT_EQ(ScreenText(4, 8, 26), std::string(25, 'L') + "\xBA");
}

TEST_F(StatusScreenTest, TheNinthLabelIsDrawnOverTheFirstAndLeavesItsTail) {
  const std::string first = " Converting File Formats ";
  const std::string ninth = "Adding Archive Comments";
  const platform::VideoImage before = platform::SaveVideo();
  for (int step = 0; step < 8; ++step) {
    StepLabel(step == 0 ? first : " Nested File Searching   ", StepState::Running);
    StepLabel(step == 0 ? first : " Nested File Searching   ", StepState::Done);
  }
  EXPECT_EQ(State.ActivityRow, 20);
  StepLabel(ninth, StepState::Running);
  EXPECT_EQ(State.ActivityRow, 4);
  EXPECT_EQ(ScreenText(4, 4, 25), ninth + first.substr(ninth.size()));
  ExpectAttr(4, 4, 23, 0x9E);
  ExpectAttr(27, 4, 2, 0x17);
  // Nothing was drawn below the list.
  for (int y = 19; y <= 25; ++y) {
    const std::size_t row = (y - 1) * 160;
    EXPECT_TRUE(std::equal(before.begin() + row, before.begin() + row + 160,
                           platform::VideoMemory() + row))
        << "row " << y;
  }
  StepLabel(ninth, StepState::Done);
  EXPECT_EQ(State.ActivityRow, 6);

  // RefreshStatus starts the list again too.
  State.ActivityRow = 20;
  RefreshStatus();
  EXPECT_EQ(State.ActivityRow, 4);
}

TEST_F(StatusScreenTest, TheBannerReachesTheCallerByteForByte) {
  CallerLine& caller = CallerOnPort2();
  caller.StartReading();
  SendBanner();
  State.AnsiColours[kAnsiWhite] = "\x1b[37m";
  State.AnsiColours[kAnsiCyan] = "\x1b[36m";
  SendBanner();
  const std::string expected =
      kelvorn_test::BannerBytes("", "") + kelvorn_test::BannerBytes("\x1b[37m", "\x1b[36m");
  ASSERT_TRUE(caller.WaitForReceived(expected.size()));
  EXPECT_EQ(caller.Received(), expected);
}

TEST_F(StatusScreenTest, CursorShapes) {
  HideCursor();
  int start = 0, end = 0;
  platform::GetCursorShape(&start, &end);
  EXPECT_EQ(start, 14);
  EXPECT_EQ(end, 0);
  NormalCursor();
  platform::GetCursorShape(&start, &end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);
}

}  // namespace
}  // namespace console
