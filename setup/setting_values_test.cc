// Settings as Name=value text: how each is shown, and each value given taken
// or refused by its question screen's rules, on a temporary drive C: for the
// directory test.
#include "setup/setting_values.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/drives.h"
#include "setup/kelvcfg_test_fixture.h"
#include "setup/start_dir_test_fixture.h"

namespace setup {
namespace {

// Copies exactly as many bytes as a record holds, so the installed data file must be at least that
// long.
common::ConfigRecord InstalledRecord() {
  const std::string bytes = setup_test::InstalledDataFile();
  common::ConfigRecord r;
  std::copy_n(bytes.begin(), r.bytes.size(), r.bytes.begin());
  return r;
}

// An unknown name marks the test as failed but still returns the first field, as a reference has
// to refer to something; the comparison that follows may then fail as well.
const SettingField& Field(std::string_view name) {
  for (const SettingField& f : SettingFields()) {
    if (f.name == name) return f;
  }
  ADD_FAILURE() << name;
  return SettingFields().front();
}

// The record's bytes are changed directly, without the setting rules, so that values no screen
// would store can be shown too.
TEST(SettingValueTextTest, ShowsEachKindAsTheRecordHoldsIt) {
  common::ConfigRecord r = InstalledRecord();
  // Neither 0 nor 1, to prove that the byte is shown as it is and not reduced to yes or no.
  r.bytes[common::config_field::kAddArjComments] = 2;
  // Stored as the word FFFBh; the expected "-5" shows that levels are read back signed.
  common::WriteWord(r.bytes, common::config_field::kVirusSl, static_cast<uint16_t>(-5));
  // The same bits read as a signed number would be -1, so this tells the unsigned word from the
  // signed one.
  common::WriteWord(r.bytes, common::config_field::kFilePointsMagic, 65535);
  common::WritePString(r.bytes, common::config_field::kVersionText, "Kelvorn Version 6.93");
  // One control character and two letters above 7Fh, whose codes 84h and E9h are expected back as
  // ä and Θ. The escape \x84 ends before the t because t is no hexadecimal digit.
  common::WritePString(r.bytes, common::config_field::kTrashCanFilText, "\x01 \x84t\xe9");
  const std::pair<const char*, const char*> cases[] = {
      {"VersionText", "Kelvorn Version 6.93"},  // as the file holds it
      {"BbsPath", "C:\\BBS"},
      {"GifUtilityPath", "c:\\utils\\archives\\giflite.exe "},
      {"AddArjComments", "2"},
      {"CheckCrc", "1"},
      {"ConsoleBeeps", "7"},
      {"UseColorCodes", "Y"},
      {"VirusSl", "-5"},
      {"FilePointsMagic", "65535"},
      {"TrashCanFilText", "\u263a \u00e4t\u0398"},
  };
  // The name is added to the message because all cases share this one line.
  for (const auto& [name, text] : cases) EXPECT_EQ(SettingValueText(r, Field(name)), text) << name;
}

TEST(SettingValueTextTest, TextsGoBackAndForthBetweenCodePage437AndUtf8) {
  // All codes but 0, from 01h to FFh. The round trip holds only if no two codes share a Unicode
  // character, which includes the pictures of the control characters.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  std::string back;
  ASSERT_TRUE(Utf8ToCp437(Cp437ToUtf8(all), &back));
  EXPECT_EQ(back, all);
  EXPECT_TRUE(Utf8ToCp437("tab\there", &back));  // a control character as it is
  EXPECT_EQ(back, "tab\there");
  EXPECT_FALSE(Utf8ToCp437("\xe9t\xe9", &back));             // Latin-1, no UTF-8
  EXPECT_FALSE(Utf8ToCp437("\u20ac", &back));                // no euro sign in code page 437
  EXPECT_FALSE(Utf8ToCp437(std::string("\xc3", 1), &back));  // cut short
}

// The settings of the test BBS with its start directory C:\KELVORN on a
// temporary drive C:, which holds C:\A and C:\BBS\GFILES.
class SetSettingValueTest : public setup_test::StartDirTest {
 protected:
  void SetUp() override {
    // Has to come first: it prepares the drive that MakeDir writes to and the State that is copied
    // below.
    StartDirTest::SetUp();
    MakeDir("BBS/GFILES");
    // C:\A exists, so the case that refuses it as WorkDir2 proves that its length is the reason
    // and not its absence.
    MakeDir("A");
    // Copies, so that a test can change the record and the settings separately and leave State
    // alone.
    image_ = State.RecordImage;
    settings_ = State.Config;
  }

  common::ConfigRecord image_;
  Settings settings_;
};

// One value given to one setting. The whole effect is described by after and refusal: a taken
// value has an after and no refusal, a refused one the reverse.
struct SetCase {
  const char* name;
  std::string setting;
  std::string value;
  // Applied to a copy of the starting settings to build the expected result, so it has to name
  // follow-up changes as well as the setting itself.
  std::function<void(Settings&)> after;  // what changes; nothing when refused
  std::string refusal{};                 // a part of the reason, "" when taken
};
// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// struct.
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }

class SetCaseTest : public SetSettingValueTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetCaseTest, TakesTheValueAsItsScreenWouldOrRefusesIt) {
  const SetCase& c = GetParam();
  // Copied before the call, as SetSettingValue changes settings_ in place.
  Settings expected = settings_;
  if (c.after) c.after(expected);
  const std::string why = SetSettingValue(settings_, image_, c.setting, c.value);
  // An empty refusal needs a branch of its own: find("") succeeds in any text, so the search below
  // would pass even for a value wrongly refused.
  if (c.refusal.empty()) {
    EXPECT_EQ(why, "");
  } else {
    EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
  }
  // Compares the settings as a whole. This catches a refused value that was stored all the same,
  // and a taken one that changed a second setting the case does not mention.
  EXPECT_TRUE(settings_ == expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, SetCaseTest,
    ::testing::Values(
        SetCase{"AName", "SysOpName", "Jo Bloggs", [](Settings& s) { s.SysOpName = "Jo Bloggs"; }},
        SetCase{"ANameInAnyCase", "sysopname", "Jo", [](Settings& s) { s.SysOpName = "Jo"; }},
        SetCase{"ATextInUtf8", "SysOpName", "J\u00f6rg", [](Settings& s) { s.SysOpName = "J\x94rg"; }},
        SetCase{"ANameTooLongForItsField", "SysOpName", std::string(37, 'n'), nullptr,
                "longer than the 36 characters its screen's field takes"},
        SetCase{"UpperCasedWithoutBackslashes", "BbsPath", "c:\\tag\\\\",
                [](Settings& s) { s.BbsPath = "C:\\TAG"; }},
        SetCase{"AnEmptyTextIsRefused", "LogFileName", "", nullptr, "empty"},
        SetCase{"OnlyBackslashesAreEmpty", "BbsPath", "\\\\", nullptr, "empty"},
        SetCase{"DIsTheSentinel", "WorkDir1", "d",
                [](Settings& s) { s.WorkDir1 = "KELVORN_DEFAULT_WORK_DIRECTORY"; }},
        SetCase{"AnExistingShortDirectoryIsRefused", "WorkDir2", "c:\\a", nullptr,
                "\"C:\\A\" is not an acceptable directory"},
        SetCase{"ANewDirectoryIsTaken", "VirusDir", "c:\\quarantine",
                [](Settings& s) { s.VirusDir = "C:\\QUARANTINE"; }},
        SetCase{"ADirectoryThatWouldBeCutIsRefused", "VirusDir", "c:\\" + std::string(80, 'v'), nullptr,
                "longer than the 79 characters the setting holds"},
        SetCase{"AnUnchangedBadCrcDirectoryIsTaken", "BadCrcDir", "c:\\bad-crc",
                [](Settings& s) { s.BadCrcDir = "C:\\BAD-CRC"; }},
        SetCase{"RarWouldBecomeArj", "ConvertFormat", "rar", nullptr, "would store \"ARJ\" instead"},
        SetCase{"ZipInCapitals", "ConvertFormat", "zip", [](Settings& s) { s.ConvertFormat = "ZIP"; }},
        SetCase{"AProgramWithoutAFullStop", "ZipCommentProgram", "c:\\utils\\zn", nullptr,
                "names no program file"},
        SetCase{"AFileWithoutAFullStop", "VirusBulletinFile", "viruses", nullptr, "names no file"},
        SetCase{"ABulletinWhoseDirectoryCannotBeMade", "VirusBulletinFile", "c:\\nope\\deep\\v.bul",
                nullptr, "is in a directory that is not there and cannot be made"},
        SetCase{"ABulletinsDirectoryIsMade", "VirusBulletinFile", "c:\\bul\\v.bul",
                [](Settings& s) { s.VirusBulletinFile = "C:\\BUL\\V.BUL"; }},
        SetCase{"SwitchesAsTyped", "GifUtilitySwitches", "-O3 --careful",
                [](Settings& s) { s.GifUtilitySwitches = "-O3 --careful"; }},
        SetCase{"YesStoresOneWhateverTheByteHeld", "AddArjComments", "Yes",
                [](Settings& s) { s.AddArjComments = 1; }},
        SetCase{"ZeroIsNo", "CheckCrc", "0", [](Settings& s) { s.CheckCrc = 0; }},
        SetCase{"AnotherWordIsRefused", "CheckCrc", "maybe", nullptr, "takes yes or no"},
        SetCase{"ColourCodesNo", "UseColorCodes", "n", [](Settings& s) { s.UseColorCodes = 'N'; }},
        SetCase{"BeepsAsTheirCode", "ConsoleBeeps", "32", [](Settings& s) { s.ConsoleBeeps = 32; }},
        SetCase{"TrashCanFilOnNamesItsFile", "AddToTrashCanFil", "y",
                [](Settings& s) {
                  // Two changes from one value: yes also names the file in the test BBS's
                  // AltfilePath. The case after this one switches the setting off and expects the
                  // path to stay.
                  s.AddToTrashCanFil = 1;
                  s.TrashCanFilPath = "C:\\BBS\\ALT\\TRASHCAN.FIL";
                }},
        SetCase{"TrashCanFilOffKeepsItsFile", "AddToTrashCanFil", "no",
                [](Settings& s) { s.AddToTrashCanFil = 0; }},
        SetCase{"ATrashCanText", "TrashCanFilText", "~^3Taken!", [](Settings& s) { s.TrashCanFilText = "~^3Taken!"; }},
        SetCase{"AUserNumber", "LogUserMsgFile", "007", [](Settings& s) { s.LogUserMsgFile = "USER007.MSG"; }},
        SetCase{"AUserFileAsPrinted", "LogUserMsgFile", "user12.msg",
                [](Settings& s) { s.LogUserMsgFile = "USER12.MSG"; }},
        SetCase{"AUserNumberInLetters", "LogUserMsgFile", "sysop", nullptr, "USER1.MSG"},
        SetCase{"AnEmptyUserNumber", "LogUserMsgFile", "", nullptr, "takes a user number"},
        SetCase{"ALevelAbove255", "VirusSl", "300", nullptr, "above 255: its screen would store \"1\""},
        SetCase{"AnExemptLevelAbove255", "ExemptSl", "256", nullptr, "would store \"255\""},
        SetCase{"ALevelInLetters", "VirusDsl", "ten", nullptr, "whole number"},
        SetCase{"AnEmptyExemptLevel", "ExemptSl", "", nullptr, "whole number"},
        SetCase{"ALevelWithLeadingBlanks", "ExemptSl", "  200", [](Settings& s) { s.ExemptSl = 200; }},
        SetCase{"ANegativeLevel", "VirusDsl", "-5", [](Settings& s) { s.VirusDsl = -5; }},
        SetCase{"AMagicNumber", "FilePointsMagic", "1000", [](Settings& s) { s.FilePointsMagic = 1000; }},
        SetCase{"AMagicNumberAbove65535", "FilePointsMagic", "70000", nullptr, "0 to 65535"},
        SetCase{"AMagicWord", "FilePointsMagic", "ab", nullptr, "0 to 65535"},
        SetCase{"AnEmptyTrashCanText", "TrashCanFilText", "", nullptr, "empty"},
        SetCase{"ALineEndInAText", "TrashCanFilText", "Sorry\r\nNAUGHTY", nullptr, "control character"},
        SetCase{"ATabInAName", "SysOpName", "Jo\tBloggs", nullptr, "control character"},
        SetCase{"ABellInSwitches", "GifUtilitySwitches", "-O3\a", nullptr, "control character"},
        SetCase{"ADelInAPath", "LogFileName", "C:\\LOG\x7f.TXT", nullptr, "control character"},
        SetCase{"AControlCharacterInItsPcForm", "SysOpName", "Jo \u263a", nullptr, "control character"},
        SetCase{"AControlCharacterInAYesNo", "CheckCrc", "y\n", nullptr, "control character"},
        SetCase{"AMagicNumberTooLongForItsField", "FilePointsMagic", "000001", nullptr,
                "longer than the 5 characters"},
        SetCase{"ASettingFromStatusDat", "GfilesPath", "C:\\X\\", nullptr, "STATUS.DAT"},
        SetCase{"TheVersionText", "VersionText", "Mine", nullptr, "kelvcfg writes its own"},
        SetCase{"TheTrashCanFilPath", "TrashCanFilPath", "C:\\T.FIL", nullptr, "AddToTrashCanFil"},
        SetCase{"NoSuchSetting", "Colour", "Y", nullptr, "no such setting"},
        SetCase{"NotUtf8", "SysOpName", "\xe9", nullptr, "not UTF-8"}),
    [](const auto& tested) { return std::string(tested.param.name); });
// clang-format on

TEST_F(SetSettingValueTest, EverySettingIsKnown) {
  // Guards the link between the two tables: a field added to SettingFields without a rule in
  // setting_values.cc fails here with its name.
  for (const SettingField& f : SettingFields()) {
    // A fresh copy for each field, so that an "x" taken by one setting cannot influence the next.
    // Whether "x" is taken or refused does not matter; only the unknown-setting reason counts as a
    // failure.
    Settings s = settings_;
    EXPECT_EQ(SetSettingValue(s, image_, f.name, "x").find("no such setting"), std::string::npos)
        << f.name;
  }
}

TEST_F(SetSettingValueTest, AMagicWordIsRefusedRatherThanTakingTheFilesValue) {
  // The screen falls back to the value in the file; a script is told instead.
  common::WriteWord(image_.bytes, common::config_field::kFilePointsMagic, 250);
  // Different from the 250 in the record, so the two outcomes can be told apart: 250 afterwards
  // would mean that the fallback was used, 40 that the refusal left the setting alone.
  settings_.FilePointsMagic = 40;
  EXPECT_NE(SetSettingValue(settings_, image_, "FilePointsMagic", "ab"), "");
  EXPECT_EQ(settings_.FilePointsMagic, 40);
}

TEST_F(SetSettingValueTest, TheDirectoryTestLeavesNothingBehind) {
  // The directory does not exist beforehand, so the test for it has to make it to find out whether
  // it can be made.
  EXPECT_EQ(SetSettingValue(settings_, image_, "WorkDir2", "c:\\cvt_work"), "");
  EXPECT_EQ(settings_.WorkDir2, "C:\\CVT_WORK");
  // The setting is stored although the directory is gone again: taking a value proves that the
  // directory can be made and does not create it for later use.
  EXPECT_FALSE(HostExists("CVT_WORK"));
  // Trying the directory must not move the program away from its start directory, on which later
  // relative paths would depend.
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
}

}  // namespace
}  // namespace setup
