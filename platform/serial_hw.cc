#include "platform/serial_hw.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/diagnostics.h"
#include "platform/process.h"

namespace platform {

namespace {

// IER, IIR, LSR, MCR and MSR bits used below.
constexpr uint8_t kIerReceive = 0x01, kIerTransmit = 0x02, kIerLine = 0x04, kIerModem = 0x08;
constexpr uint8_t kMcrDtr = 0x01, kMcrOut2 = 0x08;
constexpr uint8_t kLcrDlab = 0x80;
constexpr uint8_t kMsrCts = 0x10, kMsrDsr = 0x20, kMsrRi = 0x40, kMsrDcd = 0x80;
constexpr int kPollMs = 10;  // how often the modem lines are looked at
constexpr int kConnectLimitMs = 10000;

enum class WireKind { kSocket, kTty, kOther };

struct Uart {
  bool present = false;
  // The wire.
  int fd = -1;
  WireKind kind = WireKind::kOther;
  bool peer_closed = false;     // the far end hung up; what it sent is still read
  bool hangup_pending = false;  // DTR dropped: the wire thread closes the wire
  std::chrono::steady_clock::time_point last_took_data;
  // How long in all the wire has taken nothing, and when that was last looked at.
  std::chrono::steady_clock::duration kept_waiting{};
  std::chrono::steady_clock::time_point last_refresh;
  // The registers.
  uint8_t rbr = 0;
  bool data_ready = false;
  uint8_t thr = 0;
  bool thr_full = false;
  bool thre_pending = false;
  uint8_t ier = 0, lcr = 0x03, mcr = 0x03, msr = 0, scr = 0;
  uint8_t line_errors = 0;  // LSR bits 1-4; no wire gives any
  uint16_t divisor = 12;    // 9600 bits/s
};

struct Hardware {
  std::mutex hw;   // registers, wires and the PIC
  std::mutex irq;  // the processor's interrupt flag
  Uart uart[4];
  uint8_t pic_mask = kPicStartMask;
  uint8_t pic_irr = 0, pic_isr = 0;
  bool irq_line[8] = {};
  std::atomic<InterruptHandler> vectors[256] = {};
  std::atomic<bool> initialized{false};
  std::thread wire_thread;
  std::atomic<bool> stop{false};
  std::atomic<bool> delivery_wanted{false};
  bool teardown_added = false;
  int wake_fd = -1;
  int64_t stall_limit_ms = kSerialStallLimitMs;
  int64_t wait_budget_ms = kSerialWaitBudgetMs;
};

Hardware& TheHardware() {
  static Hardware* hardware = new Hardware;  // outlives every exit path
  return *hardware;
}

// How deep this thread is in DisableInterrupts, and the depth a handler
// started at, which its own EnableInterrupts cannot go below.
thread_local int t_irq_depth = 0;
thread_local int t_irq_floor = 0;

int IrqOf(int com_index) { return com_index % 2 == 0 ? 4 : 3; }

bool Connected(const Uart& u) { return u.fd >= 0 && !u.peer_closed && !u.hangup_pending; }

uint8_t IirOf(const Uart& u) {
  if ((u.ier & kIerLine) && (u.line_errors & 0x1E)) return 0x06;
  if ((u.ier & kIerReceive) && u.data_ready) return 0x04;
  if ((u.ier & kIerTransmit) && u.thre_pending) return 0x02;
  if ((u.ier & kIerModem) && (u.msr & 0x0F)) return 0x00;
  return 0x01;
}

void Wake(Hardware& h) {
  if (h.wake_fd < 0) return;
  uint64_t one = 1;
  ssize_t ignored = write(h.wake_fd, &one, sizeof one);
  (void)ignored;
}

// REQUIRES: h.hw held. A rising interrupt line is a request to the PIC.
void UpdateIrqLines(Hardware& h) {
  for (int irq : {3, 4}) {
    bool level = false;
    for (int i = 0; i < 4; ++i) {
      const Uart& u = h.uart[i];
      if (u.present && IrqOf(i) == irq && (u.mcr & kMcrOut2) && !(IirOf(u) & 1)) level = true;
    }
    if (level && !h.irq_line[irq]) {
      h.pic_irr = static_cast<uint8_t>(h.pic_irr | (1 << irq));
      Wake(h);
    }
    h.irq_line[irq] = level;
  }
}

// Sets MSR bits 4-7 and the change bits 0-3 for what differs.
void SetModemLines(Uart& u, bool dcd, bool dsr, bool cts) {
  const uint8_t now = static_cast<uint8_t>((cts ? kMsrCts : 0) | (dsr ? kMsrDsr : 0) | (dcd ? kMsrDcd : 0));
  const uint8_t old = u.msr & 0xF0;
  uint8_t delta = 0;
  if ((old ^ now) & kMsrCts) delta |= 0x01;
  if ((old ^ now) & kMsrDsr) delta |= 0x02;
  if ((old & kMsrRi) && !(now & kMsrRi)) delta |= 0x04;
  if ((old ^ now) & kMsrDcd) delta |= 0x08;
  u.msr = static_cast<uint8_t>(now | (u.msr & 0x0F) | delta);
}

// A line without a connection: no carrier, while the modem itself still
// takes data (and drops it), so a driver that sends never waits for ever.
void SetLinesDisconnected(Uart& u) { SetModemLines(u, false, true, true); }

// REQUIRES: h.hw held, and the wire thread not polling u.fd (it is the wire
// thread, or stopped).
void CloseWire(Uart& u) {
  if (u.fd < 0) return;
  if (u.kind == WireKind::kSocket) shutdown(u.fd, SHUT_RDWR);
  if (u.kind == WireKind::kTty) {
    int dtr = TIOCM_DTR;
    ioctl(u.fd, TIOCMBIC, &dtr);
  }
  close(u.fd);
  u.fd = -1;
  u.peer_closed = false;
  u.hangup_pending = false;
  SetLinesDisconnected(u);
  if (u.thr_full) {  // what was still to send goes nowhere
    u.thr_full = false;
    u.thre_pending = true;
  }
}

// What one look at a connected wire shows: whether it takes data now, and
// whether the peer has hung up.
struct WireLook {
  bool takes_data = false;
  bool hung_up = false;
};

WireLook LookAtWire(const Uart& u) {
  pollfd p{u.fd, POLLOUT | POLLRDHUP, 0};
  if (poll(&p, 1, 0) != 1) return {};
  const bool hung_up = (p.revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
  return {(p.revents & POLLOUT) != 0 && !hung_up, hung_up};
}

// REQUIRES: h.hw held. Looks at the modem lines of a connected wire and ends
// a connection whose wire has taken no data for the stall limit, or has kept
// the line waiting for the wait budget in all.
void RefreshModemLines(Hardware& h, Uart& u) {
  if (u.fd < 0 || u.hangup_pending) return;
  const auto now = std::chrono::steady_clock::now();
  const auto since_last = now - u.last_refresh;
  u.last_refresh = now;
  // A hang-up seen here is the peer gone at once: taken as a mere full wire,
  // CTS would drop a moment before carrier, and a driver would see a modem
  // status change with carrier still on.
  bool takes_data = false;
  if (!u.peer_closed) {
    const WireLook look = LookAtWire(u);
    if (look.hung_up) u.peer_closed = true;
    takes_data = look.takes_data;
  }
  bool dcd = !u.peer_closed, dsr = true, cts = takes_data || u.peer_closed;
  int bits = 0;
  if (u.kind == WireKind::kTty && ioctl(u.fd, TIOCMGET, &bits) == 0) {
    dcd = dcd && (bits & TIOCM_CAR);
    dsr = bits & TIOCM_DSR;
    cts = bits & TIOCM_CTS;
    takes_data = takes_data && cts;
  }
  if (takes_data || u.peer_closed) {
    u.last_took_data = now;
  } else {
    u.kept_waiting += since_last;
  }
  if (now - u.last_took_data >= std::chrono::milliseconds(h.stall_limit_ms) ||
      u.kept_waiting >= std::chrono::milliseconds(h.wait_budget_ms)) {
    CloseWire(u);  // a stalled or too slow caller counts as gone
    return;
  }
  SetModemLines(u, dcd, dsr, cts);
}

ssize_t WireRead(const Uart& u, uint8_t* byte) {
  if (u.kind == WireKind::kSocket) return recv(u.fd, byte, 1, MSG_DONTWAIT);
  return read(u.fd, byte, 1);
}

ssize_t WireWrite(const Uart& u, uint8_t byte) {
  if (u.kind == WireKind::kSocket) return send(u.fd, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(u.fd, &byte, 1);
}

// REQUIRES: h.hw held. Moves what the poll found between the wire and u.
void ServiceWire(Uart& u, short revents) {
  if (revents & (POLLRDHUP | POLLHUP | POLLERR)) u.peer_closed = true;
  if ((revents & (POLLIN | POLLHUP | POLLERR)) && !u.data_ready) {
    uint8_t byte = 0;
    const ssize_t n = WireRead(u, &byte);
    if (n == 1) {
      u.rbr = byte;
      u.data_ready = true;
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      CloseWire(u);  // all that was sent has come: the connection is over
      return;
    }
  }
  if ((revents & (POLLOUT | POLLHUP | POLLERR)) && u.thr_full) {
    const ssize_t n = WireWrite(u, u.thr);
    if (n == 1) {
      u.thr_full = false;
      u.thre_pending = true;
      u.last_took_data = std::chrono::steady_clock::now();
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      CloseWire(u);
    }
  }
}

// Delivers the requests the PIC lets through, one handler run at a time,
// each holding the interrupt lock. When the main program has interrupts
// disabled, delivery waits until it enables them (EnableInterrupts wakes
// the wire thread).
void Deliver(Hardware& h) {
  for (;;) {
    auto pick = [&h]() -> int {
      for (int n = 0; n < 8; ++n) {
        const int bit = 1 << n;
        if (h.pic_isr & ((bit << 1) - 1)) return -1;  // a request as high is in service
        if ((h.pic_irr & bit) && !(h.pic_mask & bit) && h.vectors[8 + n].load() != nullptr) return n;
      }
      return -1;
    };
    {
      std::lock_guard<std::mutex> lock(h.hw);
      if (pick() < 0) return;
    }
    h.delivery_wanted = true;
    if (!h.irq.try_lock()) return;
    h.delivery_wanted = false;
    InterruptHandler handler = nullptr;
    {
      std::lock_guard<std::mutex> lock(h.hw);
      const int n = pick();
      if (n >= 0) {
        h.pic_irr = static_cast<uint8_t>(h.pic_irr & ~(1 << n));
        h.pic_isr = static_cast<uint8_t>(h.pic_isr | (1 << n));
        handler = h.vectors[8 + n].load();
      }
    }
    if (handler != nullptr) {
      t_irq_depth = t_irq_floor = 1;
      handler();
      t_irq_depth = t_irq_floor = 0;
    }
    h.irq.unlock();
    if (handler == nullptr) return;
  }
}

void WireThread(Hardware& h) {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);  // signals are the main program's
  while (!h.stop) {
    pollfd fds[5];
    int which[5];
    int count = 0;
    fds[count] = {h.wake_fd, POLLIN, 0};
    which[count++] = -1;
    {
      std::lock_guard<std::mutex> lock(h.hw);
      for (int i = 0; i < 4; ++i) {
        Uart& u = h.uart[i];
        if (u.hangup_pending) CloseWire(u);
        if (u.fd < 0) continue;
        short events = 0;
        if (!u.data_ready) {
          events |= POLLIN;
        } else if (!u.peer_closed) {
          events |= POLLRDHUP;
        }
        if (u.thr_full) events |= POLLOUT;
        if (events == 0) continue;  // hung up with a byte unread: nothing to wait for
        fds[count] = {u.fd, events, 0};
        which[count++] = i;
      }
    }
    poll(fds, static_cast<nfds_t>(count), kPollMs);
    if (fds[0].revents & POLLIN) {
      uint64_t drained;
      ssize_t ignored = read(h.wake_fd, &drained, sizeof drained);
      (void)ignored;
    }
    {
      std::lock_guard<std::mutex> lock(h.hw);
      for (int k = 1; k < count; ++k) {
        Uart& u = h.uart[which[k]];
        if (u.fd == fds[k].fd && !u.hangup_pending) ServiceWire(u, fds[k].revents);
      }
      for (Uart& u : h.uart) {
        if (!u.present) continue;
        RefreshModemLines(h, u);
        if (u.thr_full && !Connected(u)) {
          u.thr_full = false;
          u.thre_pending = true;
        }
      }
      UpdateIrqLines(h);
    }
    Deliver(h);
  }
}

void StopWireThread() {
  Hardware& h = TheHardware();
  if (!h.wire_thread.joinable()) return;
  h.stop = true;
  Wake(h);
  h.wire_thread.join();
  h.stop = false;
}

// REQUIRES: h.hw not held.
void StartWireThread(Hardware& h) {
  if (h.wire_thread.joinable()) return;
  if (h.wake_fd < 0) h.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (!h.teardown_added) {
    h.teardown_added = true;
    AddMachineTeardown(StopWireThread);
  }
  h.wire_thread = std::thread(WireThread, std::ref(h));
}

WireKind KindOf(int fd) {
  if (isatty(fd)) return WireKind::kTty;
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0) return WireKind::kSocket;
  return WireKind::kOther;
}

// REQUIRES: h.hw held. Puts u in its start state, wired to fd (-1: a UART
// whose connection could not be made).
void Attach(Uart& u, int fd) {
  CloseWire(u);
  u = Uart{};
  u.present = true;
  u.fd = fd;
  u.last_took_data = u.last_refresh = std::chrono::steady_clock::now();
  if (fd < 0) {
    SetLinesDisconnected(u);
  } else {
    fcntl(fd, F_SETFD, FD_CLOEXEC);  // outside programs never get the caller's line
    u.kind = KindOf(fd);
    SetModemLines(u, true, true, true);
  }
  u.msr &= 0xF0;  // the lines as the BBS left them: no changes to report
}

int ConnectTcp(std::string_view where) {
  const size_t colon = where.rfind(':');
  if (colon == std::string_view::npos) return -1;
  std::string host(where.substr(0, colon));
  const std::string port(where.substr(colon + 1));
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    bool ok = connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    if (!ok && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      int error = 0;
      socklen_t length = sizeof error;
      ok = poll(&p, 1, kConnectLimitMs) == 1 &&
           getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
      if (!ok) errno = error != 0 ? error : ETIMEDOUT;
    }
    if (!ok) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  return fd;
}

// A tty of our own: raw bytes at the speed it was set to, its modem lines
// read through the modem-status ioctl rather than acted on by the kernel.
int OpenTty(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    const speed_t in = cfgetispeed(&t), out = cfgetospeed(&t);
    cfmakeraw(&t);
    cfsetispeed(&t, in);
    cfsetospeed(&t, out);
    t.c_cflag |= CLOCAL | CREAD;
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

// The descriptor KELVORN_COMn names: *understood false for a value that is
// no wiring at all.
int OpenWiring(const std::string& value, bool* understood) {
  *understood = true;
  if (value.rfind("fd:", 0) == 0) {
    const std::string digits = value.substr(3);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
      *understood = false;
      return -1;
    }
    const int fd = std::atoi(digits.c_str());
    return fcntl(fd, F_GETFD) == -1 ? -1 : fd;
  }
  if (value.rfind("tcp:", 0) == 0) return ConnectTcp(std::string_view(value).substr(4));
  if (value.rfind("tty:", 0) == 0 && value.size() > 4) return OpenTty(value.substr(4));
  *understood = false;
  return -1;
}

void EnsureInitialized() {
  if (!TheHardware().initialized) InitSerialHardware();
}

// The UART at port, with its register offset, or nullptr.
Uart* UartAt(Hardware& h, uint16_t port, int* offset) {
  for (int i = 0; i < 4; ++i) {
    if ((port & ~7u) == kUartBases[i]) {
      *offset = port & 7;
      return &h.uart[i];
    }
  }
  return nullptr;
}

}  // namespace

void InitSerialHardware() {
  Hardware& h = TheHardware();
  static std::mutex init_mutex;
  std::lock_guard<std::mutex> once(init_mutex);
  if (h.initialized) return;
  bool any = false;
  for (int i = 0; i < 4; ++i) {
    const std::string name = "KELVORN_COM" + std::to_string(i + 1);
    const char* value = std::getenv(name.c_str());
    if (value == nullptr || *value == '\0') continue;
    bool understood = true;
    errno = 0;
    const int fd = OpenWiring(value, &understood);
    if (!understood) {
      HostDiagnostic(name + "=" + value + " is no serial wiring (fd:N, tcp:HOST:PORT, tty:PATH)");
      continue;
    }
    if (fd < 0) {
      HostDiagnostic("cannot open the serial wiring " + name + "=" + value +
                     (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
    std::lock_guard<std::mutex> lock(h.hw);
    Attach(h.uart[i], fd);
    any = true;
  }
  h.initialized = true;
  if (any) StartWireThread(h);
}

int CheckSerialWiring(int port, std::string* why) {
  const char* value = std::getenv(("KELVORN_COM" + std::to_string(port)).c_str());
  if (value == nullptr || *value == '\0') return 0;
  const std::string wiring = value;
  bool understood = true;
  errno = 0;
  int fd = -1;
  if (wiring.rfind("tty:", 0) == 0 && wiring.size() > 4) {
    fd = open(wiring.c_str() + 4, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } else {
    fd = OpenWiring(wiring, &understood);
  }
  if (!understood) {
    *why = "is no serial wiring (fd:N, tcp:HOST:PORT, tty:PATH)";
    return -1;
  }
  if (fd < 0) {
    *why = errno != 0 ? std::strerror(errno) : "cannot be opened";
    return -1;
  }
  if (wiring.rfind("fd:", 0) != 0) close(fd);
  return 1;
}

uint8_t PortIn(uint16_t port) {
  EnsureInitialized();
  Hardware& h = TheHardware();
  std::lock_guard<std::mutex> lock(h.hw);
  if (port == kPicMaskPort) return h.pic_mask;
  if (port == kPicCommandPort) return 0x00;
  int offset = 0;
  Uart* found = UartAt(h, port, &offset);
  if (found == nullptr || !found->present) return 0xFF;
  Uart& u = *found;
  const bool dlab = u.lcr & kLcrDlab;
  uint8_t value = 0xFF;
  switch (offset) {
    case 0:
      if (dlab) {
        value = static_cast<uint8_t>(u.divisor & 0xFF);
      } else {
        value = u.rbr;
        if (u.data_ready) {
          u.data_ready = false;
          Wake(h);  // room for the next byte from the wire
        }
      }
      break;
    case 1:
      value = dlab ? static_cast<uint8_t>(u.divisor >> 8) : u.ier;
      break;
    case 2:
      value = IirOf(u);
      if (value == 0x02) u.thre_pending = false;
      break;
    case 3:
      value = u.lcr;
      break;
    case 4:
      value = u.mcr;
      break;
    case 5:
      value = static_cast<uint8_t>((u.data_ready ? 0x01 : 0) | u.line_errors | (u.thr_full ? 0 : 0x60));
      u.line_errors = 0;
      break;
    case 6:
      value = u.msr;
      u.msr &= 0xF0;
      break;
    case 7:
      value = u.scr;
      break;
  }
  UpdateIrqLines(h);
  return value;
}

void PortOut(uint16_t port, uint8_t value) {
  EnsureInitialized();
  Hardware& h = TheHardware();
  std::lock_guard<std::mutex> lock(h.hw);
  if (port == kPicMaskPort) {
    h.pic_mask = value;
    Wake(h);  // an unmasked request may be waiting
    return;
  }
  if (port == kPicCommandPort) {
    if (value == kPicEndOfInterrupt) {  // non-specific: the highest in service
      for (int n = 0; n < 8; ++n) {
        if (h.pic_isr & (1 << n)) {
          h.pic_isr = static_cast<uint8_t>(h.pic_isr & ~(1 << n));
          break;
        }
      }
    } else if ((value & 0xF8) == 0x60) {  // specific end of interrupt
      h.pic_isr = static_cast<uint8_t>(h.pic_isr & ~(1 << (value & 7)));
    }
    Wake(h);
    return;
  }
  int offset = 0;
  Uart* found = UartAt(h, port, &offset);
  if (found == nullptr || !found->present) return;
  Uart& u = *found;
  const bool dlab = u.lcr & kLcrDlab;
  switch (offset) {
    case 0:
      if (dlab) {
        u.divisor = static_cast<uint16_t>((u.divisor & 0xFF00) | value);
      } else if (Connected(u)) {
        u.thr = value;
        u.thr_full = true;
        u.thre_pending = false;
        Wake(h);
      } else {
        u.thre_pending = true;  // sent into a line nobody listens on
      }
      break;
    case 1:
      if (dlab) {
        u.divisor = static_cast<uint16_t>((u.divisor & 0x00FF) | (value << 8));
      } else {
        u.ier = value & 0x0F;
        if ((u.ier & kIerTransmit) && !u.thr_full) u.thre_pending = true;
      }
      break;
    case 3:
      u.lcr = value;
      break;
    case 4: {
      const bool dtr_dropped = (u.mcr & kMcrDtr) && !(value & kMcrDtr);
      u.mcr = value & 0x1F;
      if (dtr_dropped && u.fd >= 0 && !u.hangup_pending) {
        u.hangup_pending = true;  // the wire thread closes it
        SetLinesDisconnected(u);
        Wake(h);
      }
      break;
    }
    case 7:
      u.scr = value;
      break;
    default:  // FCR (no FIFO on the 16450), LSR and MSR: no effect
      break;
  }
  UpdateIrqLines(h);
}

InterruptHandler GetIntVec(int vector) {
  return vector >= 0 && vector < 256 ? TheHardware().vectors[vector].load() : nullptr;
}

void SetIntVec(int vector, InterruptHandler handler) {
  if (vector < 0 || vector >= 256) return;
  Hardware& h = TheHardware();
  h.vectors[vector].store(handler);
  Wake(h);  // a request may have waited for its handler
}

void DisableInterrupts() {
  if (t_irq_depth++ == 0) TheHardware().irq.lock();
}

void EnableInterrupts() {
  if (t_irq_depth <= t_irq_floor) return;
  if (--t_irq_depth == 0) {
    Hardware& h = TheHardware();
    h.irq.unlock();
    if (h.delivery_wanted) Wake(h);
  }
}

void ResetSerialHardwareForTest() {
  Hardware& h = TheHardware();
  StopWireThread();
  if (t_irq_depth > 0) {
    t_irq_depth = t_irq_floor = 0;
    h.irq.unlock();
  }
  std::lock_guard<std::mutex> lock(h.hw);
  for (Uart& u : h.uart) {
    CloseWire(u);
    u = Uart{};
  }
  h.pic_mask = kPicStartMask;
  h.pic_irr = h.pic_isr = 0;
  for (bool& line : h.irq_line) line = false;
  for (auto& vector : h.vectors) vector.store(nullptr);
  h.delivery_wanted = false;
  h.stall_limit_ms = kSerialStallLimitMs;
  h.wait_budget_ms = kSerialWaitBudgetMs;
  h.initialized = false;
}

bool WireSerialPortForTest(int port, int fd) {
  if (port < 1 || port > 4) return false;
  Hardware& h = TheHardware();
  StopWireThread();  // so that no poll still watches a wire that Attach closes
  {
    std::lock_guard<std::mutex> lock(h.hw);
    Attach(h.uart[port - 1], fd);
    h.initialized = true;
  }
  StartWireThread(h);
  return true;
}

void SetSerialStallLimitForTest(int64_t ms) {
  Hardware& h = TheHardware();
  std::lock_guard<std::mutex> lock(h.hw);
  h.stall_limit_ms = ms;
}

void SetSerialWaitBudgetForTest(int64_t ms) {
  Hardware& h = TheHardware();
  std::lock_guard<std::mutex> lock(h.hw);
  h.wait_budget_ms = ms;
}

uint16_t SerialDivisorForTest(int port) {
  if (port < 1 || port > 4) return 0;
  Hardware& h = TheHardware();
  std::lock_guard<std::mutex> lock(h.hw);
  return h.uart[port - 1].divisor;
}

}  // namespace platform
