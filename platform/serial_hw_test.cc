#include "platform/serial_hw.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

// Offsets of the UART registers.
constexpr int kData = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6, kScr = 7;

bool WaitUntil(const std::function<bool()>& done, int limit_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

// What the installed handlers saw.
struct Seen {
  std::mutex mutex;
  std::string received;
  std::vector<uint8_t> iirs;
  std::vector<uint8_t> msrs;
  std::atomic<int> runs{0};
  std::atomic<uint16_t> base{0x3F8};
  std::atomic<bool> send_eoi{true};
};
Seen& seen() {
  static Seen* s = new Seen;
  return *s;
}

std::string Received() {
  std::lock_guard<std::mutex> lock(seen().mutex);
  return seen().received;
}

// A handler as a driver writes it: every pending source, then the EOI.
void SerialHandler() {
  Seen& s = seen();
  const uint16_t base = s.base;
  for (;;) {
    const uint8_t iir = PortIn(base + kIir);
    if (iir & 1) break;
    std::lock_guard<std::mutex> lock(s.mutex);
    s.iirs.push_back(iir);
    switch (iir & 6) {
      case 4: s.received += static_cast<char>(PortIn(base + kData)); break;
      case 0: s.msrs.push_back(PortIn(base + kMsr)); break;
      case 6: PortIn(base + kLsr); break;
      default: break;  // THRE: reading IIR took it
    }
  }
  ++s.runs;
  if (s.send_eoi) PortOut(kPicCommandPort, kPicEndOfInterrupt);
}

// The interrupt flag used the way nested code may use it.
void NestingHandler() {
  DisableInterrupts();
  DisableInterrupts();
  EnableInterrupts();
  EnableInterrupts();
  EnableInterrupts();  // one more than its own: must not let the program in
  SerialHandler();
}

int VectorOf(int com) { return com % 2 == 1 ? 0x0C : 0x0B; }
uint8_t MaskBitOf(int com) { return com % 2 == 1 ? 0x10 : 0x08; }

class SerialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSerialHardwareForTest();
    Seen& s = seen();
    s.received.clear();
    s.iirs.clear();
    s.msrs.clear();
    s.runs = 0;
    s.send_eoi = true;
  }
  void TearDown() override {
    ResetSerialHardwareForTest();
    if (peer_ >= 0) close(peer_);
  }

  // Wires COM port com to one end of a socket pair; the test keeps the other.
  void Wire(int com) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    peer_ = sv[0];
    ASSERT_TRUE(WireSerialPortForTest(com, sv[1]));
    com_ = com;
    base_ = kUartBases[com - 1];
    seen().base = base_;
  }
  // Open as a driver does: vector, 8N1, RTS and OUT2 on, IER, IRQ unmasked.
  void Open(uint8_t ier, InterruptHandler handler = SerialHandler, bool unmask = true) {
    SetIntVec(VectorOf(com_), handler);
    PortOut(base_ + kLcr, 0x03);
    PortOut(base_ + kMcr, static_cast<uint8_t>((PortIn(base_ + kMcr) & 0x01) | 0x0A));
    PortOut(base_ + kIer, ier);
    if (unmask) PortOut(kPicMaskPort, PortIn(kPicMaskPort) & ~MaskBitOf(com_));
  }
  void PeerSends(const std::string& bytes) {
    ASSERT_EQ(send(peer_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // One byte the peer received, or -1 after the wait, or -2 at end of input.
  int PeerReceives(int limit_ms = 5000) {
    pollfd p{peer_, POLLIN, 0};
    if (poll(&p, 1, limit_ms) != 1) return -1;
    unsigned char byte = 0;
    const ssize_t n = recv(peer_, &byte, 1, 0);
    return n == 1 ? byte : -2;
  }
  uint8_t Reg(int offset) { return PortIn(static_cast<uint16_t>(base_ + offset)); }
  bool DataReady() { return Reg(kLsr) & 0x01; }

  int peer_ = -1;
  int com_ = 1;
  uint16_t base_ = 0x3F8;
};

TEST_F(SerialTest, UnwiredPortsReadFFh) {
  Wire(2);
  for (int com : {1, 3, 4}) {
    for (int offset = 0; offset < 8; ++offset) {
      const uint16_t port = static_cast<uint16_t>(kUartBases[com - 1] + offset);
      PortOut(port, 0x00);
      EXPECT_EQ(PortIn(port), 0xFF) << std::hex << port;
    }
  }
  EXPECT_EQ(PortIn(0x378), 0xFF);  // no other device either
  PortOut(kUartBases[1] + kScr, 0x00);
  EXPECT_EQ(PortIn(kUartBases[1] + kScr), 0x00);  // COM2 is there
}

TEST_F(SerialTest, NothingWiredAtAll) {
  for (uint16_t base : kUartBases) EXPECT_EQ(PortIn(base + kIer), 0xFF);
}

TEST_F(SerialTest, PicMaskAndVectorTable) {
  EXPECT_EQ(PortIn(kPicMaskPort), kPicStartMask);
  PortOut(kPicMaskPort, 0xA5);
  EXPECT_EQ(PortIn(kPicMaskPort), 0xA5);
  EXPECT_EQ(GetIntVec(0x0C), nullptr);
  SetIntVec(0x0C, SerialHandler);
  EXPECT_EQ(GetIntVec(0x0C), &SerialHandler);
  EXPECT_EQ(GetIntVec(0x0B), nullptr);
  SetIntVec(0x0C, nullptr);
  EXPECT_EQ(GetIntVec(0x0C), nullptr);
}

TEST_F(SerialTest, RegistersOfAWiredUart) {
  Wire(1);
  EXPECT_EQ(Reg(kMcr), 0x03);  // DTR and RTS on, as the BBS leaves the port
  PortOut(base_ + kIer, 0x00);
  EXPECT_EQ(Reg(kIer), 0x00);  // the driver's presence test
  PortOut(base_ + kIer, 0xF0);
  EXPECT_EQ(Reg(kIer), 0x00);  // only four bits exist
  EXPECT_EQ(Reg(kIir), 0x01);
  EXPECT_EQ(Reg(kLsr), 0x60);  // idle: holding and shift register empty
  EXPECT_EQ(Reg(kMsr), 0xB0);  // DCD, DSR, CTS; no changes to report
  PortOut(base_ + kScr, 0x5A);
  EXPECT_EQ(Reg(kScr), 0x5A);
  PortOut(base_ + kMcr, 0xFF);
  EXPECT_EQ(Reg(kMcr), 0x1F);

  // The divisor latch: 1200 bits/s is divisor 96.
  PortOut(base_ + kIer, 0x05);
  PortOut(base_ + kLcr, 0x83);
  PortOut(base_ + kData, 96);
  PortOut(base_ + kIer, 0);
  EXPECT_EQ(Reg(kData), 96);
  EXPECT_EQ(Reg(kIer), 0);
  EXPECT_EQ(SerialDivisorForTest(1), 96);
  PortOut(base_ + kLcr, 0x03);
  EXPECT_EQ(Reg(kLcr), 0x03);
  EXPECT_EQ(Reg(kIer), 0x05);  // the latch did not touch IER
  EXPECT_EQ(PeerReceives(100), -1);  // and nothing was sent
}

TEST_F(SerialTest, TransmittedByteReachesThePeer) {
  Wire(1);
  PortOut(base_ + kData, 'A');
  EXPECT_EQ(PeerReceives(), 'A');
  EXPECT_TRUE(WaitUntil([&] { return (Reg(kLsr) & 0x60) == 0x60; }));
  PortOut(base_ + kData, 0xCD);
  EXPECT_EQ(PeerReceives(), 0xCD);
}

// Every port on its own vector and IRQ: COM1 and COM3 on IRQ 4 (0Ch), COM2
// and COM4 on IRQ 3 (0Bh).
TEST_F(SerialTest, ReceivedBytesRunTheHandlerOnThePortsVector) {
  for (int com = 1; com <= 4; ++com) {
    SCOPED_TRACE(com);
    TearDown();
    peer_ = -1;
    SetUp();
    Wire(com);
    Open(0x01);
    PeerSends("hello");
    EXPECT_TRUE(WaitUntil([] { return Received() == "hello"; })) << Received();
    EXPECT_GE(seen().runs.load(), 1);
    // A handler on the other vector never ran: it is not installed.
    EXPECT_EQ(GetIntVec(com % 2 == 1 ? 0x0B : 0x0C), nullptr);
  }
}

TEST_F(SerialTest, MaskedIrqWaitsUntilUnmasked) {
  Wire(2);
  Open(0x01, SerialHandler, /*unmask=*/false);
  PeerSends("x");
  ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
  Settle();
  EXPECT_EQ(seen().runs.load(), 0);
  PortOut(kPicMaskPort, PortIn(kPicMaskPort) & ~0x08);
  EXPECT_TRUE(WaitUntil([] { return seen().runs.load() == 1; }));
  EXPECT_EQ(Received(), "x");
  Settle();
  EXPECT_EQ(seen().runs.load(), 1);  // once
}

TEST_F(SerialTest, Out2GatesTheInterruptLine) {
  Wire(1);
  Open(0x01);
  PortOut(base_ + kMcr, 0x03);  // OUT2 off
  PeerSends("q");
  ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
  Settle();
  EXPECT_EQ(seen().runs.load(), 0);
  PortOut(base_ + kMcr, 0x0B);
  EXPECT_TRUE(WaitUntil([] { return Received() == "q"; }));
}

TEST_F(SerialTest, DisabledInterruptsHoldDeliveryBack) {
  Wire(1);
  Open(0x01);
  DisableInterrupts();
  PeerSends("y");
  ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
  Settle();
  EXPECT_EQ(seen().runs.load(), 0);
  EnableInterrupts();
  EXPECT_TRUE(WaitUntil([] { return Received() == "y"; }));
}

TEST_F(SerialTest, NestedDisableAndAHandlerThatUsesTheFlag) {
  Wire(1);
  Open(0x01, NestingHandler);
  PeerSends("a");
  ASSERT_TRUE(WaitUntil([] { return Received() == "a"; }));

  DisableInterrupts();
  DisableInterrupts();
  EnableInterrupts();  // still disabled: one Disable is left
  PeerSends("b");
  ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
  Settle();
  EXPECT_EQ(Received(), "a");
  EnableInterrupts();
  EXPECT_TRUE(WaitUntil([] { return Received() == "ab"; }));
  EnableInterrupts();  // one too many: harmless
  PeerSends("c");
  EXPECT_TRUE(WaitUntil([] { return Received() == "abc"; }));
}

TEST_F(SerialTest, NoFurtherRequestBeforeEndOfInterrupt) {
  Wire(1);
  seen().send_eoi = false;
  Open(0x01);
  PeerSends("1");
  ASSERT_TRUE(WaitUntil([] { return Received() == "1"; }));
  PeerSends("2");
  ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
  Settle();
  EXPECT_EQ(seen().runs.load(), 1);
  seen().send_eoi = true;
  PortOut(kPicCommandPort, kPicEndOfInterrupt);
  EXPECT_TRUE(WaitUntil([] { return Received() == "12"; }));
}

TEST_F(SerialTest, TransmitInterruptWhenEnabledWhileTheHolderIsEmpty) {
  Wire(1);
  Open(0x02);
  ASSERT_TRUE(WaitUntil([] { return seen().runs.load() == 1; }));
  {
    std::lock_guard<std::mutex> lock(seen().mutex);
    EXPECT_EQ(seen().iirs, std::vector<uint8_t>{0x02});
  }
  Settle();
  EXPECT_EQ(seen().runs.load(), 1);  // reading IIR took it
  PortOut(base_ + kIer, 0x02);       // enabling it again raises it again
  EXPECT_TRUE(WaitUntil([] { return seen().runs.load() == 2; }));
}

// An interrupt-driven transmitter: the handler feeds the holding register
// from a queue while THRE interrupts come.
std::string g_to_send;
size_t g_sent = 0;
void TransmitHandler() {
  const uint16_t base = seen().base;
  for (;;) {
    const uint8_t iir = PortIn(base + kIir);
    if (iir & 1) break;
    if ((iir & 6) == 2) {
      if (g_sent < g_to_send.size()) {
        PortOut(base + kData, static_cast<uint8_t>(g_to_send[g_sent++]));
      } else {
        PortOut(base + kIer, PortIn(base + kIer) & ~0x02);
      }
    }
  }
  ++seen().runs;
  PortOut(kPicCommandPort, kPicEndOfInterrupt);
}

TEST_F(SerialTest, TransmitInterruptsDrainAQueue) {
  Wire(3);
  g_to_send = "Kelvorn Version 6.95 Standard";
  g_sent = 0;
  Open(0x02, TransmitHandler);
  std::string got;
  while (got.size() < g_to_send.size()) {
    const int byte = PeerReceives();
    ASSERT_GE(byte, 0) << got;
    got += static_cast<char>(byte);
  }
  EXPECT_EQ(got, g_to_send);
  EXPECT_TRUE(WaitUntil([&] { return (Reg(kIer) & 0x02) == 0; }));
}

TEST_F(SerialTest, IirGivesTheSourcesInPriorityOrder) {
  Wire(1);
  PeerSends("z");
  shutdown(peer_, SHUT_RDWR);  // and the caller hangs up
  PortOut(base_ + kIer, 0x08);
  ASSERT_TRUE(WaitUntil([&] { return Reg(kIir) == 0x00; }));  // modem status waits
  ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
  PortOut(base_ + kIer, 0x0F);  // and THRE comes as it is enabled
  EXPECT_EQ(Reg(kIir), 0x04);
  EXPECT_EQ(Reg(kIir), 0x04);  // reading IIR does not take received data
  EXPECT_EQ(Reg(kData), 'z');
  EXPECT_EQ(Reg(kIir), 0x02);
  EXPECT_EQ(Reg(kIir), 0x00);  // the THRE was taken by the read before
  const uint8_t msr = Reg(kMsr);
  EXPECT_EQ(msr & 0x80, 0);     // no carrier
  EXPECT_EQ(msr & 0x08, 0x08);  // and it changed
  EXPECT_EQ(Reg(kIir), 0x01);
  EXPECT_EQ(Reg(kMsr) & 0x0F, 0);  // change bits cleared by the read
}

TEST_F(SerialTest, ClosingThePeerDropsCarrierWithAModemStatusInterrupt) {
  Wire(4);
  Open(0x09);
  EXPECT_EQ(Reg(kMsr) & 0x80, 0x80);
  close(peer_);
  peer_ = -1;
  ASSERT_TRUE(WaitUntil([] {
    std::lock_guard<std::mutex> lock(seen().mutex);
    return !seen().msrs.empty();
  }));
  std::lock_guard<std::mutex> lock(seen().mutex);
  EXPECT_EQ(seen().msrs[0] & 0x88, 0x08);  // DCD off, DDCD set
  EXPECT_EQ(Reg(kMsr) & 0x80, 0);
}

TEST_F(SerialTest, BytesSentBeforeTheHangUpAreStillReceived) {
  Wire(1);
  Open(0x01);
  PeerSends("bye");
  close(peer_);
  peer_ = -1;
  EXPECT_TRUE(WaitUntil([] { return Received() == "bye"; })) << Received();
  EXPECT_TRUE(WaitUntil([&] { return (Reg(kMsr) & 0x80) == 0; }));
}

TEST_F(SerialTest, DtrOffHangsUp) {
  Wire(2);
  PortOut(base_ + kMcr, 0x0B);
  EXPECT_EQ(Reg(kMsr) & 0x80, 0x80);
  PortOut(base_ + kMcr, 0x0A);  // DTR off
  EXPECT_EQ(Reg(kMsr) & 0x80, 0);  // at once
  EXPECT_EQ(PeerReceives(), -2);    // the peer sees the connection end
  PortOut(base_ + kMcr, 0x0B);      // DTR on again does not call back
  Settle();
  EXPECT_EQ(Reg(kMsr) & 0x80, 0);
  // Bytes sent now go nowhere, and the holding register never fills.
  PortOut(base_ + kData, 'x');
  EXPECT_EQ(Reg(kLsr) & 0x20, 0x20);
  EXPECT_EQ(Reg(kMsr) & 0x10, 0x10);  // the modem still takes data
}

TEST_F(SerialTest, StalledWireCountsAsCarrierLost) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  peer_ = sv[0];
  const int filler = dup(sv[1]);
  ASSERT_TRUE(WireSerialPortForTest(1, sv[1]));
  base_ = kUartBases[0];
  SetSerialStallLimitForTest(200);
  // The caller stops reading: fill the line until it takes no more.
  fcntl(filler, F_SETFL, fcntl(filler, F_GETFL) | O_NONBLOCK);
  const std::string block(4096, 'f');
  while (send(filler, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
  }
  EXPECT_TRUE(WaitUntil([&] { return (Reg(kMsr) & 0x10) == 0; }));  // CTS off
  EXPECT_EQ(Reg(kMsr) & 0x80, 0x80);                                  // not yet gone
  EXPECT_TRUE(WaitUntil([&] { return (Reg(kMsr) & 0x80) == 0; }));  // then no carrier
  EXPECT_EQ(Reg(kMsr) & 0x10, 0x10);  // and sending never waits again
  close(filler);
}

// A caller who reads, but slowly: the line is kept full, a little taken at a
// time, so it is never stalled long enough for the stall limit.
TEST_F(SerialTest, ASlowCallerIsLostOnceTheWaitBudgetIsUsedUp) {
  for (bool budget_small : {false, true}) {
    SCOPED_TRACE(budget_small ? "a budget of 500 ms" : "a budget of an hour");
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const int small = 4096;
    setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    const int filler = dup(sv[1]);
    fcntl(filler, F_SETFL, fcntl(filler, F_GETFL) | O_NONBLOCK);
    ASSERT_TRUE(WireSerialPortForTest(1, sv[1]));
    base_ = kUartBases[0];
    // A stall limit far beyond the watch, so only the budget can end it.
    SetSerialStallLimitForTest(120000);
    SetSerialWaitBudgetForTest(budget_small ? 500 : 3600000);
    std::atomic<bool> stop{false};
    std::thread caller([&] {
      char bytes[64];
      while (!stop) {
        // No SIGPIPE when the port's end is gone before the caller stops.
        while (send(filler, "0123456789abcdef", 16, MSG_DONTWAIT | MSG_NOSIGNAL) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ssize_t got = recv(sv[0], bytes, sizeof bytes, MSG_DONTWAIT);
        (void)got;
      }
    });
    // Well within the stall limit either way, with room for a loaded machine.
    const bool lost =
        WaitUntil([&] { return (Reg(kMsr) & 0x80) == 0; }, budget_small ? 8000 : 3000);
    stop = true;
    caller.join();
    EXPECT_EQ(lost, budget_small);
    ResetSerialHardwareForTest();
    close(filler);
    close(sv[0]);
  }
}

class SerialWiringTest : public SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    for (int i = 1; i <= 4; ++i) unsetenv(("KELVORN_COM" + std::to_string(i)).c_str());
  }
  void TearDown() override {
    for (int i = 1; i <= 4; ++i) unsetenv(("KELVORN_COM" + std::to_string(i)).c_str());
    SerialTest::TearDown();
  }
};

TEST_F(SerialWiringTest, InheritedDescriptor) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  peer_ = sv[0];
  setenv("KELVORN_COM2", ("fd:" + std::to_string(sv[1])).c_str(), 1);
  base_ = kUartBases[1];
  EXPECT_EQ(Reg(kMcr), 0x03);  // the first port access reads the wiring
  EXPECT_EQ(PortIn(kUartBases[0] + kMcr), 0xFF);
  EXPECT_EQ(fcntl(sv[1], F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);  // not for outside programs
  PortOut(base_ + kData, 'B');
  EXPECT_EQ(PeerReceives(), 'B');
}

TEST_F(SerialWiringTest, TcpConnection) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  setenv("KELVORN_COM3", ("tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port))).c_str(), 1);
  InitSerialHardware();
  peer_ = accept(listener, nullptr, nullptr);
  close(listener);
  ASSERT_GE(peer_, 0);
  base_ = kUartBases[2];
  EXPECT_EQ(Reg(kMsr) & 0x80, 0x80);
  PeerSends("T");
  ASSERT_TRUE(WaitUntil([&] { return DataReady(); }));
  EXPECT_EQ(Reg(kData), 'T');
}

TEST_F(SerialWiringTest, WiringThatCannotBeMadeIsAUartWithoutCarrier) {
  setenv("KELVORN_COM1", "fd:987", 1);  // no such descriptor
  setenv("KELVORN_COM4", "tty:/nonexistent/ttyS9", 1);
  InitSerialHardware();
  for (int com : {1, 4}) {
    const uint16_t base = kUartBases[com - 1];
    EXPECT_EQ(PortIn(base + kMcr), 0x03) << com;
    EXPECT_EQ(PortIn(base + kMsr) & 0x80, 0) << com;
  }
}

TEST_F(SerialWiringTest, UnknownWiringIsReportedAndLeftOut) {
  // A diagnostic is said once per process: values of their own in every
  // repetition of the test.
  static int round = 0;
  ++round;
  setenv("KELVORN_COM2", ("com2-" + std::to_string(round)).c_str(), 1);
  setenv("KELVORN_COM3", ("fd:x" + std::to_string(round)).c_str(), 1);
  ::testing::internal::CaptureStderr();
  InitSerialHardware();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("KELVORN_COM2"), std::string::npos) << errors;
  EXPECT_NE(errors.find("KELVORN_COM3"), std::string::npos) << errors;
  EXPECT_EQ(PortIn(kUartBases[1] + kMcr), 0xFF);
  EXPECT_EQ(PortIn(kUartBases[2] + kMcr), 0xFF);
}

}  // namespace
}  // namespace platform
