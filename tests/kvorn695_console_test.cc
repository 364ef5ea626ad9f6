// kvorn695 as the SysOp and the caller see it: the status screen in the
// screen frames, the failure notices, and what goes out on the caller's line.
#include <regex>
#include <string>
#include <vector>

#include "console/screen_images.h"
#include "gtest/gtest.h"
#include "platform/test_temp_dir.h"
#include "tests/bbs_fixture.h"
#include "tests/caller_line.h"
#include "tests/caller_texts.h"
#include "tests/kvorn_child.h"

namespace kelvorn_test {
namespace {

using Frame = std::string;  // 4000 bytes of video memory

// Both x and y count from 1, and each cell takes two bytes, the character and then its attribute.
// Column 35 of row 3 is therefore at (2 * 80 + 34) * 2 = 388. Nothing checks the range: the frame
// must hold all 4000 bytes, and a length that passes column 80 reads on into the next row.
std::string FrameText(const Frame& frame, int x, int y, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += frame[((y - 1) * 80 + (x - 1 + i)) * 2];
  return text;
}
// The attribute is the odd byte of a cell: column 59 of row 14 gives (13 * 80 + 58) * 2 + 1 =
// 2197. The cast keeps values from 0x80 up positive where char is signed.
uint8_t FrameAttr(const Frame& frame, int x, int y) {
  return static_cast<uint8_t>(frame[((y - 1) * 80 + (x - 1)) * 2 + 1]);
}

// Both texts must stand at their places. The lengths 40 and 14 are those of the literals; with any
// other length the comparison could not succeed.
bool IsStatusScreen(const Frame& frame) {
  return FrameText(frame, 35, 3, 40) == "Kelvorn Version 6.95 - Released 08/29/92" &&
         FrameText(frame, 33, 11, 14) == "Current File -";
}

// The record of a DIR file: the padded name and a description.
std::string DirRecord(const std::string& name, const std::string& description) {
  // Offset 0 holds the length of the name, 1 to 12 the name, 13 the length of the description, and
  // the description starts at 14. A name of more than 12 characters would run into the byte at 13.
  // Unused bytes stay zero.
  std::string r(147, '\0');
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  r[13] = static_cast<char>(description.size());
  r.replace(14, description.size(), description);
  return r;
}

class Kvorn695ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bbs.root().empty());
    // These are 11 bytes, 9 characters and CR LF, the size that the status screen test expects to
    // read.
    bbs.Write("BBS/DL/README.TXT", "an upload\r\n");
    bbs.Write("BBS/DL/DIR1", DirRecord("", "") + DirRecord("README  .TXT", "A test upload"));
  }

  // The exit status is left to the calling test; only a run that did not exit by itself fails
  // here. The settings are added to a copy of env, so a test's own list stays as it was.
  ChildResult Run(const std::vector<std::string>& args, EnvList env = {}) {
    env.push_back({"KELVORN_SCREEN_DUMP", frames_dir / "frames"});
    // No scanner is on the PATH here: the upload stays for the next run
    // rather than being held unscanned.
    env.push_back({"KELVORN_UNSCANNED", "keep"});
    ChildResult r = RunChild(KVORN695_PATH, args, bbs.root(), bbs.StartDirHost(), env);
    EXPECT_TRUE(r.exited) << r.output;
    return r;
  }

  // Runs with a caller on COM2 who answers the probe with answer; returns
  // all the caller received.
  std::string RunWithCaller(const std::vector<std::string>& args, const std::string& answer,
                            EnvList env = {}) {
    // The reader starts before the program, so that the answer is ready when the probe arrives.
    // After the run the line is closed first, then the end is awaited, and only then is the
    // received text taken, so that it is complete.
    CallerLine caller;
    EXPECT_TRUE(caller.ok());
    env.push_back({"KELVORN_COM2", "fd:" + std::to_string(caller.LineForChild())});
    caller.StartReading(answer);
    ChildResult r = Run(args, env);
    EXPECT_EQ(r.status, 0) << r.output;
    caller.CloseLine();
    EXPECT_TRUE(caller.WaitForEnd());
    return caller.Received();
  }

  std::vector<Frame> Frames() const {
    const std::string bytes = ReadHostFile(frames_dir / "frames");
    std::vector<Frame> frames;
    for (std::size_t at = 0; at + 4000 <= bytes.size(); at += 4000) {
      frames.push_back(bytes.substr(at, 4000));
    }
    // Bytes after the last full frame are dropped by the loop and reported here. An empty dump
    // passes this check and gives no frames, so callers must allow for an empty vector.
    EXPECT_EQ(bytes.size() % 4000, 0u);
    return frames;
  }
  // The last frame that shows the status screen.
  Frame LastStatusFrame() const {
    // The search runs backwards because the values fill in during the run. Without a match the
    // test is marked as failed, and the blank frame of full size keeps the caller's later reads in
    // range.
    std::vector<Frame> frames = Frames();
    for (auto f = frames.rbegin(); f != frames.rend(); ++f) {
      if (IsStatusScreen(*f)) return *f;
    }
    ADD_FAILURE() << "no frame shows the status screen";
    return Frame(4000, ' ');
  }

  // Only speed and port vary; the rest names the upload and the DIR file that SetUp wrote. A speed
  // and port of "0" make a local logon.
  static std::vector<std::string> Args(const std::string& speed, const std::string& port) {
    return {speed, port, "2", "C:\\BBS\\DL\\", "README.TXT", "DIR1"};
  }

  TagBbs bbs;
  platform::TempDir frames_dir;
};

// The first caller answers with a cursor position report, as an ANSI terminal does, and gets the
// banner in colour. The second stays silent and must get the same banner without any colour codes.
TEST_F(Kvorn695ConsoleTest, TheCallerReceivesTheProbeAndTheBannerByteForByte) {
  struct Case {
    std::string answer;
    std::string detection;
    std::string white, cyan;
  } cases[] = {
      {"\x1b[24;80R", "\x1b[31mRemote Ansi Detected", "\x1b[37m", "\x1b[36m"},
      {"", "No Ansi Detected", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.detection);
    // Waits scaled down, yet long enough for the answer to come.
    const std::string received =
        RunWithCaller(Args("14400", "2"), c.answer, {{"KELVORN_TIME_SCALE", "0.1"}});
    const std::string expected =
        std::string(kAnsiProbe) + c.detection + BannerBytes(c.white, c.cyan);
    // Only the beginning is compared, since the run may send more after the banner. Text that is
    // too short fails as well, because substr then returns less than expected.
    EXPECT_EQ(received.substr(0, expected.size()), expected);
  }
}

TEST_F(Kvorn695ConsoleTest, TheScreenShowsTheRunsValues) {
  RunWithCaller(Args("14400", "2"), "");
  const Frame frame = LastStatusFrame();
  EXPECT_EQ(FrameText(frame, 49, 8, 16), "Kelvorn Test BBS");
  EXPECT_EQ(FrameText(frame, 52, 10, 10), "C:\\BBS\\DL\\");
  EXPECT_EQ(FrameText(frame, 48, 11, 24), "README.TXT      11 Bytes");
  EXPECT_EQ(FrameText(frame, 50, 12, 4), "JOHN");
  EXPECT_EQ(FrameText(frame, 52, 13, 5), "10/20");
  EXPECT_EQ(FrameText(frame, 50, 14, 29), "14400    [>COM2<]            ");
  // Column 59 is the opening bracket of the port text: it starts at column 50, after the 9
  // characters of "14400" and four blanks. A local logon shows another attribute in the same cell.
  EXPECT_EQ(FrameAttr(frame, 59, 14), 0x3F);
  EXPECT_EQ(FrameText(frame, 46, 16, 30), " Tasking OFF / SHARE Detected ");
  // The number of free bytes depends on the machine, so only its form is checked, with blanks up
  // to the end of the field.
  EXPECT_TRUE(std::regex_match(FrameText(frame, 52, 15, 26), std::regex("[0-9]+ Bytes! *")))
      << FrameText(frame, 52, 15, 26);
  EXPECT_EQ(FrameText(frame, 4, 22, 16), "KvornExitCode=0 ");
}

// The caller is connected and would answer a probe, so an empty result shows that the program kept
// off the line, not that nobody was listening.
TEST_F(Kvorn695ConsoleTest, ALocalLogonSendsNothingAtAll) {
  const std::string received = RunWithCaller(
      Args("0", "0"), "\x1b[24;80R", {{"KELVORN_MULTITASKER", "desqview"}, {"KELVORN_SHARE", "0"}});
  EXPECT_EQ(received, "");
  const Frame frame = LastStatusFrame();
  EXPECT_EQ(FrameText(frame, 59, 14, 20), "[>Local Mode<]      ");
  EXPECT_EQ(FrameAttr(frame, 59, 14), 0x31);
  EXPECT_EQ(FrameText(frame, 46, 16, 18), " DESQview Detected");
}

TEST_F(Kvorn695ConsoleTest, APortWithoutHardwareEndsTheRunWithReport256) {
  // An empty KELVORN_COM2 leaves the port without a line behind it. The exit status holds 8 bits,
  // so 256 arrives as 0 and the failure has to be read from the screen and the reports.
  ChildResult r = Run(Args("14400", "2"), {{"KELVORN_COM2", ""}});
  EXPECT_EQ(r.status, 0) << "256 leaves 0 in the exit status";
  std::vector<Frame> frames = Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(FrameText(frames.back(), 1, 1, 36), "No hardware found to support port#2 ");
  std::vector<std::string> report = bbs.ErrorReportLines();
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(), "[Error=256] No Hardware found to support PORT #2");
  std::vector<ShortMessage> messages = bbs.ShortMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, "[Error=256] No Hardware found to support PORT #2");
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/GFILES/SYSOP.LOG")));
}

// Each case runs on a BBS and a dump of its own, because one of them removes the configuration.
// The notice must be the very last frame, equal in characters and attributes.
TEST_F(Kvorn695ConsoleTest, StartUpFailuresLeaveTheirNoticeOnTheScreen) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool remove_config;
    const console::ScreenImage* notice;
  } cases[] = {
      {"five parameters", {"0", "0", "2", "C:\\BBS\\DL\\", "README.TXT"}, false,
       &console::BadCommandLineScreen},
      {"no KVORN695.DAT", Args("0", "0"), true, &console::ConfigMissingScreen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TagBbs fresh;
    if (c.remove_config) fresh.Remove("KELVORN/KVORN695.DAT");
    platform::TempDir dump;
    ChildResult r = RunChild(KVORN695_PATH, c.args, fresh.root(), fresh.StartDirHost(),
                             {{"KELVORN_SCREEN_DUMP", dump / "frames"}});
    EXPECT_TRUE(r.exited);
    const std::string bytes = ReadHostFile(dump / "frames");
    // Without this stop a short dump would make size() - 4000 wrap around, and substr would throw.
    ASSERT_GE(bytes.size(), 4000u);
    const std::string last = bytes.substr(bytes.size() - 4000);
    EXPECT_EQ(last, std::string(c.notice->begin(), c.notice->end()));
  }
}

}  // namespace
}  // namespace kelvorn_test
