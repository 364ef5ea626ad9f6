#include "platform/renderer.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/drives.h"
#include "platform/test_processes.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

std::string Utf8(char32_t ch) {
  std::string out;
  AppendUtf8(out, ch);
  return out;
}

// The C library's own CP437 converter agrees on every character above 7Fh.
TEST(Cp437, UpperHalfMatchesTheSystemConverter) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (int c = 0x80; c <= 0xFF; ++c) {
    char in[1] = {static_cast<char>(c)};
    char out[8] = {};
    char* in_p = in;
    char* out_p = out;
    size_t in_left = 1, out_left = sizeof out;
    ASSERT_NE(iconv(cd, &in_p, &in_left, &out_p, &out_left), static_cast<size_t>(-1)) << c;
    EXPECT_EQ(Utf8(Cp437ToUnicode(static_cast<uint8_t>(c))), std::string(out, out_p)) << "char " << c;
  }
  iconv_close(cd);
}

TEST(Cp437, LowerHalfIsAsciiWithThePcGlyphs) {
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(c)), char32_t(c));
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(Cp437ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(0x0F), U'\u263C');
  EXPECT_EQ(Cp437ToUnicode(0x1B), U'\u2190');
  EXPECT_EQ(Cp437ToUnicode(0x1F), U'\u25BC');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
}

TEST(Cp437, EveryCharacterMapsBack) {
  for (int c = 1; c <= 0xFF; ++c) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(c))), c) << c;
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign is not in the page
}

TEST(Utf8, EncodesEveryLength) {
  EXPECT_EQ(Utf8(U'A'), "A");
  EXPECT_EQ(Utf8(U'\u00E9'), "\xC3\xA9");
  EXPECT_EQ(Utf8(U'\u2592'), "\xE2\x96\x92");
  EXPECT_EQ(Utf8(U'\U0001F600'), "\xF0\x9F\x98\x80");
}

TEST(Sgr, AttributesBecomeTheSixteenColoursAndBlink) {
  struct Case {
    uint8_t attr;
    const char* sgr;
  } cases[] = {
      {0x07, "\x1b[0;37;40m"},    // light grey on black
      {0x06, "\x1b[0;33;40m"},    // brown
      {0x1E, "\x1b[0;93;44m"},    // yellow on blue
      {0x4F, "\x1b[0;97;41m"},    // white on red
      {0x71, "\x1b[0;34;47m"},    // blue on light grey
      {0x38, "\x1b[0;90;46m"},    // dark grey on cyan
      {0x8C, "\x1b[0;91;40;5m"},  // blinking light red
      {0xDD, "\x1b[0;95;45;5m"},  // blinking light magenta on magenta
  };
  for (const Case& c : cases) EXPECT_EQ(SgrForAttribute(c.attr), c.sgr) << int(c.attr);
}

TEST(CursorLook, ShapesFromScanLines) {
  struct Case {
    int start, end;
    CursorLook look;
  } cases[] = {
      {6, 7, CursorLook::kUnderline}, {11, 12, CursorLook::kUnderline},
      {0, 7, CursorLook::kBlock},     {2, 7, CursorLook::kBlock},
      {2, 12, CursorLook::kBlock},    {14, 0, CursorLook::kHidden},
      {0x20, 0, CursorLook::kHidden}, {0x26, 7, CursorLook::kHidden},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CursorLookOf(c.start, c.end), c.look) << c.start << "/" << c.end;
  }
}

// A 3 x 2 screen: "Hi" and a medium shade in yellow on blue above two blanks
// and a blinking light red x; the cursor at column 2 of row 1.
struct SmallScreen {
  uint8_t cells[12] = {'H', 0x07, 'i', 0x07, 0xB1, 0x1E, ' ', 0x07, ' ', 0x07, 'x', 0x8C};
  ScreenSnapshot Snap(int x, int y, int start = 6, int end = 7) {
    ScreenSnapshot s;
    s.columns = 3;
    s.rows = 2;
    s.cells = cells;
    s.cursor_x = x;
    s.cursor_y = y;
    s.cursor_start = start;
    s.cursor_end = end;
    return s;
  }
};

TEST(RenderUpdate, FirstDrawClearsAndDrawsEveryCell) {
  SmallScreen screen;
  TerminalModel terminal;
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(2, 1)),
            "\x1b[0m\x1b[2J"
            "\x1b[1;1H\x1b[0;37;40mHi\x1b[0;93;44m\xE2\x96\x92"
            "\x1b[2;1H\x1b[0;37;40m  \x1b[0;91;40;5mx"
            "\x1b[3 q\x1b[1;2H\x1b[?25h");
}

TEST(RenderUpdate, LaterDrawsSendOnlyWhatChanged) {
  SmallScreen screen;
  TerminalModel terminal;
  RenderUpdate(terminal, screen.Snap(2, 1));
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(2, 1)), "");

  screen.cells[8] = 'Q';  // column 2 of row 2, light grey
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(2, 1)), "\x1b[2;2H\x1b[0;37;40mQ\x1b[1;2H");

  // Two neighbours in the same colour go out as one run.
  screen.cells[0] = 'h';
  screen.cells[2] = 'o';
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(3, 1)), "\x1b[1;1Hho");

  // Only the attribute changes: the character is drawn again in it.
  screen.cells[1] = 0x0E;
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(3, 1)), "\x1b[1;1H\x1b[0;93;40mh\x1b[1;3H");
}

TEST(RenderUpdate, CursorShapesAndHiding) {
  SmallScreen screen;
  TerminalModel terminal;
  RenderUpdate(terminal, screen.Snap(1, 2));
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(1, 2, 14, 0)), "\x1b[?25l");
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(3, 2, 14, 0)), "");  // a hidden cursor is not moved
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(3, 2, 0, 7)), "\x1b[1 q\x1b[2;3H\x1b[?25h");
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(3, 2, 6, 7)), "\x1b[3 q");
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(1, 1, 6, 7)), "\x1b[1;1H");
}

TEST(RenderUpdate, HiddenCursorOnAFreshTerminal) {
  SmallScreen screen;
  TerminalModel terminal;
  const std::string out = RenderUpdate(terminal, screen.Snap(1, 1, 14, 0));
  EXPECT_EQ(out.substr(out.size() - 6), "\x1b[?25l");
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);
}

TEST(RenderUpdate, ForgottenTerminalIsDrawnAgainInFull) {
  SmallScreen screen;
  TerminalModel terminal;
  const std::string first = RenderUpdate(terminal, screen.Snap(2, 1));
  terminal = TerminalModel{};
  EXPECT_EQ(RenderUpdate(terminal, screen.Snap(2, 1)), first);
}

TEST(TerminalRestore, ResetsColoursShapeAndShowsTheCursorWhereItWas) {
  EXPECT_EQ(TerminalRestoreSequence(5, 3), "\x1b[0m\x1b[0 q\x1b[?25h\x1b[3;5H");
}

// A pseudo-terminal standing in for the SysOp's terminal.
class PtyConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_path_ = ptsname(master_);
    // Keep the slave open so its settings can be read at any time.
    slave_ = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    termios t{};
    ASSERT_EQ(tcgetattr(slave_, &t), 0);
    t.c_lflag |= ECHO | ICANON | ISIG;
    t.c_oflag &= ~OPOST;  // the bytes as the renderer wrote them
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &t), 0);
    setenv("KELVORN_CONSOLE", slave_path_.c_str(), 1);
    InitDrives("B=/usr/bin");  // for the child, whatever an earlier test mapped
    ResetScreenForTest();
    ReopenConsoleForTest();
    Drain();  // what opening and closing consoles before left on the line
  }
  void TearDown() override {
    SetConsoleForTest(-1);
    setenv("KELVORN_CONSOLE", "none", 1);
    close(slave_);
    close(master_);
  }
  // Everything the renderer has written so far.
  std::string Drain() {
    std::string out;
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, 50) == 1 && (p.revents & POLLIN)) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }
  tcflag_t LocalFlags() {
    termios t{};
    tcgetattr(slave_, &t);
    return t.c_lflag;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

TEST_F(PtyConsole, RawWhileDrawingAndPutBackAtTeardown) {
  EXPECT_TRUE(ConsoleActive());
  EXPECT_EQ(LocalFlags() & (ECHO | ICANON | ISIG), 0u);

  FlushScreen();
  const std::string first = Drain();
  EXPECT_EQ(first.rfind("\x1b[0m\x1b[2J", 0), 0u) << ::testing::PrintToString(first);

  GotoXY(10, 5);
  TextColor(14);
  TextBackground(1);
  ConsoleWrite("OK");
  EXPECT_EQ(Drain(), "\x1b[5;10H\x1b[0;93;44mOK");

  SetCursorShape(14, 0);
  EXPECT_EQ(Drain(), "\x1b[?25l");

  ScreenTeardownForTest();
  EXPECT_EQ(Drain(), "\x1b[0m\x1b[0 q\x1b[?25h\x1b[5;12H");
  EXPECT_EQ(LocalFlags() & (ECHO | ICANON | ISIG), tcflag_t(ECHO | ICANON | ISIG));
  EXPECT_FALSE(ConsoleActive());
}

// An unmuted child gets the terminal as the shell had it, and the screen is
// drawn again in full when it returns.
TEST_F(PtyConsole, HandedOverAroundAnUnmutedChild) {
  ConsoleWrite("before");
  Drain();
  SetChildOutputMuted(false);
  AllowHostProgram("/usr/bin/true");
  const ExecResult result = Exec("B:\\TRUE", "");
  SetChildOutputMuted(true);
  ASSERT_EQ(result.dos_error, 0);
  const std::string out = Drain();
  const std::string restore = TerminalRestoreSequence(7, 1);
  ASSERT_EQ(out.rfind(restore, 0), 0u) << out;
  EXPECT_NE(out.find("\x1b[0m\x1b[2J", restore.size()), std::string::npos);
  EXPECT_NE(out.find("before"), std::string::npos);
  EXPECT_EQ(LocalFlags() & (ECHO | ICANON), 0u);
}

// The console is a terminal, a FIFO or none: a path that names neither is
// never made or written (it would grow with every run), a FIFO without a
// reader is no console, and a FIFO with one receives the drawing.
TEST(ConsoleChoice, NoneAFifoOrNothingButNeverAFile) {
  TempDir dir;
  setenv("KELVORN_CONSOLE", "none", 1);
  ReopenConsoleForTest();
  EXPECT_FALSE(ConsoleActive());

  const std::string plain = dir.Write("plain", "");
  for (const std::string& path : {dir / "missing", plain, dir.path()}) {
    SCOPED_TRACE(path);
    setenv("KELVORN_CONSOLE", path.c_str(), 1);
    ReopenConsoleForTest();
    EXPECT_FALSE(ConsoleActive());
    EXPECT_FALSE(ConsoleSettingProblem(path).empty());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_EQ(dir.Read("plain"), "");

  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ConsoleSettingProblem(fifo), "");
  setenv("KELVORN_CONSOLE", fifo.c_str(), 1);
  ReopenConsoleForTest();
  EXPECT_FALSE(ConsoleActive());  // nobody reads it

  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ResetScreenForTest();
  ReopenConsoleForTest();
  ASSERT_TRUE(ConsoleActive());
  ConsoleWrite("\x01 fifo");
  SetConsoleForTest(-1);
  setenv("KELVORN_CONSOLE", "none", 1);
  std::string drawn;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) drawn.append(buffer, n);
  close(reader);
  EXPECT_EQ(drawn.rfind("\x1b[0m\x1b[2J", 0), 0u);
  EXPECT_NE(drawn.find("\xE2\x98\xBA fifo"), std::string::npos);
}

}  // namespace
}  // namespace platform
