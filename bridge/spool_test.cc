#include "bridge/spool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "gtest/gtest.h"
#include "platform/fault_hook.h"
#include "platform/test_temp_dir.h"

namespace bridge {
namespace {

SpoolDir Open(const std::string& path) {
  SpoolDir dir;
  EXPECT_EQ(OpenSpoolDir(path, &dir), "");
  return dir;
}

TEST(ScanSpool, FindsEachNodesFilesInAnyLetterCase) {
  platform::TempDir dir;
  for (const char* name : {"NODE1.REQ", "NODE1.TMP", "node2.wrk", "Node2.Run", "NODE2.BAT",
                           "NODE12.NEW", "NODEX.REQ", "KVBRIDGE.BAT", "NODE.REQ", "NODE12345.REQ",
                           "NODE1.TXT", "NODE1"}) {
    dir.Write(name, "");
  }
  std::map<std::string, NodeFiles> nodes;
  SpoolDir spool = Open(dir.path());
  ASSERT_EQ(ScanSpool(spool, &nodes), "");
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_EQ(nodes["NODE1"].req, "NODE1.REQ");
  EXPECT_EQ(nodes["NODE1"].tmp, "NODE1.TMP");
  EXPECT_EQ(nodes["NODE1"].wrk, "");
  EXPECT_EQ(nodes["NODE2"].wrk, "node2.wrk");
  EXPECT_EQ(nodes["NODE2"].run, "Node2.Run");
  EXPECT_EQ(nodes["NODE2"].answer, "NODE2.BAT");
  EXPECT_EQ(nodes["NODE12"].fresh_answer, "NODE12.NEW");
  // A node number that is no number is still a node, to be answered.
  EXPECT_EQ(nodes["NODEX"].req, "NODEX.REQ");

  CloseSpoolDir(&spool);
  SpoolDir missing;
  EXPECT_NE(OpenSpoolDir(dir / "missing", &missing), "");
}

TEST(NextStep, FollowsTheStepsAlreadyTaken) {
  struct Case {
    bool req, wrk, run, answer;
    Step step;
  };
  const Case cases[] = {
      {false, false, false, false, Step::kNone},
      {false, false, false, true, Step::kNone},  // the last answer, kept for the node
      {true, false, false, false, Step::kClaim},
      {true, false, false, true, Step::kClaim},
      {false, true, false, false, Step::kProcess},
      {false, true, false, true, Step::kProcess},  // an error answer was written: again
      {true, true, false, false, Step::kProcess},  // the claimed one comes first
      {false, true, true, false, Step::kUnfinished},
      {false, true, true, true, Step::kAnswered},
      {false, false, true, false, Step::kDropRunMarker},
      {true, false, true, true, Step::kDropRunMarker},
  };
  for (const Case& c : cases) {
    NodeFiles f;
    if (c.req) f.req = "NODE1.REQ";
    if (c.wrk) f.wrk = "NODE1.WRK";
    if (c.run) f.run = "NODE1.RUN";
    if (c.answer) f.answer = "NODE1.BAT";
    EXPECT_EQ(NextStep(f), c.step) << c.req << c.wrk << c.run << c.answer;
  }
}

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
  platform::TempDir dir;
  dir.Write("NODE1.BAT", "old");
  SpoolDir spool = Open(dir.path());
  ASSERT_EQ(WriteFileAtomically(spool, "NODE1.BAT", "NODE1.NEW", "new answer"), "");
  EXPECT_EQ(dir.Read("NODE1.BAT"), "new answer");
  EXPECT_FALSE(std::filesystem::exists(dir / "NODE1.NEW"));
  // A failed write leaves the old file and no temporary one.
  for (const char* rule : {"create:*/NODE1.NEW:1:ENOSPC", "write:*/NODE1.NEW:1:ENOSPC",
                           "rename:*/NODE1.BAT:1:EIO"}) {
    ASSERT_EQ(platform::SetFaultRulesForTest(rule), 0);
    EXPECT_NE(WriteFileAtomically(spool, "NODE1.BAT", "NODE1.NEW", "newer"), "") << rule;
    EXPECT_EQ(dir.Read("NODE1.BAT"), "new answer") << rule;
    EXPECT_FALSE(std::filesystem::exists(dir / "NODE1.NEW")) << rule;
  }
  (void)platform::SetFaultRulesForTest("");
  CloseSpoolDir(&spool);
}

// The spool is the directory that was opened, whatever its name names later.
TEST(SpoolDir, FollowsTheDirectoryNotItsName) {
  platform::TempDir dir;
  std::filesystem::create_directories(dir / "SPOOL");
  SpoolDir spool = Open(dir / "SPOOL");
  EXPECT_FALSE(SpoolReplaced(spool));
  std::filesystem::rename(dir / "SPOOL", dir / "OLD");
  std::filesystem::create_directories(dir / "SPOOL");
  EXPECT_TRUE(SpoolReplaced(spool));
  ASSERT_EQ(WriteFileAtomically(spool, "NODE1.BAT", "NODE1.NEW", "answer"), "");
  EXPECT_TRUE(std::filesystem::exists(dir / "OLD/NODE1.BAT"));
  EXPECT_FALSE(std::filesystem::exists(dir / "SPOOL/NODE1.BAT"));
  std::filesystem::remove_all(dir / "OLD");
  std::filesystem::remove(dir / "SPOOL");
  EXPECT_TRUE(SpoolReplaced(spool));
  CloseSpoolDir(&spool);
}

TEST(ReadSmallFile, StopsOneBytePastTheLimit) {
  platform::TempDir dir;
  dir.Write("F", "0123456789");
  SpoolDir spool = Open(dir.path());
  std::string bytes;
  ASSERT_EQ(ReadSmallFile(spool, "F", 100, &bytes), "");
  EXPECT_EQ(bytes, "0123456789");
  ASSERT_EQ(ReadSmallFile(spool, "F", 4, &bytes), "");
  EXPECT_EQ(bytes, "01234");
  EXPECT_NE(ReadSmallFile(spool, "G", 4, &bytes), "");
  CloseSpoolDir(&spool);
}

TEST(RunMarker, NamesALiveProcessUntilItHasEnded) {
  EXPECT_TRUE(RunMarkerProcessAlive(RunMarkerText(getpid())));
  pid_t child = fork();
  if (child == 0) {
    pause();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  const std::string marker = RunMarkerText(child);
  EXPECT_TRUE(RunMarkerProcessAlive(marker));
  kill(child, SIGKILL);
  // Ended but not reaped yet: not running any more.
  for (int i = 0; i < 500 && RunMarkerProcessAlive(marker); ++i) usleep(2000);
  EXPECT_FALSE(RunMarkerProcessAlive(marker));
  int status;
  waitpid(child, &status, 0);
  EXPECT_FALSE(RunMarkerProcessAlive(marker));
  // The same process id with another start time is another process.
  EXPECT_FALSE(RunMarkerProcessAlive(std::to_string(getpid()) + " 1\n"));
  EXPECT_FALSE(RunMarkerProcessAlive("garbage"));
  EXPECT_FALSE(RunMarkerProcessAlive(""));
}

TEST(LockSpool, LetsOneBridgeServeASpool) {
  platform::TempDir dir;
  SpoolDir spool = Open(dir.path());
  std::string error;
  int first = LockSpool(spool, &error);
  ASSERT_GE(first, 0) << error;
  EXPECT_TRUE(LockStillInPlace(spool, first));
  // flock locks belong to the open file: a second open is a second bridge.
  EXPECT_EQ(LockSpool(spool, &error), -1);
  EXPECT_EQ(error, dir.path() + ": another kelvbridge serves this spool");
  // A lock file removed is no lock of this spool any more.
  std::filesystem::remove(dir / "KVBRIDGE.LCK");
  EXPECT_FALSE(LockStillInPlace(spool, first));
  close(first);
  int again = LockSpool(spool, &error);
  EXPECT_GE(again, 0);
  EXPECT_TRUE(LockStillInPlace(spool, again));
  close(again);
  CloseSpoolDir(&spool);
}

}  // namespace
}  // namespace bridge
