// Kelvorn's own temporary directory in TMPDIR: one per user, 0700, used only
// when it is this user's; the sweep of dead private directories stays in it.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

class OwnTempDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    setenv("KELVORN_QUIET", "1", 1);
    own_ = tmp_ / ("kelvorn-" + std::to_string(getuid()));
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("KELVORN_QUIET");
  }
  TempDir tmp_;
  std::string own_;
};

TEST_F(OwnTempDirTest, IsMadeForThisUserOnlyInTmpdir) {
  EXPECT_EQ(HostTempDir(), own_);
  struct stat st;
  ASSERT_EQ(lstat(own_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(HostTempDir(), own_);  // found again as it is
}

// Made first by someone else, or opened to others, or a link: not ours to
// work in, and no private directory is made at all.
TEST_F(OwnTempDirTest, OneThatIsNotThisUsersOwnIsRefused) {
  struct Case {
    const char* what;
    void (*make)(const std::string& own, const std::string& elsewhere);
  } cases[] = {
      {"open to others", [](const std::string& own, const std::string&) {
         mkdir(own.c_str(), 0700);
         chmod(own.c_str(), 0777);
       }},
      {"a link", [](const std::string& own, const std::string& elsewhere) {
         std::filesystem::create_directories(elsewhere);
         chmod(elsewhere.c_str(), 0700);
         std::filesystem::create_directory_symlink(elsewhere, own);
       }},
      {"a file", [](const std::string& own, const std::string&) {
         std::filesystem::path p(own);
         std::ofstream(p) << "x";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(own_);
    const std::string elsewhere = tmp_ / "elsewhere";
    c.make(own_, elsewhere);
    EXPECT_EQ(HostTempDir(), "");
    std::string made;
    EXPECT_EQ(HostMakePrivateDir(HostTempDir(), "kvscan", &made), kAccessDenied);
    EXPECT_EQ(LeftInTemp(elsewhere), std::vector<std::string>{});
    std::filesystem::remove(own_);
  }
  if (geteuid() == 0) {  // only root can give it to another user
    std::filesystem::remove_all(own_);
    mkdir(own_.c_str(), 0700);
    ASSERT_EQ(chown(own_.c_str(), 65534, 65534), 0);
    EXPECT_EQ(HostTempDir(), "");
  }
}

// Another program's fresh directory in TMPDIR, named as ours would be, is
// never taken for a dead one of ours; a dead one of ours in our directory is.
TEST_F(OwnTempDirTest, TheSweepTouchesOnlyKelvornsOwnDirectory) {
  const std::string theirs = tmp_.MakeDir("kvbare1a2b3c");
  const std::string dead = HostTempDir() + "/kvnoteab12cd";
  std::filesystem::create_directories(dead);
  std::ofstream(dead + "/.owner") << "1\n";  // its owner gone: nobody holds the lock
  std::ofstream(dead + "/note") << "left by a killed run";
  std::string made;
  ASSERT_EQ(HostMakePrivateDir(HostTempDir(), "kvscan", &made), kOk);
  EXPECT_EQ(made.rfind(own_ + "/kvscan", 0), 0u) << made;
  EXPECT_TRUE(std::filesystem::is_directory(theirs));
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_EQ(HostRemoveTree(made), kOk);
}

}  // namespace
}  // namespace platform
