/*
 * Checks CopyHostFileToNew through a drive C that the fixture maps to a directory in a TempDir,
 * reading results back by host path.
 */
#include "platform/installed_texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

class CopyHostFileToNewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp_.path().empty());
    source_ = tmp_.Write("texts/NOVIRI.MSG", "No virus found.\r\n");
    tmp_.MakeDir("C/KELVORN");
    // The / binds tighter than the +, so this is "C=" followed by the host path of the C
    // directory.
    InitDrives("C=" + tmp_ / "C");
  }
  // The drive map outlives the fixture, so the mapping into tmp_ is replaced before later tests
  // run.
  void TearDown() override { InitDrivesFromEnvironment(); }
  TempDir tmp_;
  std::string source_;
};

TEST_F(CopyHostFileToNewTest, CopiesIntoANewFile) {
  EXPECT_EQ(CopyHostFileToNew(source_, "C:\\KELVORN\\NOVIRI.MSG"), kOk);
  EXPECT_EQ(tmp_.Read("C/KELVORN/NOVIRI.MSG"), "No virus found.\r\n");
}

TEST_F(CopyHostFileToNewTest, NeverWritesOverWhatIsThere) {
  tmp_.Write("C/KELVORN/NOVIRI.MSG", "mine");
  EXPECT_EQ(CopyHostFileToNew(source_, "C:\\KELVORN\\NOVIRI.MSG"), kAccessDenied);
  EXPECT_EQ(tmp_.Read("C/KELVORN/NOVIRI.MSG"), "mine");
  // Nor through a link, even one that points nowhere yet.
  ASSERT_EQ(symlink((tmp_ / "elsewhere").c_str(), (tmp_ / "C/KELVORN/YESVIRI.MSG").c_str()), 0);
  // O_EXCL refuses the name of a link even when its target is missing; following it would create
  // elsewhere.
  EXPECT_EQ(CopyHostFileToNew(source_, "C:\\KELVORN\\YESVIRI.MSG"), kAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "elsewhere"));
}

TEST_F(CopyHostFileToNewTest, AMissingSourceOrTargetDirectory) {
  EXPECT_EQ(CopyHostFileToNew(tmp_ / "texts/NONE.MSG", "C:\\KELVORN\\NONE.MSG"), kFileNotFound);
  // The source is opened before the target is created, so no empty file is left.
  EXPECT_FALSE(std::filesystem::exists(tmp_ / "C/KELVORN/NONE.MSG"));
  EXPECT_EQ(CopyHostFileToNew(source_, "C:\\GONE\\NOVIRI.MSG"), kPathNotFound);
}

}  // namespace
}  // namespace platform
