// The serial port driver: the one UART the caller's modem is on, with its
// receive and transmit rings, carrier detection and the exit handler that
// releases the port however the program ends.
#pragma once

#include <cstdint>
#include <string_view>

namespace console {

// Puts the driver's exit handler in front of the exit chain, so ClosePort
// runs on every way out of the program except the cold restart.
void InstallSerialExitHandler();

// Takes over port (1 to 4) as the BBS left it. Returns 0 opened; 1 the
// number is outside 1 to 4 (local mode); 2 no UART answers there; 3 the
// driver is open already.
int OpenPort(int16_t port);
// Undoes the open; nothing when the driver is not open.
void ClosePort();

// True when the driver is open and the modem reports carrier.
bool CarrierPresent();
// Queues one byte, waiting while the transmit ring is full; nothing when the
// driver is not open.
void SendChar(uint8_t byte);
// SendChar for every character of text; no carrier test.
void SendString(std::string_view text);
// The next received byte; 0 when the driver is not open or nothing waits.
uint8_t ReadChar();
bool ReceiveEmpty();
bool TransmitReady();
void FlushReceive();
void FlushTransmit();
// Clears DTR so that the modem hangs up; nothing when not open.
void DropDtr();

}  // namespace console
