// The question screens of the setup core, driven by typed keys in this
// process.
#include "setup/question_screens.h"

#include <gtest/gtest.h>

#include "platform/screen.h"
#include "setup/kelvcfg_test_fixture.h"
#include "setup/setup_state.h"

namespace setup {
namespace {

using setup_test::TypedKeys;

using setup_test::ScreenLine;

class QuestionScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetScreenForTest();
    State = SetupState{};
    State.Config.BbsName = "Kelvorn Test BBS";
    State.Config.SysOpName = "Test SysOp";
    State.Config.BbsPath = "C:\\BBS";
    State.Config.GfilesPath = "C:\\BBS\\GFILES\\";
    State.Config.AltfilePath = "C:\\BBS\\ALT\\";
  }
  void TearDown() override { State = SetupState{}; }
};

TEST_F(QuestionScreenTest, SysOpNameAsTypedInA36WideField) {
  TypedKeys keys({std::string(10, '\x7f') + std::string(40, 'n') + "\r", "\r"});
  SysOpNameScreen();
  EXPECT_EQ(State.Config.SysOpName, std::string(36, 'n'));
  EXPECT_EQ(ScreenLine(5), "Who is the SysOp of \"Kelvorn Test BBS\"?");
  EXPECT_EQ(ScreenLine(6), "");
  EXPECT_EQ(ScreenLine(7), "Changes - " + std::string(36, 'n'));
  EXPECT_EQ(platform::CellAttr(11, 7), 5);  // InputColor
}

TEST_F(QuestionScreenTest, BbsDirectoryUpperCasedWithoutBackslashesAndNotLookedFor) {
  TypedKeys keys({std::string(6, '\x7f') + "c:\\nowhere\\\\\r", "\r"});
  BbsDirectoryScreen();
  EXPECT_EQ(State.Config.BbsPath, "C:\\NOWHERE");
  EXPECT_EQ(ScreenLine(7), "                    <Example> C:\\BBS");
  EXPECT_EQ(ScreenLine(8), "Changes - c:\\nowhere\\\\");
  EXPECT_EQ(ScreenLine(10), "\"C:\\NOWHERE\", is this correct [Y/n]?");
  // The values from STATUS.DAT wait for the next start.
  EXPECT_EQ(State.Config.GfilesPath, "C:\\BBS\\GFILES\\");
}

TEST_F(QuestionScreenTest, NoScanShowsTheAutomaticEntriesAndStoresTheAnswer) {
  State.Config.UseNoScan = 2;
  TypedKeys keys({"n"});
  NoScanScreen();  // no: the list editor returns at once
  EXPECT_EQ(State.Config.UseNoScan, 0);
  EXPECT_EQ(ScreenLine(12), "C:\\");
  EXPECT_EQ(ScreenLine(13), "C:\\BBS\\");
  EXPECT_EQ(ScreenLine(14), "C:\\BBS\\GFILES\\");
  EXPECT_EQ(ScreenLine(15), "C:\\BBS\\ALT\\");
  EXPECT_EQ(ScreenLine(16), "");
  EXPECT_EQ(ScreenLine(17), "Do you want to utilize the NOSCAN feature [Y/n]?");
}

}  // namespace
}  // namespace setup
