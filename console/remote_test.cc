#include "console/remote.h"

#include <stdlib.h>

#include <memory>
#include <string>

#include "console/screen_images.h"
#include "console/serial_port.h"
#include "console/status_screen.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/serial_hw.h"
#include "tests/run_test_fixture.h"
#include "tests/caller_line.h"

namespace console {
namespace {

using kelvorn_test::CallerLine;
using kelvorn_test::kAnsiProbe;
using services::State;

class RemoteTest : public services::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    const char* scale = getenv("KELVORN_TIME_SCALE");
    saved_scale_ = scale != nullptr ? scale : "";
    platform::ResetScreenForTest();
    platform::ResetSerialHardwareForTest();
    ResetStatusScreenForTest();
    ShowScreen(StatusScreen);
  }
  void TearDown() override {
    ClosePort();
    platform::ResetSerialHardwareForTest();
    if (saved_scale_.empty()) {
      unsetenv("KELVORN_TIME_SCALE");
    } else {
      setenv("KELVORN_TIME_SCALE", saved_scale_.c_str(), 1);
    }
    RunTest::TearDown();
  }

  // A new caller on port 2 and the driver open on it; the caller reads
  // everything and answers the probe with answer.
  CallerLine& Caller(std::string answer = "") {
    ClosePort();
    platform::ResetSerialHardwareForTest();
    caller_ = std::make_unique<CallerLine>();
    EXPECT_TRUE(platform::WireSerialPortForTest(2, caller_->TakeLine()));
    EXPECT_EQ(OpenPort(2), 0);
    State.PortNumber = 2;
    State.TransferSpeed = "14400";
    caller_->StartReading(std::move(answer));
    return *caller_;
  }

  std::unique_ptr<CallerLine> caller_;
  std::string saved_scale_;
};

const std::string kEsc = "\x1b";

TEST_F(RemoteTest, DetectAnsiByTheLastByteOfTheAnswer) {
  // The probe waits a second, scaled down here but long enough for a
  // caller on a socket to answer.
  setenv("KELVORN_TIME_SCALE", "0.1", 1);
  struct Case {
    std::string answer;
    bool detected;
    std::string caller_sees;
    std::string console_shows;
  } cases[] = {
      {kEsc + "[24;80R", true, kEsc + "[31mRemote Ansi Detected", "Remote Ansi Detected"},
      {kEsc + "[24;80R\r", false, "No Ansi Detected", "Remote does not support ANSI"},
      {"", false, "No Ansi Detected", "Remote does not support ANSI"},
      {"R", true, kEsc + "[31mRemote Ansi Detected", "Remote Ansi Detected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.answer));
    for (std::string& colour : State.AnsiColours) colour = "left over";
    CallerLine& caller = Caller(c.answer);
    DetectAnsi();
    const std::string expected = std::string(kAnsiProbe) + c.caller_sees;
    ASSERT_TRUE(caller.WaitForReceived(expected.size()));
    EXPECT_EQ(caller.Received(), expected);
    EXPECT_EQ(platform::RowText(22).substr(3, c.console_shows.size() + 1), c.console_shows + " ");
    EXPECT_TRUE(ReceiveEmpty());

    if (c.detected) {
      const char* sequences[19] = {"[30m", "[31m", "[32m", "[33m", "[34m", "[35m", "[36m",
                                   "[37m", "[40m", "[41m", "[42m", "[43m", "[44m", "[45m",
                                   "[46m", "[47m", "[4m",  "[5m",  "[8m"};
      for (int i = 0; i < 19; ++i) EXPECT_EQ(State.AnsiColours[i], kEsc + sequences[i]) << i;
    } else {
      for (const std::string& colour : State.AnsiColours) EXPECT_EQ(colour, "");
      // Later caller texts carry no escape sequences.
      SendBanner();
      SendLine(State.AnsiColours[kAnsiCyan] + "Converting " + State.AnsiColours[kAnsiWhite] +
               "FOO.ARJ");
      ASSERT_TRUE(kelvorn_test::WaitUntil(
          [&] { return caller.Received().find("Converting FOO.ARJ\r\n") != std::string::npos; }));
      EXPECT_EQ(caller.Received().find(kEsc, expected.size()), std::string::npos);
    }
  }
}

TEST_F(RemoteTest, LinesAndTextsArePacedFromThreeCharacters) {
  setenv("KELVORN_TIME_SCALE", "1", 1);
  CallerLine& caller = Caller();
  struct Case {
    bool line;
    std::string text;
    bool waits;
  } cases[] = {
      {true, "", false}, {true, "ab", false}, {true, "abc", true},
      {false, "ab", false}, {false, "abc", true}, {false, "", false},
  };
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.line ? "SendLine " : "SendText ") << c.text);
    const int64_t started = platform::MonotonicMs();
    if (c.line) {
      SendLine(c.text);
    } else {
      SendText(c.text);
    }
    const int64_t took = platform::MonotonicMs() - started;
    if (c.waits) {
      EXPECT_GE(took, 150);
    } else {
      EXPECT_LT(took, 100);
    }
    expected += c.text + (c.line ? "\r\n" : "");
  }
  ASSERT_TRUE(caller.WaitForReceived(expected.size()));
  EXPECT_EQ(caller.Received(), expected);
}

TEST_F(RemoteTest, ALongLineKeepsItsLineEnd) {
  CallerLine& caller = Caller();
  const std::string long_text(254, 'x');
  SendLine(long_text);
  SendLine(std::string(300, 'y'));
  const std::string expected = long_text + "\r\n" + std::string(255, 'y') + "\r\n";
  ASSERT_TRUE(caller.WaitForReceived(expected.size()));
  EXPECT_EQ(caller.Received(), expected);
}

TEST_F(RemoteTest, WithoutCarrierNothingIsSentAndNothingWaits) {
  setenv("KELVORN_TIME_SCALE", "1", 1);
  CallerLine& caller = Caller();
  caller.ShutdownSending();  // the caller hangs up
  ASSERT_TRUE(kelvorn_test::WaitUntil([] { return !CarrierPresent(); }));
  const int64_t started = platform::MonotonicMs();
  SendLine("Scanning for known VIRI");
  SendText("Testing CRC");
  EXPECT_LT(platform::MonotonicMs() - started, 100);

  // Not open at all (local mode): the same, and the probe finds nothing.
  setenv("KELVORN_TIME_SCALE", "0", 1);
  ClosePort();
  ASSERT_EQ(OpenPort(0), 1);
  SendLine("Scanning for known VIRI");
  EXPECT_FALSE(AnsiProbe());
}

}  // namespace
}  // namespace console
