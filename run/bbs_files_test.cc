#include "run/bbs_files.h"

#include "tests/run_test_fixture.h"

namespace run {

using services::RunState;
using services::RunTest;
using services::State;
using services::UserFileLocation;
namespace {

using BbsFilesTest = RunTest;

TEST_F(BbsFilesTest, TakesTheDirectoriesAndTheUploader) {
  State.GfilesPath = "C:\\BEFORE\\";
  State.UserNumber = "2";
  ReadBbsFiles();
  EXPECT_EQ(State.GfilesPath, "C:\\BBS\\GFILES\\");
  EXPECT_EQ(State.SecondDataPath, "C:\\BBS\\DATA\\");
  EXPECT_EQ(State.UserFilePath, "C:\\BBS\\GFILES\\USER.LST");
  EXPECT_EQ(State.UploaderHandle, "JOHN");
  EXPECT_EQ(State.UploaderSl, 10);
  EXPECT_EQ(State.UploaderDsl, 20);
}

TEST_F(BbsFilesTest, AnUploaderNotInTheFileStaysUnknown) {
  bbs.WriteUsers({{0, "ZERO", 5, 6}, {1, "SYSOP", 255, 255}, {7, "WRONG NUMBER", 30, 30}});
  struct Case {
    const char* user_number;
    std::string handle;
    int sl, dsl;
  } cases[] = {
      {"0", "ZERO", 5, 6},              // record 0 is a record like any other
      {"1", "SYSOP", 255, 255},
      {"2", "UnKnown User", 0, 0},      // its number field says 7
      {"3", "UnKnown User", 0, 0},      // beyond the last record
      {"-1", "UnKnown User", 0, 0},
      {"abc", "UnKnown User", 0, 0},
      {"$1", "SYSOP", 255, 255},
      {"65537", "SYSOP", 255, 255},     // the low 16 bits
  };
  for (const Case& c : cases) {
    State = RunState{};
    static_cast<common::Config&>(State) = kelvorn_test::DefaultConfig();
    State.UserNumber = c.user_number;
    ReadBbsFiles();
    EXPECT_EQ(State.UploaderHandle, c.handle) << c.user_number;
    EXPECT_EQ(State.UploaderSl, c.sl) << c.user_number;
    EXPECT_EQ(State.UploaderDsl, c.dsl) << c.user_number;
  }
}

TEST_F(BbsFilesTest, TheUserFileInGfilesComesFirst) {
  bbs.WriteUsers({{0, "A", 1, 1}, {1, "IN DATA", 1, 1}}, "BBS/DATA");
  bbs.WriteUsers({{0, "A", 1, 1}, {1, "IN GFILES", 1, 1}});
  State.UserNumber = "1";
  ReadBbsFiles();
  EXPECT_EQ(State.UploaderHandle, "IN GFILES");
}

TEST_F(BbsFilesTest, TheUserFileInTheSecondDataDirectoryWhenGfilesHasNone) {
  bbs.Remove("BBS/GFILES/USER.LST");
  bbs.WriteUsers({{0, "A", 1, 1}, {1, "IN DATA", 1, 1}}, "BBS/DATA");
  State.UserNumber = "1";
  ReadBbsFiles();
  EXPECT_EQ(State.UploaderHandle, "IN DATA");
  EXPECT_EQ(UserFileLocation(), "C:\\BBS\\DATA\\USER.LST");
  EXPECT_EQ(State.UserFilePath, "C:\\BBS\\GFILES\\USER.LST");
}

TEST_F(BbsFilesTest, LongStatusTextsAreCut) {
  kelvorn_test::StatusFields status;
  status.gfiles_path = "C:\\" + std::string(50, 'G') + "\\";
  bbs.WriteStatus(status);
  // The GFILES directory named does not exist, so the user file is looked
  // for in the second data directory.
  bbs.WriteUsers({{0, "A", 1, 1}}, "BBS/DATA");
  ReadBbsFiles();
  EXPECT_EQ(State.GfilesPath, status.gfiles_path.substr(0, 40));
}

}  // namespace
}  // namespace run
