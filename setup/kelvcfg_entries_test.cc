// The question screens run through the menus of kelvcfg as a SysOp types:
// what each entry becomes, on the confirmation line, on the menu and in the
// record saved on Esc.
#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "common/pstring.h"
#include "setup/kelvcfg_test_fixture.h"
#include "setup/settings.h"

namespace setup_test {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Looks a setting up by its exact name with a linear search and returns a reference into the
// table, so the table's elements have to outlive the call. SavedValue and WithValues both go
// through here, so a case names a setting and need not know its offset or size.
const setup::SettingField& FieldNamed(std::string_view name) {
  for (const setup::SettingField& f : setup::SettingFields()) {
    if (f.name == name) return f;
  }
  ADD_FAILURE() << "no setting " << name;
  return setup::SettingFields().front();
}

// A writable view of the string's own storage, without a copy. It is valid while the string lives
// and is not resized. The parameter is a non-const reference, so a temporary cannot be passed, and
// SavedValue and WithValues take their file by value to have a string of their own to view.
std::span<uint8_t> Bytes(std::string& file) {
  return std::span(reinterpret_cast<uint8_t*>(file.data()), file.size());
}

// A setting's value in the data file: a text as stored, a number in decimal.
std::string SavedValue(std::string file, std::string_view name) {
  using Kind = setup::SettingField::Kind;
  const setup::SettingField& f = FieldNamed(name);
  const std::span<uint8_t> b = Bytes(file);
  // The kind decides how many bytes are read and how they are interpreted, so the expected strings
  // in the cases depend on it. Numbers come back without leading zeros or padding and compare
  // equal to a plain decimal literal.
  switch (f.kind) {
    case Kind::kText: return common::ReadPString(b, {f.offset, f.capacity});
    case Kind::kFlag:
    // A byte is shown as its number, not as a character: to_string takes the uint8_t as an int, so
    // a stored 'A' gives "65" and a flag holding 1 gives "1".
    case Kind::kCharacter: return std::to_string(b[f.offset]);
    case Kind::kWord: return std::to_string(common::ReadWord(b, f.offset));
    // The sign matters for the same two bytes: FFFB hex is "-5" here but would be "65531" as a
    // kWord. The case that saves "-5" for VirusSl relies on this.
    case Kind::kSignedWord: return std::to_string(common::ReadInt16(b, f.offset));
    case Kind::kReserved: break;
  }
  // Reached for a reserved field. The result is the same as for an empty text, so an expected ""
  // does not tell the two apart.
  return "";
}

// file with the settings given, each as SavedValue shows it.
std::string WithValues(std::string file, const Values& values) {
  using Kind = setup::SettingField::Kind;
  // The pairs are applied in the order given, so a later pair for the same name overwrites the
  // earlier one. Settings that are not named keep the bytes of the file passed in.
  for (const auto& [name, value] : values) {
    const setup::SettingField& f = FieldNamed(name);
    if (f.kind == Kind::kText) {
      common::WritePString(Bytes(file), {f.offset, f.capacity}, value);
    } else if (f.kind == Kind::kFlag || f.kind == Kind::kCharacter) {
      // stoi reads a decimal number, so a flag is given as "1" and a character as its code. The
      // cast keeps the low eight bits: "255" is stored as the byte FF and SavedValue reads it back
      // as "255". Text that does not start with a number makes stoi throw.
      file[f.offset] = static_cast<char>(std::stoi(value));
    } else {
      // Signed and unsigned words share this branch, because the cast to 16 bits gives the right
      // pattern for both: "65535" becomes FFFF and "-5" becomes FFFB, which SavedValue turns back
      // into "-5" for a signed field. A value outside 16 bits would be stored modulo 65536.
      common::WriteWord(Bytes(file), f.offset, static_cast<uint16_t>(std::stoi(value)));
    }
  }
  return file;
}

// A field emptied and text typed into it, ended with ENTER.
std::string Retype(std::string_view text) {
  // The fields come prefilled, so the old text is deleted first; 130 DEL characters are more than
  // the longest value retyped in these cases. ENTER is already included: a "\r" that follows
  // Retype in a key list answers the next prompt, such as the confirmation. Retype("") enters an
  // empty field, which the cases use to show that the old value is kept.
  return std::string(130, '\x7f') + std::string(text) + "\r";
}

// A std::string, so that it can stand as an element of the key lists without a conversion in each
// case.
const std::string kEscKey(kEsc);
// The terminal's sequence for the Home key. It starts with the Esc character, so it is sent
// together with what follows as one element, as in kHome + "1\r". On a field holding 65535 that
// gives 15535: the cursor goes to the first digit and the 1 replaces it.
const std::string kHome = "\x1b[H";

// One run of the program from start to exit, as data. The two instantiations below fill it, one
// for the directory questions and one for the other entries, and ShowsConfirmsAndSavesTheEntry
// plays it. The name also becomes the test's name, so it has to be unique within its instantiation
// and made of letters and digits.
struct MenuEntryCase {
  const char* name;
  Values before;                   // in the installed data file
  std::vector<std::string> dirs;   // made below C:\ first
  std::vector<std::string> keys;   // after ENTER at the title, to the end
  std::vector<std::string> shown;  // whole rows the frames show, in this order
  Values saved;
  // Last and with a default, so that a case which expects no removal can end at saved.
  std::vector<std::string> gone{};  // below C:\, not there afterwards
};
// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct. It has to stay in the namespace of MenuEntryCase to be found.
void PrintTo(const MenuEntryCase& c, std::ostream* os) { *os << c.name; }

// Holds no state of its own: the parameter is the whole input, and the test body makes a new
// SetupBbs for each case, so no case sees the files of another.
class MenuEntryTest : public ::testing::TestWithParam<MenuEntryCase> {};

TEST_P(MenuEntryTest, ShowsConfirmsAndSavesTheEntry) {
  const MenuEntryCase& c = GetParam();
  SetupBbs bbs;
  for (const std::string& dir : c.dirs) bbs.MakeDir(dir);
  // The case's values go in before the program starts, so they are what its menus and fields show
  // first. A setting left out of before has its installed value, such as
  // Kelvorn_Default_Work_Directory for WorkDir1.
  bbs.Write("KELVORN/KVORN695.DAT", WithValues(InstalledDataFile(), c.before));
  // This ENTER leaves the title screen, so a case's own keys begin at the main menu. There a
  // further "\r" opens the options menu, which is why most of the Options cases start with one.
  std::vector<std::string> keys = {"\r"};
  keys.insert(keys.end(), c.keys.begin(), c.keys.end());
  ChildResult r = RunKelvcfg(bbs, keys);
  ASSERT_TRUE(r.exited);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<Frame> frames = bbs.Frames();
  // The search for a row starts at the frame where the previous row was found, not at the one
  // after it, so several rows of one screen can be listed one after another. That fixes the order
  // of the screens, but not the order of rows within one screen.
  int at = 0;
  for (const std::string& row : c.shown) {
    at = FindFrameWithRow(frames, row, at);
    // A negative index means that no frame from the last match onwards has the row. The test has
    // to stop here, since the index is the starting point of the next search.
    ASSERT_GE(at, 0) << "not shown (in this order): " << row;
  }
  const std::string saved = bbs.DataFile();
  // Compares the settings the case lists and no others, so a side effect on another setting shows
  // up only if the case names it. The mixed-case default case does so: it accepts WorkDir2 and
  // also checks that WorkDir1 kept its lower-case letters.
  for (const auto& [name, value] : c.saved) EXPECT_EQ(SavedValue(saved, name), value) << name;
  for (const std::string& name : c.gone) EXPECT_FALSE(bbs.Exists(name)) << name;
}

// The installed default in capitals. Entering "d" or accepting the default unchanged stores this
// form, while a field that was emptied or not visited keeps the mixed-case text, so the case of
// the letters tells which path was taken.
const std::string kSentinel = "KELVORN_DEFAULT_WORK_DIRECTORY";
// The confirmation row for a single value; Confirm("ZIP") gives "ZIP" in quotes followed by the
// question. Blanks inside the quotes count: "/O " must be confirmed with its trailing blank,
// though the menu row for it ends at "/O". The SL and DSL questions have another wording and are
// written out in the cases.
std::string Confirm(std::string_view value) {
  return "\"" + std::string(value) + "\", is this correct [Y/n]?";
}
const std::string kInvalid = "Invalid Directory specification! Please try a different one...";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Directories, MenuEntryTest,
    ::testing::Values(
        MenuEntryCase{"DInAWorkDirectoryField",
                      {{"WorkDir1", "C:\\BBS\\GFILES"}},
                      {},
                      {"6", Retype("d"), "\r", kEscKey},
                      {Confirm(kSentinel), "[6] Work directory #1         : " + kSentinel},
                      {{"WorkDir1", kSentinel}}},
        MenuEntryCase{"TheUnchangedMixedCaseDefaultNeedsNoTest",
                      {},
                      {},
                      {"7", "\r", "\r", kEscKey},
                      {"Changes - Kelvorn_Default_Work_Directory", Confirm(kSentinel),
                       "[7] Work directory #2         : " + kSentinel},
                      {{"WorkDir2", kSentinel}, {"WorkDir1", "Kelvorn_Default_Work_Directory"}}},
        MenuEntryCase{"AnEmptiedWorkDirectoryKeepsTheOldValue",
                      {},
                      {},
                      {"6", Retype(""), "\r", kEscKey},
                      {Confirm("Kelvorn_Default_Work_Directory")},
                      {{"WorkDir1", "Kelvorn_Default_Work_Directory"}}},
        MenuEntryCase{"DInTheVirusField",
                      {{"VirusDir", "C:\\BBS\\GFILES"}},
                      {},
                      {"8", Retype("d"), "\r", kEscKey},
                      {Confirm("C:\\VIRUS"), "[8] Virused File Directory    : C:\\VIRUS"},
                      {{"VirusDir", "C:\\VIRUS"}}},
        MenuEntryCase{"DInTheBadCrcField",
                      {{"BadCrcDir", "C:\\BBS\\GFILES"}},
                      {},
                      {"9", Retype("d"), "\r", kEscKey},
                      {Confirm("C:\\BAD-CRC"), "[9] Bad-Crc File Directory    : C:\\BAD-CRC"},
                      {{"BadCrcDir", "C:\\BAD-CRC"}}},
        MenuEntryCase{"AnExistingShortDirectoryIsRefused",
                      {{"WorkDir1", "C:\\BBS\\GFILES"}},
                      {"A"},
                      {"6", Retype("c:\\a"), "\r", "\r", "\r", kEscKey},
                      {kInvalid, "\"C:\\A\" is not an acceptable directory!", "<Return> to continue",
                       "Changes - C:\\BBS\\GFILES", Confirm("C:\\BBS\\GFILES")},
                      {{"WorkDir1", "C:\\BBS\\GFILES"}}},
        MenuEntryCase{"ANewDirectoryIsAcceptedAndGoneAfterwards",
                      {},
                      {},
                      {"6", Retype("c:\\newdir"), "\r", kEscKey},
                      {Confirm("C:\\NEWDIR"), "[6] Work directory #1         : C:\\NEWDIR"},
                      {{"WorkDir1", "C:\\NEWDIR"}},
                      {"NEWDIR"}},
        MenuEntryCase{"AnExistingRelativeDirectory",
                      {},
                      {"KELVORN/SCANWORK"},
                      {"7", Retype("scanwork\\"), "\r", kEscKey},
                      {Confirm("SCANWORK")},
                      {{"WorkDir2", "SCANWORK"}}},
        MenuEntryCase{"AnUnchangedBadCrcDirectoryThatCannotBeMade",
                      {{"BadCrcDir", "X:\\GONE"}},
                      {},
                      {"9", "\r", "\r", kEscKey},
                      {Confirm("X:\\GONE")},
                      {{"BadCrcDir", "X:\\GONE"}}},
        MenuEntryCase{"AnUnchangedVirusDirectoryThatCannotBeMade",
                      {{"VirusDir", "X:\\GONE"}},
                      {},
                      {"8", "\r", "\r", Retype("d"), "\r", kEscKey},
                      {"\"X:\\GONE\" is not an acceptable directory!", Confirm("C:\\VIRUS")},
                      {{"VirusDir", "C:\\VIRUS"}}}),
    [](const auto& tested) { return std::string(tested.param.name); });
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Options, MenuEntryTest,
    ::testing::Values(
        MenuEntryCase{"ZipAsTheFormat",
                      {},
                      {},
                      {"\r", "5", "y", Retype("zip"), "\r", "\r", kEscKey},
                      {Confirm("ZIP"),
                       "[5] Convert Uploads         : Yes, Uploads will be converted to .ZIP format."},
                      {{"ConvertUploads", "1"}, {"ConvertFormat", "ZIP"}}},
        MenuEntryCase{"RarBecomesArj",
                      {{"ConvertFormat", "ZIP"}},
                      {},
                      {"\r", "5", "y", Retype("RAR"), "\r", "\r", kEscKey},
                      {Confirm("ARJ")},
                      {{"ConvertFormat", "ARJ"}}},
        MenuEntryCase{"AnEmptiedFormatKeepsTheOldOne",
                      {{"ConvertFormat", "LZH"}},
                      {},
                      {"\r", "5", "y", Retype(""), "\r", "\r", kEscKey},
                      {Confirm("LZH")},
                      {{"ConvertFormat", "LZH"}}},
        MenuEntryCase{"AProgramNameWithoutAFullStop",
                      {},
                      {},
                      {"\r", "6", "y", Retype("c:\\utils\\giflite"), "\r", "\r", "\r", "\r", "\r", "\r",
                       kEscKey},
                      {"Please specify a FULL path and FILENAME.EXE",
                       "      Example: c:\\utils\\whatever.EXE", "--Paused--",
                       Confirm("C:\\UTILS\\ARCHIVES\\GIFLITE.EXE "),
                       "GifUtility Path and EXE     : C:\\UTILS\\ARCHIVES\\GIFLITE.EXE"},
                      {{"CompressGifs", "1"}, {"GifUtilityPath", "C:\\UTILS\\ARCHIVES\\GIFLITE.EXE "}}},
        MenuEntryCase{"SwitchesCannotBeEmptied",
                      {},
                      {},
                      {"\r", "7", "y", "\r", "\r", Retype(""), "\r", "\r", kEscKey, "\r"},
                      {Confirm("/O "), "ZipCom program Switches     : /O"},
                      {{"AddZipComments", "1"}, {"ZipCommentSwitches", "/O "}}},
        MenuEntryCase{"ACommentFileWithoutAFullStop",
                      {},
                      {},
                      {"\r", "8", "y", Retype("bbs_ad"), "\r", Retype("bbs_ad.txt"), "\r", "\r", kEscKey,
                       "\r"},
                      {"Please specify the FULL - Drive Letter\\Path\\Filename of your Comment File.",
                       "Example: c:\\utils\\Your_Ad.Txt", Confirm("BBS_AD.TXT"),
                       "Path to ARJ Comment file    : [Current Upload Directory] \\BBS_AD.TXT"},
                      {{"AddArjComments", "1"}, {"ArjCommentFile", "BBS_AD.TXT"}}},
        MenuEntryCase{"SlAnswersWithOneConfirmationRefused",
                      {},
                      {},
                      {"\r", "9", "y", "300\r", "\r", "n", "-5\r", "abc\r", "\r", "300\r", "\r", "\r",
                       kEscKey},
                      {"What SL (Security Level)? - 300", "What DSL (Download Security Level)? - ",
                       "\"SL = 300 DSL = 1\" is this correct [Y/n]?",
                       "\"SL = -5 DSL = abc\" is this correct [Y/n]?",
                       "\"Exempt SL = 300\" is this correct [Y/n]?",
                       "[9] Allow SL/DSL changes    : Yes, New GSL=-5, New DSL=0, Exempt SL=255"},
                      {{"ChangeSecurity", "1"}, {"VirusSl", "-5"}, {"VirusDsl", "0"}, {"ExemptSl", "255"}}},
        MenuEntryCase{"SlAbove255AndEmptyAnswers",
                      {{"VirusSl", "50"}, {"VirusDsl", "60"}, {"ExemptSl", "100"}},
                      {},
                      {"\r", "9", "\r", "300\r", "\r", "\r", "\r", "\r", "\r", kEscKey},
                      {"\"SL = 300 DSL = 1\" is this correct [Y/n]?", "\"Exempt SL = 255\" is this correct [Y/n]?",
                       "[9] Allow SL/DSL changes    : Yes, New GSL=1, New DSL=1, Exempt SL=255"},
                      {{"VirusSl", "1"}, {"VirusDsl", "1"}, {"ExemptSl", "255"}}},
        MenuEntryCase{"UserNumber12",
                      {},
                      {},
                      {"5", "y", "12\r", kEscKey},
                      {"Please enter the User # to send the log to>12",
                       "[5] Log output to USER#.MSG   : Yes - USER12.MSG"},
                      {{"LogToUserMsg", "1"}, {"LogUserMsgFile", "USER12.MSG"}}},
        MenuEntryCase{"UserNumber007",
                      {},
                      {},
                      {"5", "\r", "007\r", kEscKey},
                      {"[5] Log output to USER#.MSG   : Yes - USER007.MSG"},
                      {{"LogUserMsgFile", "USER007.MSG"}}},
        MenuEntryCase{"UserNumberInLetters",
                      {{"LogUserMsgFile", "USER9.MSG"}},
                      {},
                      {"5", "y", "sysop\r", kEscKey},
                      {"[5] Log output to USER#.MSG   : Yes - USER1.MSG"},
                      {{"LogUserMsgFile", "USER1.MSG"}}},
        MenuEntryCase{"NoUserMessageFileKeepsItsName",
                      {{"LogToUserMsg", "1"}, {"LogUserMsgFile", "USER9.MSG"}},
                      {},
                      {"5", "n", kEscKey},
                      {"[5] Log output to USER#.MSG   : No"},
                      {{"LogToUserMsg", "0"}, {"LogUserMsgFile", "USER9.MSG"}}},
        MenuEntryCase{"TheMagicFieldPrefilledWith65535",
                      {{"FilePointsMagic", "65535"}},
                      {},
                      {"\r", "0", "1\r", "\r", kEscKey},
                      {"What is your MAGIC number (0=Disabled) : 65535", "[0] File Points Calculator  : 65535"},
                      {{"FilePointsMagic", "65535"}}},
        MenuEntryCase{"AMagicDigitTypedOver",
                      {{"FilePointsMagic", "65535"}},
                      {},
                      {"\r", "0", kHome + "1\r", "\r", kEscKey},
                      {"What is your MAGIC number (0=Disabled) : 15535", "[0] File Points Calculator  : 15535"},
                      {{"FilePointsMagic", "15535"}}},
        MenuEntryCase{"AMagicNumberAbove65535IsTheFilesValue",
                      {{"FilePointsMagic", "65535"}},
                      {},
                      {"\r", "0", Retype("500"), "0", Retype("75535"), "\r", kEscKey},
                      {"[0] File Points Calculator  : 500", "What is your MAGIC number (0=Disabled) : 75535",
                       "[0] File Points Calculator  : 65535"},
                      {{"FilePointsMagic", "65535"}}},
        MenuEntryCase{"AMagicNonNumberIsTheFilesValue",
                      {{"FilePointsMagic", "65535"}},
                      {},
                      {"\r", "0", Retype("500"), "0", Retype("ab"), "\r", kEscKey},
                      {"[0] File Points Calculator  : 500", "What is your MAGIC number (0=Disabled) : ab",
                       "[0] File Points Calculator  : 65535"},
                      {{"FilePointsMagic", "65535"}}},
        MenuEntryCase{"AMagicNumberOfZero",
                      {{"FilePointsMagic", "65535"}},
                      {},
                      {"\r", "0", Retype("0"), "\r", kEscKey},
                      {"[0] File Points Calculator  : File Points Are DISABLED]"},
                      {{"FilePointsMagic", "0"}}},
        MenuEntryCase{"TrashCanFilWithItsPathFromAltfilePath",
                      {{"AddToTrashCanFil", "0"}},
                      {},
                      {"\r", "E", "y", Retype("^3Gone already^9!"), "\r", kEscKey},
                      {"Changes - ^3Gone already^9!", "[E] Add to the TrashCan.Fil : Yes",
                       "Path and File to add to is  : C:\\BBS\\ALT\\TRASHCAN.FIL",
                       "Text to add after filename  : ^3Gone already^9!"},
                      {{"AddToTrashCanFil", "1"},
                       {"TrashCanFilPath", "C:\\BBS\\ALT\\TRASHCAN.FIL"},
                       {"TrashCanFilText", "^3Gone already^9!"}}},
        MenuEntryCase{"TrashCanFilTextLeftWithEscKeepsTheOldText",
                      {},
                      {},
                      {"\r", "E", "y", "xyz", kEscKey, "\r", kEscKey},
                      {"Text to add after filename  : ~^3Sorry but file already exists here^9!"},
                      {{"TrashCanFilText", "~^3Sorry but file already exists here^9!"}}},
        MenuEntryCase{"NoTrashCanFilKeepsItsPath",
                      {},
                      {},
                      {"\r", "E", "n", "\r", kEscKey},
                      {"[E] Add to the TrashCan.Fil : No"},
                      {{"AddToTrashCanFil", "0"}, {"TrashCanFilPath", "c:\\bbs\\gfiles\\trashcan.fil"}}}),
    [](const auto& tested) { return std::string(tested.param.name); });
// clang-format on

TEST(RefusalTest, TheInvalidDirectoryMessageIsRedAndWaitsForReturn) {
  SetupBbs bbs;
  bbs.MakeDir("A");
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  // After the refused path, the three ENTERs leave the message, accept the old value that the
  // field offers again, and confirm it. Esc then saves and ends the program.
  ChildResult r = RunKelvcfg(bbs, {"\r", "6", Retype("c:\\a"), "\r", "\r", "\r", kEscKey});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<Frame> frames = bbs.Frames();
  const int at = FindFrameWithRow(frames, kInvalid);
  ASSERT_GE(at, 0);
  const Frame& f = frames[at];
  // The message's row is looked up rather than fixed, and the checks below are relative to it.
  // Rows and columns count from 1, and the search cannot come up empty, because the frame was
  // chosen for having this row.
  int row = 0;
  for (int y = 1; y <= 25; ++y) {
    if (f.Line(y) == kInvalid) row = y;
  }
  // The field's line, a line end after the bell, the two lines, an empty
  // line, and the prompt.
  EXPECT_EQ(f.Line(row - 2), "Changes - c:\\a");
  EXPECT_EQ(f.Line(row - 1), "");
  EXPECT_EQ(f.Line(row + 1), "\"C:\\A\" is not an acceptable directory!");
  EXPECT_EQ(f.Line(row + 2), "");
  EXPECT_EQ(f.Line(row + 3), "<Return> to continue");
  for (int x = 1; x <= 20; ++x) EXPECT_EQ(f.Attr(x, row + 3), 0x04) << x;  // red on black
  // Samples the start of the message; the loop above covers all 20 characters of the prompt.
  for (int x = 1; x <= 10; ++x) EXPECT_EQ(f.Attr(x, row), 0x04) << x;
  // The next screen is the same field with the old value.
  ASSERT_LT(at + 1, static_cast<int>(frames.size()));
  // The same row as before the refusal, so the screen was redrawn in place, and the value offered
  // is the installed one rather than the rejected c:\a.
  EXPECT_EQ(frames[at + 1].Line(row - 2), "Changes - Kelvorn_Default_Work_Directory");
}

// Runs the program twice on one SetupBbs, so the data file written by the first run is the input
// of the second.
TEST(MenuChangeTest, IsSavedOnEscAndReadBackAtTheNextStart) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  ChildResult first = RunKelvcfg(bbs, {"\r", "\r", "5", "y", Retype("zip"), "\r", "\r", kEscKey});
  ASSERT_EQ(first.status, 0) << first.output;
  EXPECT_EQ(SavedValue(bbs.DataFile(), "ConvertFormat"), "ZIP");
  // The first run has shown the same ZIP row after the change. Its frames have to go, or the
  // search below could match them and prove nothing about the second start.
  std::filesystem::remove(bbs.Host("frames.dump"));

  // The next start shows it on the menu and offers it in the field.
  ChildResult again = RunKelvcfg(bbs, {"\r", "\r", "5", "y", "\r", "n", "\r", "\r", "\r", kEscKey});
  ASSERT_EQ(again.status, 0) << again.output;
  const std::vector<Frame> frames = bbs.Frames();
  // The menu row comes first and the field is then searched from that frame on, which shows that
  // the loaded value reaches both. In the second run "n" refuses the confirmation once, so the
  // field is offered again before ZIP is accepted.
  const int menu = FindFrameWithRow(
      frames, "[5] Convert Uploads         : Yes, Uploads will be converted to .ZIP format.");
  ASSERT_GE(menu, 0);
  EXPECT_GE(FindFrameWithRow(frames, "Changes - ZIP", menu), 0);
  EXPECT_EQ(SavedValue(bbs.DataFile(), "ConvertFormat"), "ZIP");
}

// The directory test changes back to the start directory after looking
// into a directory; when that fails, nothing can be trusted to land where it
// belongs, and the program ends with the I/O error.
TEST(DirectoryTestFailureTest, AChangeBackThatFailsEndsTheProgramWithItsError) {
  // Uses the Kelvcfg object instead of RunKelvcfg, because the directory has to be moved between
  // two groups of keys, while the program is running.
  SetupBbs bbs;
  const std::string data = InstalledDataFile();
  bbs.Write("KELVORN/KVORN695.DAT", data);
  Kelvcfg k(bbs);
  // Stops at the open directory field. The start directory must still be in place up to here,
  // since the program loads its data file from it; the rename then takes away the path it has to
  // change back to.
  ASSERT_TRUE(k.Type({"\r", "6"}));
  std::filesystem::rename(bbs.Host("KELVORN"), bbs.Host("MOVED"));
  // The result is not asserted, as the program is expected to end on this input. Finish then
  // collects the exit status and the output.
  k.Type({Retype("c:\\bbs\\gfiles")});
  ChildResult r = k.Finish();
  ASSERT_TRUE(r.exited);
  // The runtime error's number is also the exit status, so both are checked. An ordinary exit
  // through the menu gives 0.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("Runtime error 3"), std::string::npos) << r.output;
  // The data file moved along with its directory and is therefore read under the new name.
  EXPECT_EQ(bbs.Read("MOVED/KVORN695.DAT"), data);  // nothing saved
}

// The test directory is removed at once; one that cannot be removed (here
// the current directory of drive D:, which the first test of D:\X left there
// before the SysOp removed D:\X behind kelvcfg's back) ends the program.
TEST(DirectoryTestFailureTest, ARemovalThatFailsEndsTheProgramWithItsError) {
  SetupBbs bbs;
  bbs.MakeDir("DRIVED/X");
  const std::string data = InstalledDataFile();
  bbs.Write("KELVORN/KVORN695.DAT", data);
  // Maps each DOS drive to a host directory, so D:\X is DRIVED/X below the test's root. C: has to
  // be listed as well, as the start directory is on it.
  Kelvcfg k(bbs, {{"KELVORN_DRIVES", "C=" + bbs.root() + ";D=" + bbs.Host("DRIVED")}});
  // D:\X exists and has 4 characters: refused, since it cannot be made.
  ASSERT_TRUE(k.Type({"\r", "6", Retype("d:\\x")}));
  // Done while the refusal is still on the screen. The name is now free, so the second attempt can
  // make the directory, but D:'s current directory still points to it and the removal fails.
  std::filesystem::remove(bbs.Host("DRIVED/X"));
  // The first ENTER leaves the refusal, and the same path is typed into the field again. Success
  // is not asserted because the program ends during this step.
  k.Type({"\r", Retype("d:\\x")});
  ChildResult r = k.Finish();
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.output.find("Runtime error 5"), std::string::npos) << r.output;
  EXPECT_EQ(bbs.DataFile(), data);
  const std::vector<Frame> frames = bbs.Frames();
  // Confirms that the first attempt was refused as planned; without that step the second attempt
  // would not meet the condition this test is about.
  EXPECT_GE(FindFrameWithRow(frames, "\"D:\\X\" is not an acceptable directory!"), 0);
}

}  // namespace
}  // namespace setup_test
