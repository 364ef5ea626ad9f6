#include "platform/owned_file.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/fault_hook.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

class OwnedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    tmp.MakeDir("c/KELVORN");
    InitDrives("C=" + tmp / "c");
  }
  void TearDown() override { SetFaultRulesForTest(""); }

  // Runs body in a child process that ends by SIGKILL (or, with linger,
  // stays alive until killed); returns its pid.
  pid_t InChild(void (*body)(), bool linger) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
      body();
      ssize_t w = write(ready[1], "x", 1);
      (void)w;
      if (linger) pause();
      kill(getpid(), SIGKILL);
    }
    char x;
    EXPECT_EQ(read(ready[0], &x, 1), 1);
    close(ready[0]);
    close(ready[1]);
    return child;
  }
  static void MakeJournal() {
    OwnedFile f;
    if (CreateOwnedFile(f, "C:\\KELVORN\\A.JNL", "upload FOO.ZIP") != kOk) _exit(1);
  }

  TempDir tmp;
};

TEST_F(OwnedFileTest, ALiveOwnerKeepsItAndADeadOneLeavesItToBeTakenOver) {
  pid_t owner = InChild(MakeJournal, /*linger=*/true);
  OwnedFile f;
  std::string content;
  EXPECT_EQ(TakeOverOwnedFile(f, "C:\\KELVORN\\A.JNL", &content), kAccessDenied);
  EXPECT_EQ(tmp.Read("c/KELVORN/A.JNL"), "upload FOO.ZIP") << "whole while its owner lives";

  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  ASSERT_EQ(TakeOverOwnedFile(f, "c:\\kelvorn\\a.jnl", &content), kOk);
  EXPECT_EQ(content, "upload FOO.ZIP");
  OwnedFile second;
  EXPECT_EQ(TakeOverOwnedFile(second, "C:\\KELVORN\\A.JNL", &content), kAccessDenied)
      << "taken over once";
  EXPECT_EQ(RemoveOwnedFile(f), kOk);
  EXPECT_EQ(TakeOverOwnedFile(second, "C:\\KELVORN\\A.JNL", &content), kFileNotFound);
}

TEST_F(OwnedFileTest, ATakerThatCameTooLateFindsItGone) {
  pid_t owner = InChild(MakeJournal, /*linger=*/false);
  waitpid(owner, nullptr, 0);
  OwnedFile first;
  std::string content;
  ASSERT_EQ(TakeOverOwnedFile(first, "C:\\KELVORN\\A.JNL", &content), kOk);
  // A second taker that opened it before the first removed it.
  pid_t late = fork();
  if (late == 0) {
    OwnedFile f;
    std::string c;
    for (int i = 0; i < 2000; ++i) {
      int got = TakeOverOwnedFile(f, "C:\\KELVORN\\A.JNL", &c);
      if (got == kFileNotFound) _exit(0);
      if (got == kOk) _exit(1);  // it must never have it too
      usleep(1000);
    }
    _exit(2);
  }
  usleep(20000);
  EXPECT_EQ(RemoveOwnedFile(first), kOk);
  int status = 0;
  ASSERT_EQ(waitpid(late, &status, 0), late);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(OwnedFileTest, CreateRefusesAnExistingNameAndRewriteReplacesTheContent) {
  OwnedFile f;
  ASSERT_EQ(CreateOwnedFile(f, "C:\\KELVORN\\B.JNL", "Checked=N"), kOk);
  OwnedFile again;
  EXPECT_EQ(CreateOwnedFile(again, "C:\\KELVORN\\B.JNL", "other"), kAccessDenied);
  EXPECT_EQ(CreateOwnedFile(again, "C:\\NODIR\\B.JNL", "other"), kPathNotFound);
  EXPECT_EQ(RewriteOwnedFile(f, "Checked=Y"), kOk);
  EXPECT_EQ(tmp.Read("c/KELVORN/B.JNL"), "Checked=Y");
  EXPECT_EQ(RewriteOwnedFile(f, "Done"), kOk);
  EXPECT_EQ(tmp.Read("c/KELVORN/B.JNL"), "Done");
  EXPECT_EQ(CloseOwnedFile(f), kOk);
  std::string content;
  ASSERT_EQ(TakeOverOwnedFile(f, "C:\\KELVORN\\B.JNL", &content), kOk) << "given up, not removed";
  EXPECT_EQ(content, "Done");
  EXPECT_EQ(RemoveOwnedFile(f), kOk);
}

TEST_F(OwnedFileTest, AFullDiskLeavesNothing) {
  ASSERT_EQ(SetFaultRulesForTest("write:*/C.JNL:1:ENOSPC"), 0);
  OwnedFile f;
  EXPECT_EQ(CreateOwnedFile(f, "C:\\KELVORN\\C.JNL", "content"), kWriteError);
  EXPECT_FALSE(std::filesystem::exists(tmp / "c/KELVORN/C.JNL"));
  ASSERT_EQ(CreateOwnedFile(f, "C:\\KELVORN\\C.JNL", "content"), kOk);
  EXPECT_EQ(RemoveOwnedFile(f), kOk);
}

}  // namespace
}  // namespace platform
