#include "platform/screen.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/renderer.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("KELVORN_SCREEN_DUMP");
    ResetScreenForTest();
  }
  void TearDown() override {
    unsetenv("KELVORN_SCREEN_DUMP");
    ResetScreenForTest();
  }
  // Row y from column x on, n characters.
  static std::string Text(int x, int y, size_t n) { return RowText(y).substr(x - 1, n); }
};

TEST_F(ScreenTest, StartsBlankInLightGreyWithTheNormalCursor) {
  EXPECT_EQ(RowText(1), std::string(80, ' '));
  EXPECT_EQ(CellAttr(80, 25), 0x07);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(TextAttr(), 0x07);
  int start = 0, end = 0;
  GetCursorShape(&start, &end);
  EXPECT_EQ(start, 6);
  EXPECT_EQ(end, 7);
  EXPECT_TRUE(DirectVideo());
}

TEST_F(ScreenTest, WritesLandAtTheCursorInTheTextAttribute) {
  GotoXY(4, 22);
  TextColor(15);
  TextBackground(0);
  ConsoleWrite("Done");
  EXPECT_EQ(Text(4, 22, 4), "Done");
  EXPECT_EQ(CellAttr(4, 22), 0x0F);
  EXPECT_EQ(CellAttr(8, 22), 0x07);
  EXPECT_EQ(WhereX(), 8);
  EXPECT_EQ(WhereY(), 22);
  // The bytes of video memory are the same cells.
  const uint8_t* cell = VideoMemory() + ((22 - 1) * 80 + (4 - 1)) * 2;
  EXPECT_EQ(cell[0], 'D');
  EXPECT_EQ(cell[1], 0x0F);
}

TEST_F(ScreenTest, ControlCharacters) {
  GotoXY(10, 3);
  ConsoleWrite("ab\rX");
  EXPECT_EQ(Text(1, 3, 12), "X        ab ");
  ConsoleWrite("\nY");  // LF goes down only
  EXPECT_EQ(CellChar(2, 4), 'Y');
  ConsoleWrite("\b\bZ");  // BS moves left, erases nothing
  EXPECT_EQ(Text(1, 4, 3), "ZY ");
  GotoXY(1, 5);
  ConsoleWrite("\b");  // not past column 1
  EXPECT_EQ(WhereX(), 1);

  const int beeps = BeepCount();
  ConsoleWrite("\a");
  EXPECT_EQ(BeepCount(), beeps + 1);
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(CellChar(1, 5), ' ');

  ConsoleWrite("\x03\x1a\xcd");  // any other byte is a character
  EXPECT_EQ(Text(1, 5, 3), "\x03\x1a\xcd");

  ConsoleWriteLn("end");
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 6);
  ConsoleWriteLn();
  EXPECT_EQ(WhereY(), 7);
}

TEST_F(ScreenTest, WrapsAfterColumn80) {
  GotoXY(78, 2);
  ConsoleWrite("abcde");
  EXPECT_EQ(Text(78, 2, 3), "abc");
  EXPECT_EQ(Text(1, 3, 2), "de");
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 3);
  GotoXY(1, 4);
  ConsoleWrite(std::string(80, '-'));
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 5);
}

TEST_F(ScreenTest, ScrollsAtTheBottomWithABlankRowInTheTextAttribute) {
  GotoXY(1, 1);
  ConsoleWrite("top");
  GotoXY(1, 2);
  ConsoleWrite("second");
  GotoXY(1, 25);
  ConsoleWrite("bottom");
  TextBackground(4);
  ConsoleWrite("\r\n");
  EXPECT_EQ(Text(1, 1, 6), "second");
  EXPECT_EQ(Text(1, 24, 6), "bottom");
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(CellAttr(1, 25), 0x47);
  EXPECT_EQ(CellAttr(1, 24), 0x07);
  EXPECT_EQ(WhereY(), 25);

  // Writing the very last cell scrolls at once, as the CRT unit does.
  GotoXY(80, 25);
  ConsoleWrite("!");
  EXPECT_EQ(CellChar(80, 24), '!');
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 25);
}

TEST_F(ScreenTest, ColoursCombineIntoTheAttribute) {
  struct Case {
    uint8_t before;
    int colour;      // -1: none
    int background;  // -1: none
    uint8_t after;
  } cases[] = {
      {0x07, 142, 1, 0x9E},  // blinking yellow on blue
      {0x9E, 7, -1, 0x17},   // a colour without 128 ends the blink
      {0x9E, -1, 3, 0xBE},   // the background keeps colour and blink
      {0x07, 4, -1, 0x04},
      {0x07, -1, 15, 0x77},  // only 3 bits of background
      {0x70, 132, -1, 0xF4},
  };
  for (const Case& c : cases) {
    SetTextAttr(c.before);
    if (c.colour >= 0) TextColor(c.colour);
    if (c.background >= 0) TextBackground(c.background);
    EXPECT_EQ(TextAttr(), c.after) << int(c.before) << " " << c.colour << " " << c.background;
  }
}

TEST_F(ScreenTest, GotoOutsideTheScreenIsIgnored) {
  GotoXY(5, 6);
  for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}, {-3, -3}}) {
    GotoXY(x, y);
    EXPECT_EQ(WhereX(), 5);
    EXPECT_EQ(WhereY(), 6);
  }
  GotoXY(80, 25);
  EXPECT_EQ(WhereX(), 80);
  EXPECT_EQ(WhereY(), 25);
}

TEST_F(ScreenTest, ClearFillsWithTheBackgroundAndHomesTheCursor) {
  ConsoleWrite("something");
  TextColor(14);
  TextBackground(1);
  ClrScr();
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  for (int y : {1, 13, 25}) {
    EXPECT_EQ(RowText(y), std::string(80, ' '));
    EXPECT_EQ(CellAttr(1, y), 0x1E);
    EXPECT_EQ(CellAttr(80, y), 0x1E);
  }
}

TEST_F(ScreenTest, WriteAtGoesOnAtTheNextRowAndLeavesTheCursor) {
  GotoXY(3, 3);
  WriteAt(79, 1, "abcd", 0x1F);
  EXPECT_EQ(Text(79, 1, 2), "ab");
  EXPECT_EQ(Text(1, 2, 2), "cd");
  EXPECT_EQ(CellAttr(2, 2), 0x1F);
  EXPECT_EQ(WhereX(), 3);
  EXPECT_EQ(WhereY(), 3);
  WriteAt(79, 25, "xyz", 0x07);  // stops at the end of the screen
  EXPECT_EQ(Text(79, 25, 2), "xy");
  EXPECT_EQ(Text(1, 1, 1), " ");
  WriteAt(0, 1, "no", 0x07);
  EXPECT_EQ(Text(1, 1, 2), "  ");
}

TEST_F(ScreenTest, SavedVideoComesBackWhole) {
  ConsoleWrite("keep me");
  const VideoImage saved = SaveVideo();
  ClrScr();
  ConsoleWrite("other");
  RestoreVideo(saved);
  EXPECT_EQ(Text(1, 1, 7), "keep me");
  EXPECT_EQ(std::memcmp(VideoMemory(), saved.data(), kVideoBytes), 0);
}

TEST_F(ScreenTest, SettingsAreRecorded) {
  SetDirectVideo(false);
  EXPECT_FALSE(DirectVideo());
  SetCursorShape(14, 0);
  int start = 0, end = 0;
  GetCursorShape(&start, &end);
  EXPECT_EQ(start, 14);
  EXPECT_EQ(end, 0);
}

TEST_F(ScreenTest, OutOfScreenCellsReadAsNothing) {
  EXPECT_EQ(RowText(0), "");
  EXPECT_EQ(RowText(26), "");
  EXPECT_EQ(CellChar(81, 1), 0);
  EXPECT_EQ(CellAttr(1, 26), 0);
}

std::string Frame(const std::string& dump, int n) {
  return dump.substr(static_cast<size_t>(n) * kVideoBytes, kVideoBytes);
}

// Row y (1-based) of a frame, characters only.
std::string FrameRow(const std::string& frame, int y) {
  std::string row;
  for (int x = 0; x < 80; ++x) row += frame[((y - 1) * 80 + x) * 2];
  return row;
}

TEST_F(ScreenTest, DumpGetsAFrameBeforeEveryClearAndAtTeardown) {
  TempDir dir;
  setenv("KELVORN_SCREEN_DUMP", (dir / "frames").c_str(), 1);
  ResetScreenForTest();

  GotoXY(3, 2);
  TextColor(12);
  ConsoleWrite("first frame");
  ClrScr();
  std::string dump = dir.Read("frames");
  ASSERT_EQ(dump.size(), size_t(kVideoBytes));
  EXPECT_EQ(FrameRow(dump, 2).substr(2, 11), "first frame");
  EXPECT_EQ(static_cast<uint8_t>(dump[((2 - 1) * 80 + 2) * 2 + 1]), 0x0C);
  EXPECT_EQ(FrameRow(dump, 1), std::string(80, ' '));

  std::memcpy(VideoMemory() + 160 * 24, "L\x4fL\x4f", 4);  // a direct write to row 25
  ClrScr();
  ConsoleWrite("last");
  ScreenTeardownForTest();
  dump = dir.Read("frames");
  ASSERT_EQ(dump.size(), size_t(3 * kVideoBytes));
  EXPECT_EQ(FrameRow(Frame(dump, 1), 25).substr(0, 2), "LL");
  EXPECT_EQ(FrameRow(Frame(dump, 2), 1).substr(0, 4), "last");
  EXPECT_EQ(std::memcmp(Frame(dump, 2).data(), VideoMemory(), kVideoBytes), 0);

  // The teardown runs once.
  ScreenTeardownForTest();
  EXPECT_EQ(dir.Read("frames").size(), size_t(3 * kVideoBytes));
}

// The frame at exit comes from the machine's teardown, which every halt runs.
TEST_F(ScreenTest, HaltWritesTheLastFrame) {
  TempDir dir;
  const std::string dump = dir / "frames";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("KELVORN_SCREEN_DUMP", dump.c_str(), 1);
    ResetScreenForTest();
    ConsoleWrite("Runtime error 101");
    Halt(101);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 101);
  const std::string frames = dir.Read("frames");
  ASSERT_EQ(frames.size(), size_t(kVideoBytes));
  EXPECT_EQ(FrameRow(frames, 1).substr(0, 17), "Runtime error 101");
}

TEST_F(ScreenTest, NoDumpFileNoFrames) {
  TempDir dir;
  ConsoleWrite("x");
  ClrScr();
  ScreenTeardownForTest();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Through a pipe as the console: each console call sends what it changed.
TEST_F(ScreenTest, ConsoleCallsDrawWhatTheyChanged) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  SetConsoleForTest(fds[1]);
  FlushScreen();
  char buf[65536];
  ssize_t n = read(fds[0], buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, 8), "\x1b[0m\x1b[2J");

  TextColor(14);
  ConsoleWrite("Z");
  n = read(fds[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "\x1b[0;93;40mZ");

  // A direct write shows at the next flush.
  VideoMemory()[2 * 2] = 0xB0;
  FlushScreen();
  n = read(fds[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "\x1b[1;3H\x1b[0;37;40m\xE2\x96\x91\x1b[1;2H");

  SetConsoleForTest(-1);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace platform
