#include "platform/dir_locks.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/host_fs.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

// A process of its own that takes a lock, says so, and then waits until the
// test ends it.
class OtherProcess {
 public:
  explicit OtherProcess(void (*take)()) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      take();
      if (write(ready[1], "x", 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char c = 0;
    taken_ = read(ready[0], &c, 1) == 1;
    close(ready[0]);
  }
  ~OtherProcess() { Kill(); }
  bool taken() const { return taken_; }
  // Ends it as a crash would: no handler, no clean-up.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool taken_ = false;
};

class DirLockTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    tmp.MakeDir("c/BBS/DL");
    InitDrives("C=" + tmp / "c");
  }
  bool LockFileThere() const { return std::filesystem::exists(tmp / "c/BBS/DL/$VSCAN$.LCK"); }
  TempDir tmp;
};

void TakeVscan() {
  if (TryLockDir("C:\\BBS\\DL\\$VSCAN$") != kOk) _exit(1);
}

TEST_F(DirLockTest, OneProcessAtATimeHoldsADirectory) {
  OtherProcess other(TakeVscan);
  ASSERT_TRUE(other.taken());
  EXPECT_TRUE(LockFileThere());
  EXPECT_EQ(TryLockDir("C:\\BBS\\DL\\$VSCAN$"), kLockViolation);
  EXPECT_EQ(TryLockDir("c:\\bbs\\dl\\$vscan$"), kLockViolation);  // any letter case
  EXPECT_FALSE(HoldsDirLock("C:\\BBS\\DL\\$VSCAN$"));
  EXPECT_EQ(TryLockDir("C:\\BBS\\DL\\$CVT$"), kOk);  // another directory is free
  UnlockDir("C:\\BBS\\DL\\$CVT$");

  // A holder that dies, however it dies, lets go.
  other.Kill();
  EXPECT_EQ(TryLockDir("C:\\BBS\\DL\\$VSCAN$"), kOk);
  EXPECT_TRUE(HoldsDirLock("C:\\BBS\\DL\\$VSCAN$"));
  EXPECT_EQ(TryLockDir("C:\\BBS\\DL\\$VSCAN$"), kOk);  // held already
  char attr[16] = {};
  ASSERT_GT(getxattr((tmp / "c/BBS/DL/$VSCAN$.LCK").c_str(), "user.DOSATTRIB", attr, 15), 0);
  EXPECT_STREQ(attr, "0x6");  // hidden and system: DOS listings pass it by

  // Given up: the lock file goes, and another process can take it.
  UnlockDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_FALSE(HoldsDirLock("C:\\BBS\\DL\\$VSCAN$"));
  EXPECT_FALSE(LockFileThere());
  OtherProcess next(TakeVscan);
  EXPECT_TRUE(next.taken());
}

TEST_F(DirLockTest, ALockFileThatCannotBeMadeIsNoLock) {
  EXPECT_EQ(TryLockDir("C:\\NOWHERE\\$VSCAN$"), kPathNotFound);
  EXPECT_EQ(TryLockDir("Q:\\$VSCAN$"), kInvalidDrive);
  tmp.MakeDir("c/BBS/DL/WORK.LCK");  // a directory in the lock file's place
  EXPECT_EQ(TryLockDir("C:\\BBS\\DL\\WORK"), kAccessDenied);
  EXPECT_FALSE(HoldsDirLock("C:\\BBS\\DL\\WORK"));
}

void MakeAndHoldPrivateDir() {
  std::string host;
  if (HostPath("C:\\BBS\\DL\\$VSCAN$", &host) != kOk) _exit(1);
  std::string made;
  if (HostMakePrivateDir(host, "kvx", &made) != kOk) _exit(1);
  std::filesystem::create_directories(made + "/sub");
  if (HostWriteNewFile(made + "/sub/EICAR.COM", "infected") != kOk) _exit(1);
}

TEST_F(DirLockTest, PrivateDirectoriesOfDeadOwnersAreSweptAndLiveOnesKept) {
  tmp.MakeDir("c/BBS/DL/$VSCAN$");
  OtherProcess live(MakeAndHoldPrivateDir);
  ASSERT_TRUE(live.taken());
  OtherProcess dead(MakeAndHoldPrivateDir);
  ASSERT_TRUE(dead.taken());
  dead.Kill();
  // Not private directories of this program, whatever their names.
  tmp.Write("c/BBS/DL/$VSCAN$/kvsysop1/KEEP.TXT", "the SysOp's");
  tmp.MakeDir("c/BBS/DL/$VSCAN$/KVXABC123");
  tmp.Write("c/BBS/DL/$VSCAN$/kvxfile12", "a file");
  std::filesystem::create_directory_symlink(tmp / "c/BBS", tmp / "c/BBS/DL/$VSCAN$/kvxlink12");
  // A private directory whose owner died before it could lock it is empty.
  tmp.MakeDir("c/BBS/DL/$VSCAN$/kvxunborn");

  EXPECT_EQ(RemoveDeadPrivateDirs("C:\\BBS\\DL\\$VSCAN$"), 2);
  std::set<std::string> left, live_ones;
  for (const auto& e : std::filesystem::directory_iterator(tmp / "c/BBS/DL/$VSCAN$")) {
    std::string name = e.path().filename().string();
    left.insert(name);
    if (std::filesystem::exists(e.path() / "sub/EICAR.COM")) live_ones.insert(name);
  }
  EXPECT_EQ(live_ones.size(), 1u);  // the live owner's, with all it holds
  for (const char* kept : {"KVXABC123", "kvsysop1", "kvxfile12", "kvxlink12"}) {
    EXPECT_EQ(left.count(kept), 1u) << kept;
  }
  EXPECT_EQ(left.size(), 5u);
  EXPECT_TRUE(std::filesystem::exists(tmp / "c/BBS/DL/$VSCAN$/kvsysop1/KEEP.TXT"));

  live.Kill();
  EXPECT_EQ(RemoveDeadPrivateDirs("C:\\BBS\\DL\\$VSCAN$"), 1);
  EXPECT_EQ(RemoveDeadPrivateDirs("C:\\NOWHERE"), 0);
}

}  // namespace
}  // namespace platform
