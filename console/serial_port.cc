#include "console/serial_port.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/serial_hw.h"

namespace console {

namespace {

// UART register offsets from the base.
constexpr uint16_t kData = 0, kIer = 1, kIir = 2, kLcr = 3, kMcr = 4, kLsr = 5, kMsr = 6;

constexpr uint8_t kIerReceive = 0x01, kIerTransmit = 0x02, kIerModem = 0x08;
constexpr uint8_t kMcrDtr = 0x01, kMcrRts = 0x02, kMcrOut2 = 0x08;
constexpr uint8_t kLsrTransmitEmpty = 0x20;
constexpr uint8_t kMsrCtsChanged = 0x01, kMsrCts = 0x10, kMsrCarrier = 0x80;
constexpr uint8_t kLcr8N1 = 0x03;

constexpr uint16_t kReceiveSize = 128;
constexpr uint16_t kTransmitSize = 16;

// The driver, shared with SerialInterrupt. The main program changes the
// rings and the IER only with interrupts disabled; the counts are atomic so
// that the readers that run with interrupts enabled see a whole value.
struct Driver {
  std::atomic<bool> open{false};
  // Set when the transmit ring stayed full past the wait limit: the caller
  // is taken as gone until the next open.
  std::atomic<bool> line_lost{false};
  uint16_t base = 0;
  int vector = 0;
  uint8_t mask_bit = 0;

  uint8_t saved_ier = 0, saved_mcr = 0, saved_pic_mask = 0;
  platform::InterruptHandler saved_vector = nullptr;

  uint8_t receive[kReceiveSize + 1] = {};  // positions 1 to 128
  uint16_t receive_in = 1, receive_out = 1;
  std::atomic<uint16_t> receive_count{0};

  uint8_t transmit[kTransmitSize + 1] = {};  // positions 1 to 16
  uint16_t transmit_in = 1, transmit_out = 1;
  std::atomic<uint16_t> transmit_count{0};
};

Driver driver;
int64_t transmit_wait_limit_ms = platform::kSerialStallLimitMs;

uint16_t Next(uint16_t position, uint16_t size) { return position == size ? 1 : position + 1; }

void SetIerBits(uint8_t bits) {
  platform::PortOut(driver.base + kIer, platform::PortIn(driver.base + kIer) | bits);
}
void ClearIerBits(uint8_t bits) {
  platform::PortOut(driver.base + kIer, platform::PortIn(driver.base + kIer) & ~bits);
}

void ReceiveByte() {
  const uint8_t byte = platform::PortIn(driver.base + kData);
  if (driver.receive_count >= kReceiveSize) return;  // the ring is full: the byte is lost
  driver.receive[driver.receive_in] = byte;
  driver.receive_in = Next(driver.receive_in, kReceiveSize);
  ++driver.receive_count;
}

void TransmitByte() {
  const bool cts = platform::PortIn(driver.base + kMsr) & kMsrCts;
  if (driver.transmit_count == 0 || !cts) {
    ClearIerBits(kIerTransmit);
    return;
  }
  if (!(platform::PortIn(driver.base + kLsr) & kLsrTransmitEmpty)) return;
  platform::PortOut(driver.base + kData, driver.transmit[driver.transmit_out]);
  driver.transmit_out = Next(driver.transmit_out, kTransmitSize);
  --driver.transmit_count;
}

void ModemStatusChange() {
  const uint8_t msr = platform::PortIn(driver.base + kMsr);
  if (!(msr & kMsrCtsChanged)) return;
  if (msr & kMsrCts) {
    SetIerBits(kIerTransmit);
  } else {
    ClearIerBits(kIerTransmit);
  }
}

// Restarts a queue that waits for a clear-to-send whose change the program
// may have read away from the modem status register (CarrierPresent reads
// it too), so that a full ring drains as soon as the modem takes data.
void RestartTransmitIfClear() {
  platform::DisableInterrupts();
  if (driver.transmit_count > 0 && (platform::PortIn(driver.base + kMsr) & kMsrCts)) {
    SetIerBits(kIerTransmit);
  }
  platform::EnableInterrupts();
}

void CloseAtExit() { ClosePort(); }

}  // namespace

const PortTableEntry PortTable[5] = {
    {0, 0, 0, 0},  // no port 0
    {0x3F8, 0x0C, 4, 0x10},
    {0x2F8, 0x0B, 3, 0x08},
    {0x3E8, 0x0C, 4, 0x10},
    {0x2E8, 0x0B, 3, 0x08},
};

void InstallSerialExitHandler() { platform::AddExitHandler(CloseAtExit); }

int OpenPort(int16_t port) {
  if (driver.open) return 3;
  if (port < 1 || port > 4) return 1;
  const PortTableEntry& entry = PortTable[port];
  driver.base = entry.base;
  driver.vector = entry.vector;
  driver.mask_bit = entry.mask_bit;

  driver.saved_ier = platform::PortIn(driver.base + kIer);
  platform::PortOut(driver.base + kIer, 0);
  if (platform::PortIn(driver.base + kIer) != 0) return 2;

  platform::DisableInterrupts();
  driver.saved_pic_mask = platform::PortIn(platform::kPicMaskPort);
  platform::PortOut(platform::kPicMaskPort, driver.saved_pic_mask | driver.mask_bit);
  platform::EnableInterrupts();

  FlushTransmit();
  FlushReceive();
  driver.line_lost = false;

  driver.saved_vector = platform::GetIntVec(driver.vector);
  platform::SetIntVec(driver.vector, SerialInterrupt);
  driver.open = true;

  platform::PortOut(driver.base + kLcr, kLcr8N1);

  platform::DisableInterrupts();
  driver.saved_mcr = platform::PortIn(driver.base + kMcr);
  platform::PortOut(driver.base + kMcr, (driver.saved_mcr & kMcrDtr) | kMcrRts | kMcrOut2);
  platform::EnableInterrupts();

  platform::PortOut(driver.base + kIer, kIerReceive | kIerModem);

  platform::DisableInterrupts();
  platform::PortOut(platform::kPicMaskPort,
                    platform::PortIn(platform::kPicMaskPort) & ~driver.mask_bit);
  platform::EnableInterrupts();
  return 0;
}

void ClosePort() {
  if (!driver.open) return;
  // What is queued still reaches a caller who is there: the last lines of a
  // run are sent just before the program ends. A line that takes nothing
  // for the wait limit is given up, as in SendChar.
  const int64_t started = platform::MonotonicMs();
  while ((driver.transmit_count > 0 ||
          !(platform::PortIn(driver.base + kLsr) & kLsrTransmitEmpty)) &&
         CarrierPresent() && platform::MonotonicMs() - started < transmit_wait_limit_ms) {
    RestartTransmitIfClear();
    platform::DelayUnscaled(1);
  }
  driver.open = false;
  platform::PortOut(driver.base + kMcr, driver.saved_mcr);
  platform::PortOut(driver.base + kIer, driver.saved_ier);
  platform::DisableInterrupts();
  const uint8_t now = platform::PortIn(platform::kPicMaskPort);
  platform::PortOut(platform::kPicMaskPort,
                    (now & ~driver.mask_bit) | (driver.saved_pic_mask & driver.mask_bit));
  platform::EnableInterrupts();
  platform::SetIntVec(driver.vector, driver.saved_vector);
}

void SerialInterrupt() {
  for (uint8_t iir = platform::PortIn(driver.base + kIir); !(iir & 0x01);
       iir = platform::PortIn(driver.base + kIir)) {
    switch ((iir >> 1) & 0x03) {
      case 2:
        ReceiveByte();
        break;
      case 1:
        TransmitByte();
        break;
      case 0:
        ModemStatusChange();
        break;
      case 3:
        platform::PortIn(driver.base + kLsr);  // line errors are dropped
        break;
    }
  }
  platform::PortOut(platform::kPicCommandPort, platform::kPicEndOfInterrupt);
}

bool CarrierPresent() {
  return driver.open && !driver.line_lost &&
         (platform::PortIn(driver.base + kMsr) & kMsrCarrier);
}

void SendChar(uint8_t byte) {
  if (!driver.open || driver.line_lost) return;
  const int64_t started = platform::MonotonicMs();
  while (!TransmitReady()) {
    if (platform::MonotonicMs() - started >= transmit_wait_limit_ms) {
      // The modem has taken nothing for the stall limit: the caller counts
      // as gone, and the run goes on without a line rather than hang.
      FlushTransmit();
      driver.line_lost = true;
      return;
    }
    RestartTransmitIfClear();
    platform::DelayUnscaled(1);
  }
  platform::DisableInterrupts();
  driver.transmit[driver.transmit_in] = byte;
  driver.transmit_in = Next(driver.transmit_in, kTransmitSize);
  ++driver.transmit_count;
  if (platform::PortIn(driver.base + kMsr) & kMsrCts) SetIerBits(kIerTransmit);
  platform::EnableInterrupts();
}

void SendString(std::string_view text) {
  for (char c : text) SendChar(static_cast<uint8_t>(c));
}

uint8_t ReadChar() {
  if (!driver.open || driver.receive_count == 0) return 0;
  platform::DisableInterrupts();
  const uint8_t byte = driver.receive[driver.receive_out];
  driver.receive_out = Next(driver.receive_out, kReceiveSize);
  --driver.receive_count;
  platform::EnableInterrupts();
  return byte;
}

bool ReceiveEmpty() { return !driver.open || driver.receive_count == 0; }

bool TransmitReady() { return !driver.open || driver.transmit_count < kTransmitSize; }

void FlushReceive() {
  platform::DisableInterrupts();
  driver.receive_count = 0;
  driver.receive_in = driver.receive_out = 1;
  platform::EnableInterrupts();
}

void FlushTransmit() {
  platform::DisableInterrupts();
  driver.transmit_count = 0;
  driver.transmit_in = driver.transmit_out = 1;
  platform::EnableInterrupts();
}

void DropDtr() {
  if (!driver.open) return;
  platform::DisableInterrupts();
  platform::PortOut(driver.base + kMcr, platform::PortIn(driver.base + kMcr) & ~kMcrDtr);
  platform::EnableInterrupts();
}

void SetTransmitWaitLimitForTest(int64_t ms) { transmit_wait_limit_ms = ms; }

}  // namespace console
