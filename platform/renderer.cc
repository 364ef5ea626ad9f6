#include "platform/renderer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/diagnostics.h"
#include "platform/process.h"
#include "platform/screen.h"

namespace platform {

namespace {

// Code page 437 as the PC's character generator draws it.
constexpr char32_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// PC colour numbers (blue = 1, red = 4) in the ANSI order (red = 1, blue = 4).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendCursorMove(std::string& out, int x, int y) {
  out += "\x1b[" + std::to_string(y) + ";" + std::to_string(x) + "H";
}

// The console terminal while the program runs.
struct Console {
  bool opened = false;
  int fd = -1;
  bool owns_fd = false;
  bool is_tty = false;
  bool handed_over = false;
  TerminalModel model;
  int cursor_x = 1, cursor_y = 1;  // BIOS cursor last drawn
  bool console_raw = false;
  termios console_saved{};
  bool stdin_raw = false;
  termios stdin_saved{};
  bool watch_size = false;  // RedrawConsoleOnResize was called
  bool too_small = false;   // the terminal is below 80 x 25: nothing is drawn
};

// Set by SIGWINCH; the next drawing looks at the terminal's size again.
volatile sig_atomic_t console_resized = 0;

Console& TheConsole() {
  static Console* console = new Console;  // outlives every exit path
  return *console;
}

// False when not all of bytes could be written: a terminal that is gone, or
// a FIFO whose reader stopped reading (its console never blocks the run).
bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd ready = {fd, POLLOUT, 0};
      if (poll(&ready, 1, 1000) == 1 && (ready.revents & POLLOUT) != 0) continue;
    }
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Keys arrive one by one and unechoed, Ctrl-C and Ctrl-S included, as the
// BIOS keyboard gives them; output processing is left as it was.
bool MakeRaw(int fd, termios* saved) {
  if (tcgetattr(fd, saved) != 0) return false;
  termios raw = *saved;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

void RestoreTerminalSettings(Console& c) {
  if (c.console_raw && c.fd >= 0) tcsetattr(c.fd, TCSADRAIN, &c.console_saved);
  c.console_raw = false;
  if (c.stdin_raw) tcsetattr(STDIN_FILENO, TCSADRAIN, &c.stdin_saved);
  c.stdin_raw = false;
}

// The hand-over around a child program run unmuted: the child finds the
// terminal as the shell left it, and gets the whole screen redrawn after.
void ReleaseTerminal() {
  Console& c = TheConsole();
  if (c.fd < 0 || c.handed_over) return;
  WriteAll(c.fd, TerminalRestoreSequence(c.cursor_x, c.cursor_y));
  RestoreTerminalSettings(c);
  c.handed_over = true;
}

void ReclaimTerminal() {
  Console& c = TheConsole();
  if (c.fd < 0 || !c.handed_over) return;
  c.handed_over = false;
  if (c.is_tty) c.console_raw = MakeRaw(c.fd, &c.console_saved);
  c.model = TerminalModel{};
  FlushScreen();
}

// Only async-signal-safe calls: the terminal's modes and a fixed reset,
// then the signal again at its default action.
void RestoreOnSignal(int sig) {
  Console& c = TheConsole();
  static constexpr char kReset[] = "\x1b[0m\x1b[0 q\x1b[?25h\x1b[25;1H\r\n";
  if (c.fd >= 0 && !c.handed_over) {
    ssize_t ignored = write(c.fd, kReset, sizeof kReset - 1);
    (void)ignored;  // a terminal that is gone needs no reset
  }
  if (c.console_raw && c.fd >= 0) tcsetattr(c.fd, TCSANOW, &c.console_saved);
  if (c.stdin_raw) tcsetattr(STDIN_FILENO, TCSANOW, &c.stdin_saved);
  raise(sig);  // SA_RESETHAND: the default action now
}

void NoteResize(int) { console_resized = 1; }

// Looks at the terminal's size after a resize: a terminal at least 80 x 25
// is drawn anew in full; a smaller one is cleared and told why nothing is
// drawn. Returns whether the screen may be drawn.
bool CheckConsoleSize(Console& c) {
  if (!c.watch_size || !c.is_tty || c.fd < 0) return true;
  if (console_resized == 0) return !c.too_small;
  console_resized = 0;
  winsize size{};
  const bool known = ioctl(c.fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0;
  c.model = TerminalModel{};  // whatever it showed is gone: draw it all
  c.too_small = known && (size.ws_col < 80 || size.ws_row < 25);
  if (c.too_small) {
    WriteAll(c.fd, "\x1b[0m\x1b[2J\x1b[H\x1b[0 q\x1b[?25hThe screen needs 80 x 25; this terminal is " +
                       std::to_string(size.ws_col) + " x " + std::to_string(size.ws_row) +
                       ". Make it larger to go on.");
  }
  return !c.too_small;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) { return kCp437[ch]; }

int UnicodeToCp437(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
  for (int i = 1; i < 256; ++i) {
    if (kCp437[i] == ch) return i;
  }
  return -1;
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string SgrForAttribute(uint8_t attr) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  std::string out = "\x1b[0;";
  out += std::to_string((fg & 8 ? 90 : 30) + kAnsiColour[fg & 7]);
  out += ";" + std::to_string(40 + kAnsiColour[bg]);
  if (attr & 0x80) out += ";5";
  out += "m";
  return out;
}

CursorLook CursorLookOf(int start, int end) {
  if ((start & 0x20) || start > end) return CursorLook::kHidden;
  return end - start + 1 >= 4 ? CursorLook::kBlock : CursorLook::kUnderline;
}

std::string RenderUpdate(TerminalModel& t, const ScreenSnapshot& s) {
  std::string out;
  const size_t size = static_cast<size_t>(s.columns) * s.rows * 2;
  const bool full = t.cells.size() != size;
  if (full) {
    out += "\x1b[0m\x1b[2J";
    t.cells.assign(size, 0);
    t.attr = -1;
    t.x = t.y = 0;
    t.look = -1;
  }
  for (int row = 0; row < s.rows; ++row) {
    for (int col = 0; col < s.columns; ++col) {
      const size_t i = (static_cast<size_t>(row) * s.columns + col) * 2;
      const uint8_t ch = s.cells[i];
      const uint8_t attr = s.cells[i + 1];
      if (!full && t.cells[i] == ch && t.cells[i + 1] == attr) continue;
      if (t.x != col + 1 || t.y != row + 1) AppendCursorMove(out, col + 1, row + 1);
      if (t.attr != attr) {
        out += SgrForAttribute(attr);
        t.attr = attr;
      }
      AppendUtf8(out, Cp437ToUnicode(ch));
      t.cells[i] = ch;
      t.cells[i + 1] = attr;
      // After the last column the terminal waits to wrap: place it anew.
      if (col + 1 < s.columns) {
        t.x = col + 2;
        t.y = row + 1;
      } else {
        t.x = t.y = 0;
      }
    }
  }

  const CursorLook look = CursorLookOf(s.cursor_start, s.cursor_end);
  if (look == CursorLook::kHidden) {
    if (t.look != static_cast<int>(CursorLook::kHidden)) out += "\x1b[?25l";
  } else {
    const int x = s.cursor_x < 1 ? 1 : (s.cursor_x > s.columns ? s.columns : s.cursor_x);
    const int y = s.cursor_y < 1 ? 1 : (s.cursor_y > s.rows ? s.rows : s.cursor_y);
    const bool was_visible = t.look == static_cast<int>(CursorLook::kUnderline) ||
                             t.look == static_cast<int>(CursorLook::kBlock);
    if (t.look != static_cast<int>(look)) {
      out += look == CursorLook::kBlock ? "\x1b[1 q" : "\x1b[3 q";
    }
    if (t.x != x || t.y != y) {
      AppendCursorMove(out, x, y);
      t.x = x;
      t.y = y;
    }
    if (!was_visible) out += "\x1b[?25h";
  }
  t.look = static_cast<int>(look);
  return out;
}

std::string TerminalRestoreSequence(int x, int y) {
  std::string out = "\x1b[0m\x1b[0 q\x1b[?25h";
  AppendCursorMove(out, x < 1 ? 1 : x, y < 1 ? 1 : y);
  return out;
}

std::string ConsoleSettingProblem(const std::string& value) {
  if (value == "none") return "";
  struct stat st;
  if (stat(value.c_str(), &st) != 0) return std::string("cannot be used (") + std::strerror(errno) + ")";
  if (S_ISFIFO(st.st_mode)) return "";
  if (S_ISCHR(st.st_mode)) {
    const int fd = open(value.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::string("cannot be opened (") + std::strerror(errno) + ")";
    const bool terminal = isatty(fd);
    close(fd);
    if (terminal) return "";
  }
  return "is not a terminal, a FIFO or none";
}

void OpenConsole() {
  Console& c = TheConsole();
  if (c.opened) return;
  c.opened = true;
  const char* wanted = std::getenv("KELVORN_CONSOLE");
  if (wanted != nullptr && std::strcmp(wanted, "none") == 0) return;
  if (wanted != nullptr && *wanted != '\0') {
    // Never created: a name that is wrong must not become a file that grows
    // with every run.
    const std::string problem = ConsoleSettingProblem(wanted);
    if (!problem.empty()) {
      HostDiagnostic(std::string("KELVORN_CONSOLE=") + wanted + " " + problem + ": no console");
      return;
    }
    struct stat st;
    const bool fifo = stat(wanted, &st) == 0 && S_ISFIFO(st.st_mode);
    // A FIFO without a reader gives ENXIO at once: no console for this run.
    c.fd = fifo ? open(wanted, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)
                : open(wanted, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (c.fd < 0 && !(fifo && errno == ENXIO)) {
      HostDiagnostic(std::string("cannot open the console ") + wanted + ": " + std::strerror(errno));
    }
  } else if (isatty(STDOUT_FILENO)) {
    c.fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (c.fd < 0) c.fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  }
  if (c.fd < 0) return;
  c.owns_fd = true;
  c.is_tty = isatty(c.fd);
  if (c.is_tty) {
    c.console_raw = MakeRaw(c.fd, &c.console_saved);
    SetTerminalHandover(ReleaseTerminal, ReclaimTerminal);
  }
}

bool ConsoleActive() {
  const Console& c = TheConsole();
  return c.fd >= 0 && !c.handed_over;
}

void DrawOnConsole(const ScreenSnapshot& screen) {
  Console& c = TheConsole();
  if (c.fd < 0 || c.handed_over) return;
  c.cursor_x = screen.cursor_x;
  c.cursor_y = screen.cursor_y;
  if (!CheckConsoleSize(c)) return;
  const std::string bytes = RenderUpdate(c.model, screen);
  if (!bytes.empty() && !WriteAll(c.fd, bytes) && !c.is_tty) {
    // A FIFO whose reader left or stalled: the drawing is for no one now.
    if (c.owns_fd) close(c.fd);
    c.fd = -1;
    c.owns_fd = false;
  }
}

void CloseConsole(int cursor_x, int cursor_y) {
  Console& c = TheConsole();
  if (c.fd >= 0 && !c.handed_over) WriteAll(c.fd, TerminalRestoreSequence(cursor_x, cursor_y));
  RestoreTerminalSettings(c);
  if (c.fd >= 0 && c.owns_fd) close(c.fd);
  c.fd = -1;
  c.owns_fd = false;
  c.is_tty = false;
  c.handed_over = false;
  c.model = TerminalModel{};
}

void RingConsoleBell() {
  if (ConsoleActive()) WriteAll(TheConsole().fd, "\a");
}

void HandOverConsole() { ReleaseTerminal(); }

void WriteOnHandedOverConsole(std::string_view text, uint8_t attr) {
  const Console& c = TheConsole();
  if (c.fd < 0 || !c.handed_over) return;
  std::string out = SgrForAttribute(attr);
  for (char ch : text) {
    const uint8_t b = static_cast<uint8_t>(ch);
    if (b == '\r' || b == '\n') {
      out += ch;
    } else {
      AppendUtf8(out, Cp437ToUnicode(b));
    }
  }
  out += "\x1b[0m";
  WriteAll(c.fd, out);
}

void TakeBackConsole() { ReclaimTerminal(); }

void RestoreConsoleOnSignals() {
  struct sigaction action {};
  action.sa_handler = RestoreOnSignal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(sig, &action, nullptr);
}

void RedrawConsoleOnResize() {
  Console& c = TheConsole();
  c.watch_size = true;
  console_resized = 1;  // the size at start counts too
  struct sigaction action {};
  action.sa_handler = NoteResize;
  action.sa_flags = 0;  // no SA_RESTART: a wait for a key wakes to redraw
  sigemptyset(&action.sa_mask);
  sigaction(SIGWINCH, &action, nullptr);
}

void WaitForRoomyConsole() {
  for (;;) {
    Console& c = TheConsole();
    if (!CheckConsoleSize(c)) {
      poll(nullptr, 0, 100);
      continue;
    }
    if (c.model.cells.empty()) FlushScreen();  // drawn again after a resize
    return;
  }
}

int KeyboardInputFd(bool* utf8) {
  OpenConsole();
  const Console& c = TheConsole();
  *utf8 = isatty(STDIN_FILENO);
  if (!*utf8) return STDIN_FILENO;  // typed into a pipe or file
  return c.fd >= 0 && c.is_tty ? c.fd : STDIN_FILENO;
}

void EnsureKeyboardRaw() {
  Console& c = TheConsole();
  bool utf8 = false;
  if (KeyboardInputFd(&utf8) != STDIN_FILENO || c.stdin_raw) return;
  if (isatty(STDIN_FILENO)) c.stdin_raw = MakeRaw(STDIN_FILENO, &c.stdin_saved);
}

void SetConsoleForTest(int out_fd) {
  Console& c = TheConsole();
  if (c.owns_fd) {
    CloseConsole(1, 1);
  } else {
    c.fd = -1;  // the test's descriptor may be gone already: write nothing
    c.handed_over = false;
    c.model = TerminalModel{};
  }
  c.opened = true;
  c.fd = out_fd;
  c.owns_fd = false;
}

void ReopenConsoleForTest() {
  SetConsoleForTest(-1);
  TheConsole().opened = false;
  OpenConsole();
}

}  // namespace platform
