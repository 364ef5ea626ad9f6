// The question screens of the setup core, driven by typed keys in this
// process.
#include "setup/question_screens.h"

#include <gtest/gtest.h>

#include "platform/screen.h"
#include "setup/entry_rules.h"
#include "setup/kelvcfg_test_fixture.h"
#include "setup/start_dir_test_fixture.h"

namespace setup {
namespace {

using setup_test::kEsc;
using setup_test::ScreenLine;
using setup_test::TypedKeys;

// The screens on the settings of the test BBS, with its start directory on
// a temporary drive C: (the list editors write there).
class QuestionScreenTest : public setup_test::StartDirTest {
 protected:
  void SetUp() override {
    platform::ResetScreenForTest();
    StartDirTest::SetUp();
  }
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

// A yes/no screen, the setting it answers, what it stores, and the keys its
// follow-ups take after a yes (ENTER on each field and confirmation).
struct YesNoCase {
  const char* name;
  void (*screen)();
  uint8_t Settings::*setting;
  YesNoValues values;
  std::vector<std::string> after_yes;
};
void PrintTo(const YesNoCase& c, std::ostream* os) { *os << c.name; }

TEST_F(QuestionScreenTest, TheBulletinsDirectoryIsMadeOrTheFileRefused) {
  State.Config.UseVirusBulletin = 1;
  State.Config.VirusBulletinFile = "V.BUL";
  const std::string erase(5, '\x7f');
  // C:\NOPE is not there, so C:\NOPE\DEEP cannot be made: refused, and the
  // screen starts again; C:\BULLETIN is made.
  TypedKeys keys({erase + "c:\\nope\\deep\\v.bul\r", "\r", erase + "c:\\bulletin\\v.bul\r", "\r"});
  const int beeps = platform::BeepCount();
  BulletinFileScreen();
  EXPECT_EQ(State.Config.VirusBulletinFile, "C:\\BULLETIN\\V.BUL");
  EXPECT_TRUE(std::filesystem::is_directory(root() + "/BULLETIN"));
  EXPECT_FALSE(HostExists("NOPE"));
  EXPECT_EQ(platform::BeepCount() - beeps, 2);  // the refusal's two bells
}

class YesNoScreensTest : public QuestionScreenTest,
                         public ::testing::WithParamInterface<YesNoCase> {};

TEST_P(YesNoScreensTest, StoreTheirByteForEveryKeyWhateverItHeld) {
  const YesNoCase& c = GetParam();
  MakeDir("BBS");  // the bulletin file's directory, C:\BBS\KELVORN, can be made
  const std::pair<std::string, bool> answers[] = {
      {"\r", true}, {"y", true}, {"n", false}, {std::string(kEsc), false}, {"x", false}};
  for (const auto& [key, yes] : answers) {
    SCOPED_TRACE(key == "\r" ? "ENTER" : key == kEsc ? "Esc" : key);
    State.Config.*c.setting = 2;
    std::vector<std::string> keys = {key};
    if (yes) keys.insert(keys.end(), c.after_yes.begin(), c.after_yes.end());
    const Settings before = State.Config;
    {
      // A follow-up that ran after a no would ask for keys that never come,
      // and the test program would end.
      TypedKeys typed(keys);
      c.screen();
    }
    EXPECT_EQ(State.Config.*c.setting, yes ? c.values.yes : c.values.no);
    if (!yes) {
      Settings expected = before;
      expected.*c.setting = c.values.no;
      EXPECT_TRUE(State.Config == expected);  // the details as they were
    }
  }
}

const std::vector<std::string> kField = {"\r", "\r"};  // ENTER in the field, then at the question
std::vector<std::string> Fields(int n) {
  std::vector<std::string> keys;
  for (int i = 0; i < n; ++i) keys.insert(keys.end(), kField.begin(), kField.end());
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, YesNoScreensTest,
    ::testing::Values(
        YesNoCase{"UserMessageFile", UserMessageFileScreen, &Settings::LogToUserMsg, {}, {"\r"}},
        YesNoCase{"ColorCodes", ColorCodesScreen, &Settings::UseColorCodes, kColorCodeValues, {}},
        YesNoCase{"ConsoleBeeps", ConsoleBeepsScreen, &Settings::ConsoleBeeps, kBeepValues, {}},
        YesNoCase{"CrcTest", CrcTestScreen, &Settings::CheckCrc, {}, {}},
        YesNoCase{"Nesting", NestingScreen, &Settings::NestingSearch, {}, {}},
        YesNoCase{"Conversion", ConversionScreen, &Settings::ConvertUploads, {}, Fields(1)},
        YesNoCase{"GifCompression", GifCompressionScreen, &Settings::CompressGifs, {}, Fields(2)},
        YesNoCase{"ZipComments", ZipCommentsScreen, &Settings::AddZipComments, {}, Fields(2)},
        YesNoCase{"ArjComments", ArjCommentsScreen, &Settings::AddArjComments, {}, Fields(1)},
        YesNoCase{"SecurityChange",
                  SecurityChangeScreen,
                  &Settings::ChangeSecurity,
                  {},
                  {"\r", "\r", "\r", "\r", "\r"}},
        YesNoCase{"VirusBulletin", VirusBulletinScreen, &Settings::UseVirusBulletin, {}, Fields(1)},
        YesNoCase{"NoScan", NoScanScreen, &Settings::UseNoScan, {}, {"\r"}},
        YesNoCase{"TrashDel", TrashDelScreen, &Settings::UseTrashDel, {}, {}},
        YesNoCase{"TrashCan", TrashCanScreen, &Settings::UseTrashCan, {}, {}},
        YesNoCase{"TrashCanFil", TrashCanFilScreen, &Settings::AddToTrashCanFil, {}, {"\r"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace setup
