// kvorn695 under faults made on cue by the machine layer's fault hook
// (KELVORN_FAULTS): a run stopped at a named step, a log on a full disk, a
// quarantine name taken while the run stood still.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/board_run.h"
#include "tests/caller_line.h"

namespace kelvorn_test {
namespace {

class FaultHookRunTest : public testing::Test, public BoardRun {
 protected:
  void SetUp() override {
    if (!ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
    CleanZip("FOO.ZIP");
    AddDirEntry("FOO     .ZIP");
  }
};

TEST_F(FaultHookRunTest, ARunIsKilledAtTheStepTheRuleNames) {
  ChildResult r = RunUpload("FOO.ZIP", {{"KELVORN_FAULTS", "kill:ConvertStep:1"}});
  EXPECT_FALSE(r.exited) << r.output;
  EXPECT_EQ(r.signal, SIGKILL);
  // The steps before it ran: the work directory of the scan is gone again.
  EXPECT_FALSE(Exists("BBS/DL/$VSCAN$"));
  EXPECT_TRUE(AnyHas(bbs.LogLines(), "Virus " + C(3) + "was detected in - " + C(2) + "FOO.ZIP"));
  EXPECT_FALSE(AnyHas(bbs.LogLines(), "Kelvorn ran completely"));
}

TEST_F(FaultHookRunTest, ARuleForAnotherProgramLeavesTheRunAlone) {
  ChildResult r = RunUpload("FOO.ZIP", {{"KELVORN_FAULTS", "PKZIP.EXE/kill:ConvertStep:1"}});
  EXPECT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(LastLogVerdict(), C(2) + "  Kelvorn ran completely without errors...");
}

TEST_F(FaultHookRunTest, ALogOnAFullDiskIsTheExitStatus) {
  bbs.Write("BBS/GFILES/SYSOP.LOG", "An earlier run\r\n");
  ChildResult r = RunUpload("FOO.ZIP", {{"KELVORN_FAULTS", "write:*/SYSOP.LOG:1+:ENOSPC"}});
  ASSERT_TRUE(r.exited) << r.output;
  // Every log write meets the full disk, the closing lines too: the run
  // ends with the write error, and no line is left half written.
  EXPECT_EQ(r.status, 101);
  EXPECT_EQ(Read("BBS/GFILES/SYSOP.LOG"), "An earlier run\r\n");
  EXPECT_TRUE(AnyHas(bbs.ErrorReportLines(), "[Error=101]  [Closing C:\\BBS\\GFILES\\SYSOP.LOG]"));
  EXPECT_TRUE(Exists("BBS/DL/FOO.ZIP"));
}

// The quarantine copies an upload where VirusDir is on another file system.
// The temporary name it found free is taken by another run before it makes
// its file: that run's file stays as it was, and the upload goes in under
// the next free name, then under its own.
TEST_F(FaultHookRunTest, AQuarantineNameTakenBeforeTheCopyIsPassedOver) {
  InfectedZip("GAME.ZIP");
  AddDirEntry("GAME    .ZIP");
  const std::string infected = Read("BBS/DL/GAME.ZIP");
  std::atomic<int> pid{0};
  ChildResult r;
  std::thread run([&] {
    r = RunUpload("GAME.ZIP",
                  {{"KELVORN_FAULTS", "rename:*/VIRUS/*:1:EXDEV;stop:QuarantineCopy:1"}}, 60000,
                  &pid);
  });
  const bool stopped = WaitUntil([&] { return pid > 0 && ProcessStopped(pid); }, 30000);
  if (stopped) {
    bbs.Write("VIRUS/GAME.$Q", "another run's copy");
    kill(pid, SIGCONT);
  }
  run.join();
  ASSERT_TRUE(stopped) << "the run never got to its stop";
  EXPECT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 24) << r.output;
  EXPECT_EQ(Read("VIRUS/GAME.$Q"), "another run's copy");
  EXPECT_EQ(Read("VIRUS/GAME.ZIP"), infected);
  std::vector<std::string> quarantined;
  for (const auto& e : std::filesystem::directory_iterator(bbs.Host("VIRUS"))) {
    quarantined.push_back(e.path().filename().string());
  }
  std::sort(quarantined.begin(), quarantined.end());
  EXPECT_EQ(quarantined, (std::vector<std::string>{"GAME.$Q", "GAME.ZIP"}));
  EXPECT_FALSE(Exists("BBS/DL/GAME.ZIP"));
}

}  // namespace
}  // namespace kelvorn_test
