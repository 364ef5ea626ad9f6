// The serial port driver: the one 8250/16450 UART the caller's modem is on,
// with its 128-byte receive and 16-byte transmit rings, CTS flow control on
// output, carrier detection, and the exit handler that releases the port
// however the program ends. The driver never sets the line speed: it takes
// the port over as the BBS left it and only fixes the character format.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

struct PortTableEntry {
  uint16_t base;     // UART base address
  uint8_t vector;    // interrupt vector of its IRQ
  uint8_t irq;
  uint8_t mask_bit;  // its bit in the PIC mask register
};
// Indexed by port number 1 to 4 (entry 0 is empty). Ports 1 and 3 share
// IRQ 4, ports 2 and 4 share IRQ 3.
extern const PortTableEntry PortTable[5];

// Puts the driver's exit handler on the exit chain, so ClosePort runs on
// every way out of the program except the cold restart. Call it once, first.
void InstallSerialExitHandler();

// Takes over port (1 to 4): 8N1, RTS and OUT2 on with DTR kept as it was,
// interrupts on received data and modem status, the IRQ unmasked. Returns 0
// opened; 1 the number is outside 1 to 4 (local mode); 2 no UART answers
// there (nothing changed but its IER, left 0); 3 the driver is open already
// (nothing changed).
int OpenPort(int16_t port);
// Puts the MCR, IER, the port's PIC mask bit and the interrupt vector back as
// they were before the open; nothing when the driver is not open.
void ClosePort();

// The handler installed on the port's vector: every pending source of the
// UART, then the end of interrupt.
void SerialInterrupt();

// True when the driver is open, the line was not given up as lost, and the
// modem reports carrier.
bool CarrierPresent();
// Queues one byte for sending, waiting while the transmit ring is full;
// nothing when the driver is not open. A ring that stays full for the
// machine's stall limit (unscaled) means the caller is gone: the ring is
// emptied and from then on, until the next open, nothing is queued and
// CarrierPresent is false.
void SendChar(uint8_t byte);
// SendChar for every character of text; no carrier test.
void SendString(std::string_view text);
// The next received byte; 0 when the driver is not open or nothing waits.
uint8_t ReadChar();
// True when nothing waits or the driver is not open.
bool ReceiveEmpty();
// True when fewer than 16 bytes are queued or the driver is not open.
bool TransmitReady();
// Drop everything waiting in that ring.
void FlushReceive();
void FlushTransmit();
// Clears DTR so that the modem hangs up; nothing when not open.
void DropDtr();

// Test hook: how long SendChar waits for room (normally the machine's
// serial stall limit).
void SetTransmitWaitLimitForTest(int64_t ms);

}  // namespace console
