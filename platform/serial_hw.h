// The serial hardware of the PC: four 8250/16450 UARTs at their standard
// bases, the master 8259 interrupt controller, the interrupt vector table,
// port input and output, and the processor's interrupt flag.
//
// A UART answers at its base only when KELVORN_COMn wires it: "fd:N" an
// inherited socket or tty, "tcp:HOST:PORT", "tty:/dev/ttyS0". An unwired
// UART's registers read FFh and ignore writes. A wire thread moves bytes
// between the wire and the UARTs and raises their interrupts through the PIC
// to the installed vectors, holding the interrupt lock while a handler runs,
// as the hardware would:
//   - IIR gives the pending source in the 8250's priority order: line status
//     (06h), received data (04h), transmit holding register empty (02h),
//     modem status (00h); 01h when none. Reading IIR clears a reported THRE.
//   - THRE is raised whenever IER is written with bit 1 set while the
//     holding register is empty, and when the wire has taken its byte.
//   - MSR: DCD and DSR while the connection is open (a tty's own DCD and
//     DSR), CTS while the wire takes data (a tty's own CTS); the change bits
//     are set on a change and cleared when MSR is read.
//   - MCR starts with DTR and RTS on; DTR going from on to off hangs up
//     (closes the connection for good). OUT2 gates the UART's interrupt line
//     to the PIC, as on the PC.
//   - A wire that takes no data for kSerialStallLimitMs, or that has taken
//     none for kSerialWaitBudgetMs in all since it was connected (a caller
//     who reads, but too slowly), counts as carrier lost: the connection is
//     closed. So no caller delays a run by more than the budget in all.
//   - LCR bit 7 maps the divisor latch at +0/+1; the divisor is recorded only.
// The PIC sees a rising interrupt line as a request (edge-triggered, as on
// the PC): it is latched while the IRQ is masked or in service and delivered
// when it is unmasked and end-of-interrupt (20h to port 20h) has been given.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

inline constexpr uint16_t kUartBases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};  // COM1..COM4
inline constexpr uint16_t kPicCommandPort = 0x20;
inline constexpr uint16_t kPicMaskPort = 0x21;
inline constexpr uint8_t kPicEndOfInterrupt = 0x20;
// The PIC mask as the BIOS leaves it: IRQ 3, 4, 5 and 7 masked.
inline constexpr uint8_t kPicStartMask = 0xB8;
// Never scaled by KELVORN_TIME_SCALE: safety limits. A wire has taken no
// data while it would not take a byte (the caller's side is full).
inline constexpr int64_t kSerialStallLimitMs = 30000;  // at a stretch
inline constexpr int64_t kSerialWaitBudgetMs = 60000;  // in all, per connection

// Reads the serial wiring from KELVORN_COM1..KELVORN_COM4 and starts the
// wire thread when a port is wired. Runs once; the first PortIn or PortOut
// calls it, so no one has to. A wiring that cannot be understood is reported
// on standard error and leaves that UART out; one that cannot be opened
// (tcp refused, no such tty, a closed descriptor) gives a UART without
// carrier.
void InitSerialHardware();

// For the set-up check: whether the wiring KELVORN_COMn names for port (1 to
// 4) can be opened, without taking it over: a tty is opened and closed
// unchanged, a TCP connection made and closed, an inherited descriptor only
// looked at. Returns 0 when the port is not wired, 1 when the wiring opens,
// -1 when it cannot be understood or opened, with the reason in *why.
int CheckSerialWiring(int port, std::string* why);

// Port input and output. UART registers answer at the four bases (+0 to +7);
// 21h is the PIC mask, 20h takes end-of-interrupt (and reads 00h). Every
// other port reads FFh and ignores writes.
uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);

// The interrupt vector table, 256 entries, all empty at start. An IRQ whose
// vector is empty is not delivered (it waits as requested).
using InterruptHandler = void (*)();
InterruptHandler GetIntVec(int vector);
void SetIntVec(int vector, InterruptHandler handler);

// The processor's interrupt flag. Disabling takes the lock that interrupt
// delivery holds, so no handler runs until interrupts are enabled again.
// Calls nest: interrupts come back when every Disable has had its Enable. A
// handler runs with interrupts disabled for its whole run; inside it Disable
// and Enable pair up harmlessly and an extra Enable does nothing.
void DisableInterrupts();
void EnableInterrupts();

// Test hooks. Reset stops the wire thread, closes the wires and puts every
// register, the PIC and the vector table in their start state, with the
// environment left unread. Wire connects COM port (1-4) to fd, which it
// takes over, as KELVORN_COMn=fd:N would; returns false for a bad port.
void ResetSerialHardwareForTest();
bool WireSerialPortForTest(int port, int fd);
// Sets the stall limit (normally kSerialStallLimitMs) and the wait budget
// (normally kSerialWaitBudgetMs).
void SetSerialStallLimitForTest(int64_t ms);
void SetSerialWaitBudgetForTest(int64_t ms);
// The divisor a driver set through the divisor latch of COM port.
uint16_t SerialDivisorForTest(int port);

}  // namespace platform
