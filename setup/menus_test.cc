// The two menus drawn for chosen settings, read back cell by cell.
#include "setup/menus.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/screen.h"
#include "setup/kelvcfg_test_fixture.h"
#include "setup/setup_state.h"

namespace setup {
namespace {

// The settings of a new installation of the test BBS.
Settings TestSettings() {
  // The settings take the same way as those of a real data file, from bytes through a
  // ConfigRecord. The copy reads as many bytes as the record holds, so the installed file must be
  // at least that long.
  const std::string bytes = setup_test::InstalledDataFile();
  common::ConfigRecord r;
  std::copy_n(bytes.begin(), r.bytes.size(), r.bytes.begin());
  return SettingsOfRecord(r);
}

std::vector<std::string> ScreenLines() {
  std::vector<std::string> lines;
  // Rows count from 1 and the vector from 0, so row 17 is element 16. All 25 rows are returned,
  // which is why a list compared with the whole screen must also name the empty rows at the
  // bottom.
  for (int y = 1; y <= 25; ++y) lines.push_back(setup_test::ScreenLine(y));
  return lines;
}

// Whether lines holds wanted as consecutive lines.
bool HoldsInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  // Lines must match in full, not just in part. An empty wanted list would be found on any screen,
  // so a caller has to give at least one line.
  return std::search(lines.begin(), lines.end(), wanted.begin(), wanted.end()) != lines.end();
}

// Starts each test from a cleared test screen and a fresh State, which is global and would
// otherwise carry changes from one test into the next.
class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetScreenForTest();
    State = SetupState{};
    State.Config = TestSettings();
    // The version belongs to the status and not to the settings, so TestSettings does not supply
    // it. MultiNode keeps its initial value, which the main menu shows as Single-Node.
    State.Status.TagVersion = "2.6d";
  }
  void TearDown() override { State = SetupState{}; }
};

TEST_F(MenuTest, MainMenuShowsEverySettingInWhiteAndThePromptInYellow) {
  DrawMainMenu();
  // Seventeen rows up to the prompt and eight empty ones make the 25 of ScreenLines. The
  // comparison thus also fails for a stray line below the prompt.
  const std::vector<std::string> expected = {
      "",
      "Kelvorn Version 6.95 Config Creator \"Main Menu\"",
      "",
      "\"Kelvorn Test BBS\" Running T.A.G. v2.6d in Single-Node",
      std::string(77, '-'),
      "",
      "[1] SysOp Name                : Test SysOp",
      "[3] Path to your BBS          : C:\\BBS",
      "[4] Name of the Logfile       : C:\\BBS\\GFILES\\SYSOP.LOG",
      "[5] Log output to USER#.MSG   : No",
      "[6] Work directory #1         : Kelvorn_Default_Work_Directory",
      "[7] Work directory #2         : Kelvorn_Default_Work_Directory",
      "[8] Virused File Directory    : C:\\VIRUS",
      "[9] Bad-Crc File Directory    : C:\\BAD-CRC",
      "[D] DOS Command / DOS Shell",
      "",
      "Enter Selection [?] to Change, [ENTER]=Options Menu, Hit [Esc] when done.",
      "", "", "", "", "", "", "", ""};
  EXPECT_EQ(ScreenLines(), expected);
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      // The prompt is 73 characters long and stands on row 17: yellow on black is 0x0E, bright
      // white on black 0x0F. Cells behind the prompt must still be white, as clearing left them.
      // The ASSERT stops at the first wrong cell, where an EXPECT could report up to 2000.
      ASSERT_EQ(platform::CellAttr(x, y), y == 17 && x <= 73 ? 0x0E : 0x0F) << x << "," << y;
    }
  }
}

TEST_F(MenuTest, MainMenuShowsTheNodeModeAndTheUserMessageFile) {
  // Another value than 1, so the test also holds the menu to treating any nonzero mode as
  // Multi-Node.
  State.Status.MultiNode = 2;
  State.Config.LogToUserMsg = 1;
  State.Config.LogUserMsgFile = "USER12.MSG";
  DrawMainMenu();
  // The expected text is 53 characters long; the cut drops the rest of the row from the
  // comparison.
  EXPECT_EQ(platform::RowText(4).substr(0, 53), "\"Kelvorn Test BBS\" Running T.A.G. v2.6d in Multi-Node");
  EXPECT_TRUE(HoldsInOrder(ScreenLines(), {"[5] Log output to USER#.MSG   : Yes - USER12.MSG"}));
}

TEST_F(MenuTest, OptionsMenuShowsEveryFeatureInWhiteAndThePromptInCyan) {
  DrawOptionsMenu();
  // Twenty-two rows and three empty ones. The two detail lines under [E] are there because the
  // installed settings have that feature on; without them the prompt would be on row 20.
  const std::vector<std::string> expected = {
      "",
      "Kelvorn Version 6.95 Config Creator \"Options Menu\"",
      "",
      "[1] Use ^P Codes in the Log : Yes",
      "[2] Send beeps to console   : Yes",
      "[3] Check CRC in uploads    : Yes",
      "[4] Allow Nesting Search    : Yes",
      "[5] Convert Uploads         : No",
      "[6] Compress GIF Uploads    : No",
      "[7] Add ZipComments         : No",
      "[8] Add ARJComments         : No",
      "[9] Allow SL/DSL changes    : Yes, New GSL=1, New DSL=1, Exempt SL=255",
      "[0] File Points Calculator  : File Points Are DISABLED]",
      "[B] Use Viri Bulletin       : No",
      "[C] Use the KV-TRASH.CAN    : No",
      "[D] Use the KV-TRASH.DEL    : No",
      "[N] Allow NoScan Feature    : Yes",
      "[E] Add to the TrashCan.Fil : Yes",
      "Path and File to add to is  : c:\\bbs\\gfiles\\trashcan.fil",
      "Text to add after filename  : ~^3Sorry but file already exists here^9!",
      "",
      "Enter Selection [?] to Change, [ENTER]=Main Menu",
      "", "", ""};
  EXPECT_EQ(ScreenLines(), expected);
  for (int y = 1; y <= 25; ++y) {
    for (int x = 1; x <= 80; ++x) {
      // This prompt is 48 characters long and stands on row 22, in cyan on black (0x03). A longer
      // prompt or an added menu row changes these numbers as well as the list above.
      ASSERT_EQ(platform::CellAttr(x, y), y == 22 && x <= 48 ? 0x03 : 0x0F) << x << "," << y;
    }
  }
}

// One change to the installed settings and the menu lines it must lead to. A case sets just the
// fields it is about; the others keep their installed values, which some of the expected lines
// rely on.
struct OptionsCase {
  // Also becomes part of the test's name, so it must be unique among the cases and consist of
  // letters, digits and underscores.
  const char* name;
  std::function<void(Settings&)> change;
  std::vector<std::string> lines;  // consecutive on the menu
};
// GoogleTest finds this overload through the namespace of OptionsCase and prints the name where it
// would otherwise dump the bytes of the struct.
void PrintTo(const OptionsCase& c, std::ostream* os) { *os << c.name; }

// Prepares the same state as MenuTest except for TagVersion, which the options menu does not show.
class OptionsMenuLinesTest : public ::testing::TestWithParam<OptionsCase> {
 protected:
  void SetUp() override {
    platform::ResetScreenForTest();
    State = SetupState{};
    State.Config = TestSettings();
  }
  void TearDown() override { State = SetupState{}; }
};

TEST_P(OptionsMenuLinesTest, ShowsTheSettingAsStored) {
  // Must run before the draw, which reads State.Config once and does not follow later changes.
  GetParam().change(State.Config);
  DrawOptionsMenu();
  const std::vector<std::string> lines = ScreenLines();
  // The whole screen as text, printed when the lines are not found, so that a failure shows what
  // the menu held instead.
  std::string shown;
  for (const std::string& l : lines) shown += l + "\n";
  EXPECT_TRUE(HoldsInOrder(lines, GetParam().lines)) << shown;
}

// Several cases fix what counts as on: CheckCrc 2 shows Yes, while a small 'y' for the colour
// codes and 1 for the beeps show No. Where a case also lists the entry that follows, it proves
// that no further line stands between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionsMenuLinesTest,
    ::testing::Values(
        OptionsCase{"ConversionOnOneLine",
                    [](Settings& s) {
                      // Entry [6] is expected directly below, so a format moved to a row of its
                      // own would fail here.
                      s.ConvertUploads = 1;
                      s.ConvertFormat = "ZIP";
                    },
                    {"[5] Convert Uploads         : Yes, Uploads will be converted to .ZIP format.",
                     "[6] Compress GIF Uploads    : No"}},
        OptionsCase{"AnyNonZeroByteIsYes", [](Settings& s) { s.CheckCrc = 2; },
                    {"[3] Check CRC in uploads    : Yes"}},
        OptionsCase{"ColourCodesOnlyForCapitalY", [](Settings& s) { s.UseColorCodes = 'y'; },
                    {"[1] Use ^P Codes in the Log : No"}},
        OptionsCase{"BeepsOnlyForTheBell", [](Settings& s) { s.ConsoleBeeps = 1; },
                    {"[2] Send beeps to console   : No"}},
        OptionsCase{"GifProgramAndSwitches", [](Settings& s) { s.CompressGifs = 1; },
                    {"[6] Compress GIF Uploads    : Yes",
                     "GifUtility Path and EXE     : c:\\utils\\archives\\giflite.exe",
                     "Switches for the GifUtility : /o /t -9 -b", "[7] Add ZipComments         : No"}},
        OptionsCase{"ZipCommentProgramAndSwitches", [](Settings& s) { s.AddZipComments = 1; },
                    {"[7] Add ZipComments         : Yes",
                     "ZipComment Program          : c:\\utils\\archives\\zn.exe",
                     "ZipCom program Switches     : /O", "[8] Add ARJComments         : No"}},
        OptionsCase{"ArjCommentFileWithoutADriveInEachUploadDirectory",
                    [](Settings& s) {
                      // Flag 1 and a second character other than a colon together give the
                      // bracketed form.
                      s.AddArjComments = 1;
                      s.ArjCommentFile = "BBS_AD.TXT";
                    },
                    {"[8] Add ARJComments         : Yes",
                     "Path to ARJ Comment file    : [Current Upload Directory] \\BBS_AD.TXT",
                     "[9] Allow SL/DSL changes    : Yes, New GSL=1, New DSL=1, Exempt SL=255"}},
        OptionsCase{"ArjCommentFlagOtherThanOneShowsThePlainForm",
                    [](Settings& s) {
                      // The same file name as in the case before; only the flag differs, so the
                      // plain form can come from nothing else.
                      s.AddArjComments = 2;
                      s.ArjCommentFile = "BBS_AD.TXT";
                    },
                    {"[8] Add ARJComments         : Yes", "Path to ARJ Comment file    : BBS_AD.TXT"}},
        OptionsCase{"ArjCommentFileWithADrive", [](Settings& s) { s.AddArjComments = 1; },
                    {"[8] Add ARJComments         : Yes",
                     "Path to ARJ Comment file    : c:\\utils\\archives\\bbs_ad.txt"}},
        OptionsCase{"ArjCommentFileOfOneCharacter",
                    [](Settings& s) {
                      // A name too short to have a second character must count as having no drive.
                      s.AddArjComments = 1;
                      s.ArjCommentFile = "A";
                    },
                    {"Path to ARJ Comment file    : [Current Upload Directory] \\A"}},
        OptionsCase{"SecurityLevelsSigned",
                    [](Settings& s) {
                      // Negative numbers and one above 255 must appear unchanged, which fails if a
                      // level is narrowed to a byte or printed as unsigned.
                      s.VirusSl = -5;
                      s.VirusDsl = 300;
                      s.ExemptSl = -1;
                    },
                    {"[9] Allow SL/DSL changes    : Yes, New GSL=-5, New DSL=300, Exempt SL=-1"}},
        OptionsCase{"NoSecurityChange", [](Settings& s) { s.ChangeSecurity = 0; },
                    {"[9] Allow SL/DSL changes    : No"}},
        OptionsCase{"FilePointsInDecimal", [](Settings& s) { s.FilePointsMagic = 65535; },
                    {"[0] File Points Calculator  : 65535"}},
        OptionsCase{"VirusBulletinFile", [](Settings& s) { s.UseVirusBulletin = 1; },
                    {"[B] Use Viri Bulletin       : Yes",
                     "Viri Bulletin File          : c:\\bbs\\kelvorn\\viriuser.bul",
                     "[C] Use the KV-TRASH.CAN    : No"}},
        OptionsCase{"TrashListsAndNoScan",
                    [](Settings& s) {
                      // Two flags are turned on and one off against the installed settings, so
                      // each of the three lines differs from the unchanged menu.
                      s.UseTrashCan = 1;
                      s.UseTrashDel = 1;
                      s.UseNoScan = 0;
                    },
                    {"[C] Use the KV-TRASH.CAN    : Yes", "[D] Use the KV-TRASH.DEL    : Yes",
                     "[N] Allow NoScan Feature    : No"}},
        OptionsCase{"NoTrashCanFil", [](Settings& s) { s.AddToTrashCanFil = 0; },
                    {"[E] Add to the TrashCan.Fil : No", "",
                     "Enter Selection [?] to Change, [ENTER]=Main Menu"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
}  // namespace setup
