#include "console/serial_port.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/serial_hw.h"
#include "tests/caller_line.h"

namespace console {
namespace {

using kelvorn_test::CallerLine;
using kelvorn_test::WaitUntil;

constexpr uint16_t kIer = 1, kLcr = 3, kMcr = 4, kMsr = 6;
constexpr uint8_t kMsrCts = 0x10;

uint16_t Base(int port) { return platform::kUartBases[port - 1]; }

void OtherHandler() {}

class SerialPortTest : public testing::Test {
 protected:
  void SetUp() override { platform::ResetSerialHardwareForTest(); }
  void TearDown() override {
    ClosePort();
    SetTransmitWaitLimitForTest(platform::kSerialStallLimitMs);
    platform::ResetSerialHardwareForTest();
  }

  // Wires port to a new caller line; with dup, also keeps a second
  // descriptor of the program's end there.
  CallerLine& Wire(int port, int* dup = nullptr) {
    callers_[port] = std::make_unique<CallerLine>();
    CallerLine& caller = *callers_[port];
    EXPECT_TRUE(caller.ok());
    if (dup != nullptr) *dup = caller.DupLine();
    EXPECT_TRUE(platform::WireSerialPortForTest(port, caller.TakeLine()));
    return caller;
  }

  std::unique_ptr<CallerLine> callers_[5];
};

TEST_F(SerialPortTest, CloseLeavesTheUartPicAndVectorAsTheyWereBeforeTheOpen) {
  for (int port = 1; port <= 4; ++port) {
    SCOPED_TRACE(port);
    platform::ResetSerialHardwareForTest();
    Wire(port);
    const PortTableEntry& entry = PortTable[port];
    platform::SetIntVec(entry.vector, OtherHandler);
    platform::PortOut(Base(port) + kIer, 0x04);
    const uint8_t mcr_before = platform::PortIn(Base(port) + kMcr);
    const uint8_t pic_before = platform::PortIn(platform::kPicMaskPort);
    ASSERT_TRUE(pic_before & entry.mask_bit);

    ASSERT_EQ(OpenPort(static_cast<int16_t>(port)), 0);
    EXPECT_EQ(platform::GetIntVec(entry.vector), SerialInterrupt);
    EXPECT_EQ(platform::PortIn(Base(port) + kIer), 0x09);
    EXPECT_EQ(platform::PortIn(Base(port) + kLcr), 0x03);
    EXPECT_EQ(platform::PortIn(platform::kPicMaskPort), pic_before & ~entry.mask_bit);

    // Another IRQ masked while the port is open stays masked after the close.
    platform::PortOut(platform::kPicMaskPort, platform::PortIn(platform::kPicMaskPort) | 0x01);
    ClosePort();
    EXPECT_EQ(platform::GetIntVec(entry.vector), OtherHandler);
    EXPECT_EQ(platform::PortIn(Base(port) + kIer), 0x04);
    EXPECT_EQ(platform::PortIn(Base(port) + kMcr), mcr_before);
    EXPECT_EQ(platform::PortIn(platform::kPicMaskPort), pic_before | 0x01);
    EXPECT_FALSE(CarrierPresent());
  }
}

TEST_F(SerialPortTest, OpenKeepsDtrAsItWasAndSwitchesRtsAndOut2On) {
  struct Case {
    uint8_t mcr_before;
    uint8_t mcr_open;
  } cases[] = {{0x03, 0x0B}, {0x02, 0x0A}, {0x00, 0x0A}, {0x1D, 0x0B}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mcr_before);
    platform::ResetSerialHardwareForTest();
    Wire(2);
    platform::PortOut(Base(2) + kMcr, c.mcr_before);
    ASSERT_EQ(OpenPort(2), 0);
    EXPECT_EQ(platform::PortIn(Base(2) + kMcr), c.mcr_open);
    ClosePort();
    EXPECT_EQ(platform::PortIn(Base(2) + kMcr), c.mcr_before);
  }
}

TEST_F(SerialPortTest, PortsOneAndThreeShareIrqFourAndTwoAndFourShareIrqThree) {
  struct Case {
    int port;
    int vector;
    uint8_t mask_bit;
  } cases[] = {{1, 0x0C, 0x10}, {2, 0x0B, 0x08}, {3, 0x0C, 0x10}, {4, 0x0B, 0x08}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    platform::ResetSerialHardwareForTest();
    Wire(c.port);
    ASSERT_EQ(OpenPort(static_cast<int16_t>(c.port)), 0);
    EXPECT_EQ(platform::GetIntVec(c.vector), SerialInterrupt);
    EXPECT_EQ(platform::PortIn(platform::kPicMaskPort), platform::kPicStartMask & ~c.mask_bit);
    // The received-data interrupt of that port reaches the driver.
    callers_[c.port]->Send("x");
    EXPECT_TRUE(WaitUntil([] { return !ReceiveEmpty(); }));
    EXPECT_EQ(ReadChar(), 'x');
    ClosePort();
  }
}

TEST_F(SerialPortTest, OpenResults) {
  EXPECT_EQ(OpenPort(0), 1);
  EXPECT_EQ(OpenPort(5), 1);
  EXPECT_EQ(OpenPort(-1), 1);

  // No UART answers at an unwired port: nothing is taken over.
  EXPECT_EQ(OpenPort(2), 2);
  EXPECT_EQ(platform::GetIntVec(0x0B), nullptr);
  EXPECT_EQ(platform::PortIn(platform::kPicMaskPort), platform::kPicStartMask);
  EXPECT_FALSE(CarrierPresent());

  Wire(2);
  Wire(1);
  ASSERT_EQ(OpenPort(2), 0);
  EXPECT_TRUE(CarrierPresent());
  // A second open changes nothing, whichever port it names.
  EXPECT_EQ(OpenPort(1), 3);
  EXPECT_EQ(OpenPort(2), 3);
  EXPECT_EQ(platform::GetIntVec(0x0C), nullptr);
  EXPECT_EQ(platform::PortIn(platform::kPicMaskPort), platform::kPicStartMask & ~0x08);
}

TEST_F(SerialPortTest, LocalModeNeverSendsAnything) {
  for (int port = 1; port <= 4; ++port) Wire(port);
  for (int16_t number : {int16_t{0}, int16_t{5}}) {
    SCOPED_TRACE(number);
    ASSERT_EQ(OpenPort(number), 1);
    SendChar('A');
    SendString("ATM0H1\r");
    DropDtr();
    EXPECT_FALSE(CarrierPresent());
    EXPECT_TRUE(ReceiveEmpty());
    EXPECT_TRUE(TransmitReady());
    EXPECT_EQ(ReadChar(), 0);
  }
  platform::DelayUnscaled(100);
  for (int port = 1; port <= 4; ++port) EXPECT_EQ(callers_[port]->ReadFor(5), "") << port;
  for (int port = 1; port <= 4; ++port) {
    EXPECT_EQ(platform::PortIn(Base(port) + kMcr), 0x03) << "DTR stays on, port " << port;
  }
}

TEST_F(SerialPortTest, TextsLongerThanTheTransmitRingArriveWholeAndInOrder) {
  CallerLine& caller = Wire(3);
  ASSERT_EQ(OpenPort(3), 0);
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i & 0xFF);
  caller.StartReading();
  SendString(text);
  EXPECT_TRUE(caller.WaitForReceived(text.size()));
  EXPECT_EQ(caller.Received(), text);
}

TEST_F(SerialPortTest, CloseSendsWhatIsStillQueuedBeforeItLetsThePortGo) {
  CallerLine& caller = Wire(3);
  ASSERT_EQ(OpenPort(3), 0);
  caller.StartReading();
  const std::string text = "\r\n Bye! and the last line of the run\r\n";
  SendString(text);
  ClosePort();
  EXPECT_TRUE(caller.WaitForReceived(text.size()));
  EXPECT_EQ(caller.Received(), text);
}

TEST_F(SerialPortTest, UnreadBytesPastTheReceiveRingAreLostAndTheRingStillWorks) {
  int line = -1;
  CallerLine& caller = Wire(2, &line);
  ASSERT_EQ(OpenPort(2), 0);
  std::string sent;
  for (int i = 0; i < 200; ++i) sent += static_cast<char>('A' + i % 50);
  caller.Send(sent);
  // Nothing reads while the bytes arrive: let every one of them reach the
  // driver (the line holds none of them any more), then read.
  ASSERT_TRUE(WaitUntil([line] {
    int waiting = -1;
    return ioctl(line, FIONREAD, &waiting) == 0 && waiting == 0;
  }));
  platform::DelayUnscaled(50);
  close(line);
  std::string kept;
  while (!ReceiveEmpty()) kept += static_cast<char>(ReadChar());
  EXPECT_EQ(kept, sent.substr(0, 128));
  EXPECT_EQ(ReadChar(), 0);

  // Positions wrap past 128: new bytes come in order.
  caller.Send("wrap around");
  std::string later;
  ASSERT_TRUE(WaitUntil([&] {
    while (!ReceiveEmpty()) later += static_cast<char>(ReadChar());
    return later.size() >= 11;
  }));
  EXPECT_EQ(later, "wrap around");
}

// Fills the program's end of the line until the modem takes no more data,
// which the UART reports as clear-to-send off. Returns the bytes put in.
std::size_t FillLine(int fd) {
  int small = 4096;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  fcntl(fd, F_SETFL, O_NONBLOCK);
  std::size_t filled = 0;
  const std::string block(256, '.');
  for (ssize_t n; (n = send(fd, block.data(), block.size(), MSG_DONTWAIT)) > 0;) {
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

bool ClearToSend(int port) {
  return platform::PortIn(Base(port) + kMsr) & kMsrCts;
}

TEST_F(SerialPortTest, AByteQueuedWhileCtsIsOffGoesOutWhenCtsComesOn) {
  int fill = -1;
  CallerLine& caller = Wire(1, &fill);
  ASSERT_EQ(OpenPort(1), 0);
  const std::size_t filled = FillLine(fill);
  ASSERT_GT(filled, 0u);
  ASSERT_TRUE(WaitUntil([] { return !ClearToSend(1); }));

  SendChar('Z');
  EXPECT_EQ(platform::PortIn(Base(1) + kIer) & 0x02, 0) << "no transmit interrupt while CTS is off";
  EXPECT_TRUE(CarrierPresent());

  // The caller reads what filled the line: the modem takes data again, and
  // the queued byte follows without another send.
  std::string got;
  ASSERT_TRUE(WaitUntil([&] {
    got += caller.ReadFor(20);
    return got.size() >= filled + 1;
  }));
  EXPECT_EQ(got, std::string(filled, '.') + "Z");
  close(fill);
}

TEST_F(SerialPortTest, AFullTransmitRingThatNeverDrainsGivesTheLineUpAfterTheLimit) {
  int fill = -1;
  Wire(2, &fill);
  ASSERT_EQ(OpenPort(2), 0);
  ASSERT_GT(FillLine(fill), 0u);
  ASSERT_TRUE(WaitUntil([] { return !ClearToSend(2); }));
  SetTransmitWaitLimitForTest(200);

  const int64_t started = platform::MonotonicMs();
  SendString(std::string(16, 'q'));  // fills the ring
  EXPECT_TRUE(CarrierPresent());
  EXPECT_FALSE(TransmitReady());
  SendChar('!');  // waits for room that never comes
  const int64_t waited = platform::MonotonicMs() - started;
  EXPECT_GE(waited, 200);
  EXPECT_LT(waited, 5000);
  EXPECT_FALSE(CarrierPresent());
  EXPECT_TRUE(TransmitReady());

  // The run goes on without a caller: later sends return at once.
  const int64_t later = platform::MonotonicMs();
  SendString("no one listens any more");
  EXPECT_LT(platform::MonotonicMs() - later, 150);
  EXPECT_FALSE(CarrierPresent());

  // A new open takes the line up again.
  ClosePort();
  ASSERT_EQ(OpenPort(2), 0);
  EXPECT_TRUE(CarrierPresent());
  close(fill);
}

TEST_F(SerialPortTest, DropDtrHangsUp) {
  CallerLine& caller = Wire(4);
  ASSERT_EQ(OpenPort(4), 0);
  ASSERT_TRUE(CarrierPresent());
  DropDtr();
  EXPECT_EQ(platform::PortIn(Base(4) + kMcr), 0x0A);
  caller.StartReading();
  EXPECT_TRUE(caller.WaitForEnd(2000)) << "the caller's line is closed";
  EXPECT_TRUE(WaitUntil([] { return !CarrierPresent(); }));
}

TEST_F(SerialPortTest, FlushesDropWhatWaits) {
  CallerLine& caller = Wire(2);
  ASSERT_EQ(OpenPort(2), 0);
  caller.Send("abc");
  ASSERT_TRUE(WaitUntil([] { return !ReceiveEmpty(); }));
  FlushReceive();
  EXPECT_TRUE(ReceiveEmpty());
  EXPECT_EQ(ReadChar(), 0);
}

// The state of the port's registers, PIC and vector, as the last exit
// handler sees it; printed for the test that ends the program.
void ReportPortAtExit() {
  std::fprintf(stderr, "ier=%02x mcr=%02x pic=%02x vector=%s\n",
               platform::PortIn(Base(2) + kIer), platform::PortIn(Base(2) + kMcr),
               platform::PortIn(platform::kPicMaskPort),
               platform::GetIntVec(0x0B) == OtherHandler ? "restored" : "other");
}

void OpenThenEnd(bool runtime_error) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
  platform::WireSerialPortForTest(2, sv[1]);
  platform::SetIntVec(0x0B, OtherHandler);
  // Handlers run in the reverse order of installation: the report last.
  platform::AddExitHandler(ReportPortAtExit);
  InstallSerialExitHandler();
  if (OpenPort(2) != 0) return;
  if (runtime_error) platform::RuntimeErrorHalt(100);
  platform::Halt(7);
}

TEST(SerialPortExitTest, EveryHaltClosesThePort) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(OpenThenEnd(false), testing::ExitedWithCode(7),
              "ier=00 mcr=03 pic=b8 vector=restored");
  EXPECT_EXIT(OpenThenEnd(true), testing::ExitedWithCode(100),
              "ier=00 mcr=03 pic=b8 vector=restored");
}

}  // namespace
}  // namespace console
