// The question screen patterns, driven by typed keys in this process.
#include "setup/screen_patterns.h"

#include <gtest/gtest.h>

#include "platform/screen.h"
#include "setup/kelvcfg_test_fixture.h"
#include "setup/setup_state.h"

namespace setup {
namespace {

using setup_test::kEsc;
using setup_test::TypedKeys;

using setup_test::ScreenLine;

// State is shared by the tests of this program, so it is put back to its defaults before and after
// each one; a value left behind would otherwise reach the next test.
class PatternTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetScreenForTest();
    State = SetupState{};
  }
  void TearDown() override { State = SetupState{}; }
};

// One key press: before is the byte in the setting when the screen opens, stored the byte expected
// afterwards. Cases starting from 2 show that a byte that is neither answer is overwritten as
// well.
struct YesNoCase {
  const char* name;
  std::string key;
  uint8_t before;
  uint8_t stored;
};
// GoogleTest finds PrintTo by argument-dependent lookup and then names the case in a failure
// instead of dumping the struct's bytes.
void PrintTo(const YesNoCase& c, std::ostream* os) { *os << c.name; }

class YesNoScreenTest : public PatternTest, public ::testing::WithParamInterface<YesNoCase> {};

TEST_P(YesNoScreenTest, StoresTheAnswerWhateverTheByteHeld) {
  const YesNoCase& c = GetParam();
  uint8_t setting = c.before;
  TypedKeys keys({c.key});
  const bool yes = YesNoScreen({"First line.", "Second line."}, "Is it [Y/n]?", setting);
  EXPECT_EQ(setting, c.stored);
  // Holds because the screen is called with its default values, 1 for yes and 0 for no.
  EXPECT_EQ(yes, c.stored == 1);
  EXPECT_EQ(ScreenLine(2), "            \xB3 [[>> Kelvorn Version 6.95 Setup Utility!  <<]] \xB3");
  EXPECT_EQ(ScreenLine(5), "First line.");
  EXPECT_EQ(ScreenLine(6), "Second line.");
  EXPECT_EQ(ScreenLine(7), "");
  EXPECT_EQ(ScreenLine(8), "Is it [Y/n]?");  // no echo of the key
  // The cursor is still on the question's row: the screen writes no line end after the key.
  EXPECT_EQ(platform::WhereY(), 8);
}

INSTANTIATE_TEST_SUITE_P(Keys, YesNoScreenTest,
                         ::testing::Values(YesNoCase{"EnterIsYes", "\r", 0, 1},
                                           YesNoCase{"SmallY", "y", 0, 1},
                                           YesNoCase{"CapitalY", "Y", 2, 1},
                                           YesNoCase{"SmallN", "n", 2, 0},
                                           YesNoCase{"EscIsNo", std::string(kEsc), 1, 0},
                                           YesNoCase{"AnyOtherKeyIsNo", "x", 1, 0}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(PatternTest, YesNoScreenStoresTheValuesItIsGiven) {
  uint8_t setting = 0;
  {
    // The enclosing braces end this TypedKeys before the next one is made, so the two sets of keys
    // do not overlap.
    TypedKeys keys({"y"});
    YesNoScreen({}, "?", setting, 'Y', 'N');
  }
  EXPECT_EQ(setting, 'Y');
  TypedKeys keys({"q"});
  YesNoScreen({}, "?", setting, 'Y', 'N');
  EXPECT_EQ(setting, 'N');
}

// keys holds the typed input in order: the field's text and the key that leaves it, then the key
// for the confirmation, and the same again for a new round.
struct EntryCase {
  const char* name;
  EntryRule field;
  std::string old;
  std::vector<std::string> keys;
  std::string stored;
  std::string confirmed_line;  // the last confirmation question shown
};
void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class EntryScreenTest : public PatternTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryScreenTest, StoresTheConfirmedEntry) {
  const EntryCase& c = GetParam();
  std::string setting = c.old;
  TypedKeys keys(c.keys);
  EntryScreen({"Explanation."}, c.field, setting);
  EXPECT_EQ(setting, c.stored);
  EXPECT_EQ(ScreenLine(5), "Explanation.");
  // The question stands two rows below the field on row 6, and after several rounds it is the one
  // of the last round.
  EXPECT_EQ(ScreenLine(8), c.confirmed_line);
}

// Twenty DEL bytes are more than enough to empty the field: the longest value erased with them,
// C:\OLD.EXE, has 10 characters.
const std::string kBackspaces(20, '\x7f');

// The case that types er rejects it with n and then presses ENTER twice; getting Old back shows
// that the second round starts from the saved value. In the last case six characters fit the field
// of 10 but are cut to the capacity of 3, and the question shows the cut text.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryScreenTest,
    ::testing::Values(
        EntryCase{"EnterKeepsTheValue", {.width = 36, .capacity = 36}, "Test SysOp", {"\r", "\r"},
                  "Test SysOp", "\"Test SysOp\", is this correct [Y/n]?"},
        EntryCase{"TheTypedValueAsTyped", {.width = 36, .capacity = 36}, "Old", {kBackspaces + "New one\r", "y"},
                  "New one", "\"New one\", is this correct [Y/n]?"},
        EntryCase{"AnEmptyFieldKeepsTheOldValue", {.width = 36, .capacity = 36}, "Old", {kBackspaces + "\r", "Y"},
                  "Old", "\"Old\", is this correct [Y/n]?"},
        EntryCase{"EscKeepsTheOldValueInsteadOfTheEscapeCharacter",
                  {.width = 36, .capacity = 36},
                  "Old",
                  {"x", std::string(kEsc), "\r"},
                  "Old",
                  "\"Old\", is this correct [Y/n]?"},
        EntryCase{"ARefusedConfirmationStartsAgainFromTheOldValue",
                  {.width = 36, .capacity = 36},
                  "Old",
                  {"er\r", "n", "\r", "\r"},
                  "Old",
                  "\"Old\", is this correct [Y/n]?"},
        EntryCase{"UpperCasedWithoutTrailingBackslashes",
                  {.width = 80, .capacity = 80, .upcase = true, .strip_backslashes = true},
                  "",
                  {"c:\\bbs\\\\\r", "\r"},
                  "C:\\BBS",
                  "\"C:\\BBS\", is this correct [Y/n]?"},
        EntryCase{"TransformsApplyToAnUnchangedValue",
                  {.width = 128, .capacity = 128, .upcase = true, .strip_backslashes = true},
                  "Kelvorn_Default_Work_Directory",
                  {"\r", "\r"},
                  "KELVORN_DEFAULT_WORK_DIRECTORY",
                  "\"KELVORN_DEFAULT_WORK_DIRECTORY\", is this correct [Y/n]?"},
        EntryCase{"CutToTheCapacity", {.width = 10, .capacity = 3}, "", {"abcdef\r", "\r"}, "abc",
                  "\"abc\", is this correct [Y/n]?"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(PatternTest, ARefusedEntryShowsItsMessageAndStartsAgainFromTheOldValue) {
  std::string setting = "C:\\OLD.EXE";
  // The program name without a full stop, ENTER at the message, then the
  // old value confirmed.
  TypedKeys keys({kBackspaces + "c:\\prog\r", "\r", "\r", "\r"});
  EntryScreen({"Explanation."}, entry_rule::kProgram, setting);
  EXPECT_EQ(setting, "C:\\OLD.EXE");
  // Field and question are back in their usual rows, so the new round has cleared the refusal
  // message.
  EXPECT_EQ(ScreenLine(6), "Changes - C:\\OLD.EXE");
  EXPECT_EQ(ScreenLine(8), "\"C:\\OLD.EXE\", is this correct [Y/n]?");
}

TEST_F(PatternTest, PlainEntryScreenGivesDefaultsAndNumbersAfterConfirmation) {
  // Both rules have the default text 1 and turn a number above 255 into 1.
  const PlainAnswer answers[] = {{"SL? - ", {"1", 1}}, {"DSL? - ", {"1", 1}}};
  std::vector<std::string> shown;
  auto confirmation = [&shown](const Lines& texts) {
    shown.push_back("\"SL = " + texts[0] + " DSL = " + texts[1] + "\" is this correct [Y/n]?");
    return shown.back();
  };
  // Round one gives 300 and an empty line, shown as 300 and 1, and n rejects it. Round two gives
  // -5 and abc, which ENTER accepts. The result is -5 and 0: a negative level is kept, and text
  // without a number counts as 0.
  TypedKeys keys({"300\r", "\r", "n", "-5\r", "abc\r", "\r"});
  std::vector<int16_t> numbers = PlainEntryScreen({"Explained."}, answers, confirmation);
  EXPECT_EQ(numbers, (std::vector<int16_t>{-5, 0}));
  // The callback runs once per round, after both answers, so two rounds leave two texts.
  EXPECT_EQ(shown, (std::vector<std::string>{"\"SL = 300 DSL = 1\" is this correct [Y/n]?",
                                             "\"SL = -5 DSL = abc\" is this correct [Y/n]?"}));
  EXPECT_EQ(ScreenLine(5), "Explained.");
  EXPECT_EQ(ScreenLine(6), "SL? - -5");
  EXPECT_EQ(ScreenLine(7), "DSL? - abc");
  EXPECT_EQ(ScreenLine(8), "");
  EXPECT_EQ(ScreenLine(9), shown.back());
}

}  // namespace
}  // namespace setup
