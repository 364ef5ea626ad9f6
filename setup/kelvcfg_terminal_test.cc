// kelvcfg on a real terminal (a pseudo-terminal): what only a terminal
// shows (the bell, the cursor shapes), and one whole run as a SysOp makes it
// at the console.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "common/pstring.h"
#include "setup/kelvcfg_test_fixture.h"

namespace setup_test {
namespace {

// What a terminal shows from bytes, as it happens: a row's text each time
// the cursor leaves a row that was written to, "block" and "underline" for
// the cursor shapes, "bell" for the bell. Cursor positioning and clearing
// are followed, colours skipped, characters kept in UTF-8.
std::vector<std::string> TerminalEvents(std::string_view bytes, std::vector<std::string>* rows = nullptr) {
  std::vector<std::vector<std::string>> cells(25, std::vector<std::string>(80, " "));
  std::vector<std::string> events;
  int x = 0, y = 0;
  bool written = false;
  auto row_text = [&cells](int row) {
    std::string text;
    for (const std::string& cell : cells[row]) text += cell;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  auto leave_row = [&] {
    if (written) events.push_back("row " + std::to_string(y + 1) + ": " + row_text(y));
    written = false;
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7e)) ++j;
      const std::string params(bytes.substr(i + 2, j - i - 2));
      const char final = j < bytes.size() ? bytes[j] : 0;
      if (final == 'H') {
        int row = 1, column = 1;
        std::sscanf(params.c_str(), "%d;%d", &row, &column);
        if (row - 1 != y) leave_row();
        y = std::clamp(row - 1, 0, 24);
        x = std::clamp(column - 1, 0, 79);
      } else if (final == 'J' && params == "2") {
        for (auto& r : cells) std::fill(r.begin(), r.end(), " ");
      } else if (final == 'q' && params == "1 ") {
        events.push_back("block");
      } else if (final == 'q' && params == "3 ") {
        events.push_back("underline");
      }
      i = j + 1;
      continue;
    }
    if (c == '\a') {
      events.push_back("bell");
    } else if (c == '\r') {
      x = 0;
    } else if (c == '\n') {
      leave_row();
      y = std::min(y + 1, 24);
    } else if (c >= 0x20) {
      std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      cells[y][x] = std::string(bytes.substr(i, length));
      written = true;
      i += length;
      if (++x == 80) {
        leave_row();
        x = 0;
        y = std::min(y + 1, 24);
      }
      continue;
    }
    ++i;
  }
  leave_row();
  if (rows != nullptr) {
    rows->clear();
    for (int r = 0; r < 25; ++r) rows->push_back(row_text(r));
  }
  return events;
}

// Whether events holds wanted in this order (others may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& events,
                                   const std::vector<std::string>& wanted) {
  auto at = events.begin();
  for (const std::string& w : wanted) {
    at = std::find(at, events.end(), w);
    if (at == events.end()) return ::testing::AssertionFailure() << "not seen in order: " << w;
    ++at;
  }
  return ::testing::AssertionSuccess();
}

// kelvcfg with a pseudo-terminal: either as its console only (keys still on
// a pipe as standard input), or as its controlling terminal with standard
// input and output on it, the way a SysOp starts it.
class TerminalKelvcfg {
 public:
  enum class Mode { kConsoleOnly, kWholeTerminal };

  TerminalKelvcfg(const SetupBbs& bbs, Mode mode, const EnvList& more_env = {}) : mode_(mode) {
    signal(SIGPIPE, SIG_IGN);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, &size) != 0) return;
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    EnvList env = {{"KELVORN_SCREEN_DUMP", bbs.Host("frames.dump")}, {"TERM", "xterm"},
                   {"KELVORN_TEXTS", bbs.Host("texts")}};
    env.push_back({"KELVORN_CONSOLE", mode == Mode::kConsoleOnly ? std::string(name) : ""});
    env.insert(env.end(), more_env.begin(), more_env.end());
    std::vector<std::string> environment = kelvorn_test::ChildEnvironment(bbs.root(), env);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string program = KELVCFG_PATH;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const std::string cwd = bbs.StartDirHost();
    const std::string output = bbs.Host("output.txt");
    int keys[2] = {-1, -1};
    if (mode == Mode::kConsoleOnly && pipe(keys) != 0) return;

    pid_ = fork();
    if (pid_ == 0) {
      if (mode == Mode::kConsoleOnly) {
        dup2(keys[0], 0);
        int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(out, 2);
      } else {
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, 0);
        dup2(slave_, 1);
        dup2(slave_, 2);
      }
      if (chdir(cwd.c_str()) != 0) _exit(127);
      execve(program.c_str(), argv, envp.data());
      _exit(127);
    }
    if (mode == Mode::kConsoleOnly) {
      close(keys[0]);
      keys_ = keys[1];
      fcntl(keys_, F_SETFD, FD_CLOEXEC);
    }
    reader_ = std::thread([this] {
      char buffer[4096];
      for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
        std::lock_guard<std::mutex> lock(mutex_);
        shown_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  ~TerminalKelvcfg() {
    if (pid_ > 0 && !reaped_) kill(pid_, SIGKILL);
    Finish();
    close(master_);
  }

  bool Type(const std::vector<std::string>& chunks) {
    const std::string task = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_);
    auto alive = [this] { return Alive(); };
    if (mode_ == Mode::kConsoleOnly) return TypeIntoPipe(keys_, task, chunks, alive);
    // Bytes typed at a terminal reach its input queue a moment after the
    // write, so an empty queue alone does not say they were read: kelvcfg's
    // count of bytes read must have grown by them too (it reads nothing
    // else while it waits for a key).
    for (const std::string& chunk : chunks) {
      const uint64_t before = BytesRead();
      auto taken = [&] { return Unread(slave_) == 0 && BytesRead() >= before + chunk.size(); };
      if (!TypeChunks(master_, task, {chunk}, alive, taken)) return false;
    }
    return true;
  }

  // Waits for the end (killed after 30 s) and for the terminal to have
  // passed on all kelvcfg wrote; the exit status, -1 after a kill.
  int Finish() {
    if (keys_ >= 0) close(keys_);
    keys_ = -1;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Alive() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (Alive()) kill(pid_, SIGKILL);
    while (Alive()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // With the last holder of the terminal gone the reader gets the rest
    // and then the end.
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
    if (reader_.joinable()) reader_.join();
    return status_;
  }

  // Ends kelvcfg with sig (0: lets it end by itself) and gives the
  // terminal's modes once it is gone, before the terminal itself is closed;
  // the exit status as Finish.
  int EndBySignal(int sig, termios* modes) {
    if (sig != 0) kill(pid_, sig);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Alive() && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    tcgetattr(slave_, modes);
    return Finish();
  }

  // Gives the terminal a new size, as a terminal window does when it is
  // resized (kelvcfg gets SIGWINCH).
  void Resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
  }

  // Waits up to 10 s for the terminal to have been sent text.
  bool WaitForShown(std::string_view text) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < limit) {
      if (Shown().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Everything the terminal was sent: complete after Finish.
  std::string Shown() {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

 private:
  bool Alive() {
    if (reaped_ || pid_ <= 0) return false;
    int wstatus = 0;
    if (waitpid(pid_, &wstatus, WNOHANG) != pid_) return true;
    reaped_ = true;
    status_ = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return false;
  }

  // The bytes kelvcfg has read through its read calls.
  uint64_t BytesRead() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/io");
    std::string name;
    uint64_t value = 0;
    while (in >> name >> value) {
      if (name == "rchar:") return value;
    }
    return 0;
  }

  Mode mode_;
  int master_ = -1, slave_ = -1, keys_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  std::mutex mutex_;
  std::string shown_;
  std::thread reader_;
};

constexpr std::string_view kBlockCursor = "\x1b[1 q";
constexpr std::string_view kUnderlineCursor = "\x1b[3 q";

TEST(TerminalTest, TheFieldShowsItsModeInTheCursorAndRefusalsRingTheBell) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  TerminalKelvcfg k(bbs, TerminalKelvcfg::Mode::kConsoleOnly);
  // Ins in the SysOp name field; in the BBS directory field, which starts
  // in insert mode, Ins again and then a refused Tab.
  ASSERT_TRUE(k.Type({"\r", "1", "\x1b[2~", "\r", "\r", "3", "\x1b[2~", "\t", "\r", "\r",
                      std::string(kEsc)}));
  EXPECT_EQ(k.Finish(), 0);
  const std::vector<std::string> events = TerminalEvents(k.Shown());
  const std::string sysop_screen = "row 5: Who is the SysOp of \"Kelvorn Test BBS\"?";
  const std::string sysop_asked = "row 9: \"Test SysOp\", is this correct [Y/n]?";
  const std::string bbs_screen = "row 7:                     <Example> C:\\BBS";
  EXPECT_TRUE(InOrder(events, {sysop_screen, "block", sysop_asked, bbs_screen, "underline", "bell",
                               "row 10: \"C:\\BBS\", is this correct [Y/n]?"}));
  // The insert cursor stays from one field to the next, and nothing rang
  // before the Tab.
  const auto asked = std::find(events.begin(), events.end(), sysop_asked);
  const auto second = std::find(asked, events.end(), bbs_screen);
  EXPECT_EQ(std::find(asked, second, "underline"), second);
  EXPECT_EQ(std::find(events.begin(), second, "bell"), second);
}

TEST(TerminalTest, AFirstRunAndTheNextStartAtTheConsole) {
  SetupBbs bbs;
  for (const char* name : {"YESVIRI.CLR", "YESVIRI.MSG", "NOVIRI.CLR", "NOVIRI.MSG", "BAD-CRC.CLR",
                           "BAD-CRC.MSG"}) {
    bbs.Write(std::string("texts/") + name, name);
  }
  {
    TerminalKelvcfg k(bbs, TerminalKelvcfg::Mode::kWholeTerminal);
    ASSERT_TRUE(k.Type(FirstRunKeys()));
    EXPECT_EQ(k.Finish(), 0);
    std::vector<std::string> last_screen;
    const std::vector<std::string> events = TerminalEvents(k.Shown(), &last_screen);
    EXPECT_TRUE(InOrder(events, {
        "row 1: Kvorn695.Dat file not found...",
        "row 5:   <ENTER>=Abort, DOS=Shell - Example: C:\\BBS",
        "row 3:  Please enter the \"Full Path\" to you BBS directory? : C:\\BBS",
        "row 7: DataFile not found... Please Wait While I create one...Done!",
        "row 10: \"C:\\BBS\", is this correct [Y/n]?",
        "row 17: Do you want to utilize the NOSCAN feature [Y/n]?",
        "row 24: <Hit Enter>",
        "row 2: Kelvorn Version 6.95 Config Creator \"Main Menu\"",
        "row 12:                       Thank You for using Kelvorn v6.95"}));
    ASSERT_EQ(last_screen.size(), 25u);
    EXPECT_EQ(last_screen[11], "                      Thank You for using Kelvorn v6.95");
    // The logo's blocks in UTF-8.
    EXPECT_NE(k.Shown().find("\u2588"), std::string::npos);
  }
  const std::string saved = bbs.DataFile();
  ASSERT_EQ(saved.size(), 1984u);
  EXPECT_EQ(common::ReadPString(std::span(reinterpret_cast<const uint8_t*>(saved.data()), saved.size()),
                                common::config_field::kBbsPath),
            "C:\\BBS");

  // The next start is no first run: the title, the menu, and out.
  TerminalKelvcfg again(bbs, TerminalKelvcfg::Mode::kWholeTerminal);
  ASSERT_TRUE(again.Type({"\r", std::string(kEsc)}));
  EXPECT_EQ(again.Finish(), 0);
  const std::vector<std::string> events = TerminalEvents(again.Shown());
  EXPECT_TRUE(InOrder(events, {"row 24: <Hit Enter>",
                               "row 2: Kelvorn Version 6.95 Config Creator \"Main Menu\"",
                               "row 12:                       Thank You for using Kelvorn v6.95"}));
  EXPECT_EQ(again.Shown().find("Kvorn695.Dat"), std::string::npos);
  EXPECT_EQ(bbs.DataFile(), saved);
}

TEST(TerminalTest, TheShellsOutputStandsBesideThePauseUntilEnter) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  TerminalKelvcfg k(bbs, TerminalKelvcfg::Mode::kWholeTerminal);
  ASSERT_TRUE(k.Type({"\r", "d", "printf \"[%s]\\n\" \"a    b\"\r"}));
  ASSERT_TRUE(k.WaitForShown("---- Hit ENTER ----"));
  const std::string before_enter = k.Shown();
  ASSERT_TRUE(k.Type({"\r", std::string(kEsc)})) << k.Shown();
  EXPECT_EQ(k.Finish(), 0);
  const std::string shown = k.Shown();
  // The command's words as it printed them, blanks and all, then the pause,
  // with nothing cleared between them.
  const std::size_t output = before_enter.find("[a    b]\r\n");
  ASSERT_NE(output, std::string::npos) << before_enter;
  const std::size_t pause = before_enter.find("---- Hit ENTER ----", output);
  ASSERT_NE(pause, std::string::npos);
  EXPECT_EQ(before_enter.substr(output, pause - output).find("\x1b[2J"), std::string::npos);
  // Only after ENTER is the screen drawn again: the menu comes back whole.
  EXPECT_EQ(before_enter.find("\x1b[2J", pause), std::string::npos);
  const std::size_t redrawn = shown.find("\x1b[2J", pause);
  ASSERT_NE(redrawn, std::string::npos);
  EXPECT_NE(shown.find("Menu\"", redrawn), std::string::npos);
}

class TerminalSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(TerminalSignalTest, PutsTheTerminalBack) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  const std::string saved = bbs.DataFile();
  TerminalKelvcfg k(bbs, TerminalKelvcfg::Mode::kWholeTerminal);
  ASSERT_TRUE(k.Type({"\r", "1"}));  // in the SysOp name field, insert cursor and all
  termios modes{};
  k.EndBySignal(GetParam(), &modes);
  EXPECT_NE(modes.c_lflag & ECHO, 0u) << "echo";
  EXPECT_NE(modes.c_lflag & ICANON, 0u) << "line editing";
  EXPECT_NE(modes.c_lflag & ISIG, 0u) << "Ctrl-C";
  const std::string shown = k.Shown();
  const std::size_t reset = shown.rfind("\x1b[0m\x1b[0 q\x1b[?25h");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_EQ(shown.find("\x1b[", reset + 15), shown.find("\x1b[25;1H", reset));
  EXPECT_EQ(bbs.DataFile(), saved);  // no half-written settings
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminalSignalTest, ::testing::Values(SIGTERM, SIGHUP),
                         [](const auto& tested) {
                           return std::string(tested.param == SIGTERM ? "SIGTERM" : "SIGHUP");
                         });

TEST(TerminalTest, AResizedTerminalIsDrawnAnewAndASmallOneIsTold) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  TerminalKelvcfg k(bbs, TerminalKelvcfg::Mode::kWholeTerminal);
  ASSERT_TRUE(k.Type({"\r"}));
  ASSERT_TRUE(k.WaitForShown("Menu\""));
  k.Resize(60, 20);
  ASSERT_TRUE(k.WaitForShown("The screen needs 80 x 25; this terminal is 60 x 20."));
  const std::size_t told = k.Shown().size();
  k.Resize(100, 30);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (k.Shown().find("Enter Selection", told) == std::string::npos &&
         std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const std::string shown = k.Shown();
  // Large enough again: cleared and drawn whole, the menu's last line too.
  const std::size_t cleared = shown.find("\x1b[2J", told);
  ASSERT_NE(cleared, std::string::npos);
  std::vector<std::string> rows;
  TerminalEvents(shown.substr(cleared), &rows);
  EXPECT_EQ(rows[1], "Kelvorn Version 6.95 Config Creator \"Main Menu\"");
  EXPECT_EQ(rows[16], "Enter Selection [?] to Change, [ENTER]=Options Menu, Hit [Esc] when done.");
  ASSERT_TRUE(k.Type({std::string(kEsc)}));
  EXPECT_EQ(k.Finish(), 0);
}

TEST(TerminalTest, AFailedSaveEndsOnALineOfItsOwnWithTheTerminalBack) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  TerminalKelvcfg k(bbs, TerminalKelvcfg::Mode::kWholeTerminal,
                    {{"KELVORN_FAULTS", "kelvcfg/write:*/KVORN695.DAT:1+:ENOSPC"}});
  ASSERT_TRUE(k.Type({"\r", std::string(kEsc)}));
  termios modes{};
  EXPECT_EQ(k.EndBySignal(0, &modes), 101);
  EXPECT_NE(modes.c_lflag & ECHO, 0u);
  EXPECT_NE(modes.c_lflag & ICANON, 0u);
  const std::string shown = k.Shown();
  const std::size_t error = shown.find("Runtime error 101");
  ASSERT_NE(error, std::string::npos) << shown;
  // After the terminal's reset, at the start of the line below the menu's
  // selection line, not run on from it.
  const std::string before = shown.substr(0, error);
  EXPECT_TRUE(before.ends_with(";1H")) << before.substr(before.size() - 40);
  std::vector<std::string> rows;
  TerminalEvents(shown, &rows);
  EXPECT_EQ(rows[16], "Enter Selection [?] to Change, [ENTER]=Options Menu, Hit [Esc] when done.");
  EXPECT_EQ(rows[17], "Runtime error 101");
  EXPECT_EQ(bbs.DataFile(), InstalledDataFile());
}

}  // namespace
}  // namespace setup_test
