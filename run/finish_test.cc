#include "run/finish.h"

#include <stdlib.h>

#include <fstream>

#include "platform/drives.h"
#include "platform/fault_hook.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "tests/run_test_fixture.h"

namespace run {

using services::RunTest;
using services::State;
namespace {

using kelvorn_test::C;

using kelvorn_test::HostFileExists;
using kelvorn_test::ReadHostFile;

const std::string kDashes = C(5) + std::string(77, '-') + C(1);

// Where the exit handler of a dying run writes the current directory.
std::string cwd_record;
void RecordCurrentDir() { std::ofstream(cwd_record) << platform::CurrentDir(); }

class FinishTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.WriteDirFile("BBS/DL/DIR1", {{"HEADER", "T.A.G."}, {"FOO     .ZIP", "Foo", 1, 0}});
    bbs.Write("BBS/DL/FOO.ZIP", std::string(1280, 'z'));
    bbs.Write("BBS/DL/$VSCAN$/MEMBER.TXT", "member");
    bbs.Write("BBS/DL/$CVT$/OTHER.TXT", "other");
    State.WorkDir1 = "C:\\BBS\\DL\\$VSCAN$";
    State.WorkDir2 = "C:\\BBS\\DL\\$CVT$";
    State.DirFilePath = "C:\\BBS\\DL\\DIR1";
    State.UploadNameAtStart = "FOO.ZIP";
    State.FilePointsMagic = 3;
    cwd_record = bbs.Host("cwd.txt");
    dump = bbs.Host("screen.dump");
    setenv("KELVORN_SCREEN_DUMP", dump.c_str(), 1);
    reboot_mark = bbs.Host("rebooted");
    setenv("KELVORN_REBOOT_COMMAND", ("echo rebooted > '" + reboot_mark + "'").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KELVORN_SCREEN_DUMP");
    unsetenv("KELVORN_REBOOT_COMMAND");
    RunTest::TearDown();
  }

  // The run's end as the child it happens in: from another directory, with
  // the screen dumped and the current directory recorded at the exit.
  static void Finish() {
    platform::ResetScreenForTest();
    (void)platform::ChangeDir("C:\\BBS\\DL");
    platform::AddExitHandler(RecordCurrentDir);
    FinishRun();
  }

  // Row 22 from column 4 of the last frame that shows anything, before the
  // final clear.
  std::string LastMessageLine() const {
    std::string frames = ReadHostFile(dump);
    for (std::size_t at = frames.size() / 4000; at-- > 0;) {
      std::string frame = frames.substr(at * 4000, 4000);
      std::string row;
      for (int x = 4; x <= 78; ++x) row += frame[(21 * 80 + x - 1) * 2];
      bool blank = true;
      for (std::size_t i = 0; i < frame.size(); i += 2) blank = blank && frame[i] == ' ';
      if (!blank) return row.substr(0, row.find_last_not_of(' ') + 1);
    }
    return "";
  }

  std::string dump, reboot_mark;
};

TEST_F(FinishTest, ACleanRunEndsWith0AfterItsClosingLines) {
  EXPECT_EXIT(Finish(), testing::ExitedWithCode(0), "");
  std::vector<std::string> log = bbs.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], C(2) + "  Kelvorn ran completely without errors...");
  EXPECT_EQ(log[1], kDashes);
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$CVT$")));
  std::vector<finishing::DirRecord> dir = bbs.DirRecords("BBS/DL/DIR1");
  EXPECT_EQ(finishing::DirBlocks(dir[1]), 10);
  EXPECT_EQ(finishing::DirFilePoints(dir[1]), 3);
  EXPECT_EQ(ReadHostFile(cwd_record), "C:\\KELVORN");
  EXPECT_EQ(LastMessageLine(), "KvornExitCode=0");
  EXPECT_FALSE(HostFileExists(reboot_mark));
}

TEST_F(FinishTest, ARunThatStoppedIsLoggedAsAborted) {
  State.KeepGoing = false;
  State.RunExitCode = 5;
  EXPECT_EXIT(Finish(), testing::ExitedWithCode(0), "");
  std::vector<std::string> log = bbs.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], C(7) + "  Kelvorn encountered an error and aborted...");
  EXPECT_EQ(log[1], kDashes);
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
}

TEST_F(FinishTest, WithoutALogTheLastStatusIsTheExitCode) {
  State.LogFileName = "C:\\NODIR\\SYSOP.LOG";
  State.DirFilePath = "C:\\BBS\\DL\\DIR9";  // the update's open fails with 2
  EXPECT_EXIT(Finish(), testing::ExitedWithCode(2), "");
  EXPECT_EQ(LastMessageLine(), "KvornExitCode=2");
  struct Case {
    int16_t code;
    int status;
    const char* shown;
  } cases[] = {{256, 0, "KvornExitCode=256"}, {-1, 255, "KvornExitCode=65535"}};
  State.DirFilePath = "C:\\BBS\\DL\\DIR1";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    bbs.Remove("screen.dump");
    State.RunExitCode = c.code;
    EXPECT_EXIT(Finish(), testing::ExitedWithCode(c.status), "");
    EXPECT_EQ(LastMessageLine(), c.shown);
  }
}

// Every write to the board fails (a full disk): the log cannot tell how the
// run ended, so standard error does.
TEST_F(FinishTest, AnExitOf101IsSaidOnStandardError) {
  unsetenv("KELVORN_QUIET");
  ASSERT_EQ(platform::SetFaultRulesForTest("write:*:1+:ENOSPC"), 0);
  EXPECT_EXIT(Finish(), testing::ExitedWithCode(101),
              "ends with exit code 101: a write to the board's files failed");
  platform::SetFaultRulesForTest("");
  State.RunExitCode = 5;  // any other code is the log's to tell
  EXPECT_EXIT(Finish(), testing::ExitedWithCode(0), "^$");
}

TEST_F(FinishTest, AfterAVirusTheEntryIsUpdatedAndTheMachineRestarts) {
  State.VirusFound = true;
  EXPECT_EXIT(Finish(), testing::ExitedWithCode(24), "");
  EXPECT_EQ(ReadHostFile(reboot_mark), "rebooted\n");
  std::vector<std::string> log = bbs.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], C(7) + "  System Rebooted after " + C(8) + "VIRUS FOUND");
  EXPECT_EQ(log[1], kDashes);
  EXPECT_EQ(finishing::DirBlocks(bbs.DirRecords("BBS/DL/DIR1")[1]), 10);
  // The restart runs no exit handler.
  EXPECT_FALSE(HostFileExists(cwd_record));
}

TEST_F(FinishTest, ColdRebootRunsTheRestartCommandAndNoExitHandler) {
  auto reboot = [] {
    platform::AddExitHandler(RecordCurrentDir);
    ColdReboot();
  };
  EXPECT_EXIT(reboot(), testing::ExitedWithCode(24), "");
  EXPECT_EQ(ReadHostFile(reboot_mark), "rebooted\n");
  EXPECT_FALSE(HostFileExists(cwd_record));
}

}  // namespace
}  // namespace run
