/*
 * Checks the field editor at two levels. A table of cases feeds key codes one at a time to
 * ApplyFieldKey, which changes a FieldText and an insert flag held by the test, so no screen is
 * involved. The EditFieldTest cases run EditField on typed terminal bytes and then read back
 * cells, attributes, cursor and beep count. Those cases share the emulated screen and the global
 * State, which carries the insert mode from one field to the next, so both are reset before a
 * test.
 */
#include "setup/field_editor.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "setup/kelvcfg_test_fixture.h"
#include "setup/setup_state.h"

namespace setup {
namespace {

// The high byte is the scan code and the low byte the character, as the BIOS returns keys. Tab and
// Ctrl-A carry control characters below 32; the other three have a zero low byte, so no character
// to type.
constexpr uint16_t kTab = 0x0F09;
constexpr uint16_t kCtrlA = 0x1E01;
constexpr uint16_t kCtrlLeft = 0x7300;
constexpr uint16_t kF1 = 0x3B00;
constexpr uint16_t kAltX = 0x2D00;

// The step through uint8_t stops sign extension: where char is signed, '\x82' would become 0xFF82
// instead of 0x0082.
uint16_t Key(char c) { return static_cast<uint16_t>(static_cast<uint8_t>(c)); }

struct EditCase {
  const char* name;
  std::size_t width;
  std::string initial;
  bool insert;
  std::vector<uint16_t> keys;
  std::string text;  // afterwards
  // Counted from 1; the length plus one means behind the end, so "abc" ends at 4.
  std::size_t pos;
  int beeps;
  // Result of the last key alone; earlier refusals show up in beeps.
  FieldKeyResult last = FieldKeyResult::kNone;
  bool insert_after = false;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class ApplyFieldKeyTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(ApplyFieldKeyTest, EditsTheTextAndMovesTheCursor) {
  const EditCase& c = GetParam();
  // The cursor starts behind the last character, which is why rows that edit the front send
  // kKeyHome first.
  FieldText field{c.initial, c.width, c.initial.size() + 1};
  bool insert = c.insert;
  int beeps = 0;
  FieldKeyResult last = FieldKeyResult::kNone;
  for (uint16_t key : c.keys) {
    // insert goes in by pointer because Ins flips it, and the new mode holds for the keys that
    // follow.
    last = ApplyFieldKey(field, key, &insert);
    if (last == FieldKeyResult::kBeep) ++beeps;
  }
  EXPECT_EQ(field.text, c.text);
  EXPECT_EQ(field.pos, c.pos);
  EXPECT_EQ(beeps, c.beeps);
  EXPECT_EQ(last, c.last);
  EXPECT_EQ(insert, c.insert_after);
}

using R = FieldKeyResult;

// In InsertIntoAFullTextBeepsWherever the width is 3: d is refused at 4, e at 1 after Home, f at 2
// after Right, giving three beeps and position 2. Rows that stop after beeps take kNone and
// overtype from the defaults.
INSTANTIATE_TEST_SUITE_P(
    Keys, ApplyFieldKeyTest,
    ::testing::Values(
        EditCase{"InsertTypesAtTheCursor", 10, "abc", true, {kKeyHome, Key('X')}, "Xabc", 2, 0, R::kNone, true},
        EditCase{"OvertypeReplacesAtTheCursor", 10, "abc", false, {kKeyHome, Key('X')}, "Xbc", 2, 0},
        EditCase{"OvertypeAppendsBehindTheEnd", 10, "abc", false, {Key('d')}, "abcd", 5, 0},
        EditCase{"InsertIntoAFullTextBeepsWherever", 3, "abc", true,
                 {Key('d'), kKeyHome, Key('e'), kKeyRight, Key('f')}, "abc", 2, 3, R::kBeep, true},
        EditCase{"OvertypeBehindAFullTextBeeps", 3, "abc", false, {Key('d')}, "abc", 4, 1, R::kBeep},
        EditCase{"OvertypeOnAFullTextAfterHome", 3, "abc", false, {kKeyHome, Key('x')}, "xbc", 2, 0},
        EditCase{"OvertypeFillsTheLastCell", 3, "ab", false, {Key('c'), Key('d')}, "abc", 4, 1, R::kBeep},
        EditCase{"BackspaceAtPositionOneBeeps", 10, "abc", false, {kKeyHome, kKeyBackspace}, "abc", 1, 1, R::kBeep},
        EditCase{"BackspaceTakesTheCharacterBefore", 10, "abc", false, {kKeyBackspace}, "ab", 3, 0, R::kDeleted},
        EditCase{"BackspaceInTheMiddle", 10, "abc", false, {kKeyLeft, kKeyBackspace}, "ac", 2, 0, R::kDeleted},
        EditCase{"DelAtTheEndChangesNothing", 10, "abc", false, {kKeyDel}, "abc", 4, 0},
        EditCase{"DelOnAnEmptyTextDoesNothing", 10, "", false, {kKeyDel}, "", 1, 0},
        EditCase{"DelTakesTheCharacterAtTheCursor", 10, "abc", false, {kKeyHome, kKeyDel}, "bc", 1, 0, R::kDeleted},
        EditCase{"LeftStopsAtOne", 10, "ab", false, {kKeyLeft, kKeyLeft, kKeyLeft}, "ab", 1, 0},
        EditCase{"RightStopsBehindTheEnd", 10, "ab", false, {kKeyHome, kKeyRight, kKeyRight, kKeyRight}, "ab", 3, 0},
        EditCase{"HomeAndEnd", 10, "abc", false, {kKeyHome, Key('X'), kKeyEnd, Key('Y')}, "XbcY", 5, 0},
        EditCase{"EscEmptiesTheText", 10, "abc", false, {kKeyEsc}, "", 1, 0, R::kEscaped},
        EditCase{"EnterEnds", 10, "abc", false, {kKeyEnter}, "abc", 4, 0, R::kDone},
        EditCase{"TabCtrlAltAndFunctionKeysBeepAndChangeNothing", 10, "abc", false,
                 {kTab, kCtrlA, kCtrlLeft, kF1, kAltX, 0x0300}, "abc", 4, 6, R::kBeep},
        EditCase{"CharactersFrom128AreTyped", 10, "", false, {0x0082, 0x00E1, 0x00FF}, "\x82\xE1\xFF", 4, 0},
        EditCase{"AKeyWithAScanCodeTypesItsCharacter", 10, "", false, {0x4C35, 0x4E2B}, "5+", 3, 0},
        EditCase{"InsFlipsTheMode", 10, "ab", false, {kKeyIns, kKeyHome, Key('X')}, "Xab", 2, 0, R::kNone, true},
        EditCase{"InsTwiceIsOvertypeAgain", 10, "ab", false, {kKeyIns, kKeyIns, kKeyHome, Key('X')}, "Xb", 2, 0},
        EditCase{"AFullFiveWideNumberBeepsOnTheNextDigit", 5, "65535", false, {Key('1')}, "65535", 6, 1,
                 R::kBeep}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Keys as a terminal sends them.
constexpr const char* kIns = "\x1b[2~";
constexpr const char* kHome = "\x1b[H";
// This is Backspace; the Del key arrives as ESC [ 3 ~ instead.
constexpr const char* kBackspace = "\x7f";

class EditFieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetScreenForTest();
    // Insert mode left on by an earlier test would turn overtyping into inserting.
    State = SetupState{};
  }
  void TearDown() override { State = SetupState{}; }

  static std::string Cells(int x, int y, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>(platform::CellChar(x + i, y));
    return text;
  }
};

TEST_F(EditFieldTest, WritesTheLabelThenEditsTheFieldInItsColour) {
  setup_test::TypedKeys keys({"X\r"});
  platform::GotoXY(1, 5);
  platform::SetTextAttr(0x0F);
  EXPECT_EQ(EditField("Changes - ", 10, 5, "abc"), "abcX");
  EXPECT_EQ(Cells(1, 5, 20), "Changes - abcX      ");
  EXPECT_EQ(platform::CellAttr(1, 5), 0x0F);
  // The label fills columns 1 to 10, so the ten cells of the field are 11 to 20.
  for (int x = 11; x <= 20; ++x) EXPECT_EQ(platform::CellAttr(x, 5), 5) << x;
  EXPECT_EQ(platform::CellAttr(21, 5), 0x07);  // nothing beyond the field
  EXPECT_EQ(platform::TextAttr(), 0x0F);
  EXPECT_EQ(platform::WhereX(), 1);
  EXPECT_EQ(platform::WhereY(), 6);
}

TEST_F(EditFieldTest, EnterAtOnceGivesTheTextBack) {
  setup_test::TypedKeys keys({"\r"});
  EXPECT_EQ(EditField("", 36, 5, "Test SysOp"), "Test SysOp");
}

TEST_F(EditFieldTest, EscBlanksTheFieldAndGivesTheEscapeCharacter) {
  setup_test::TypedKeys keys({"de", std::string(setup_test::kEsc)});
  platform::GotoXY(1, 5);
  // Esc gives a one-character string, which a caller can tell from a field emptied and ended with
  // ENTER.
  EXPECT_EQ(EditField("Changes - ", 10, 5, "abc"), "\x1b");
  EXPECT_EQ(Cells(1, 5, 21), "Changes -            ");
}

TEST_F(EditFieldTest, ADeletionClearsTheCellOfTheOldLastCharacter) {
  // Without a blank written behind the shortened text the row would read "bcc".
  setup_test::TypedKeys keys({std::string(kHome) + "\x1b[3~\r"});
  platform::GotoXY(1, 5);
  EXPECT_EQ(EditField("", 10, 5, "abc"), "bc");
  EXPECT_EQ(Cells(1, 5, 4), "bc  ");
}

TEST_F(EditFieldTest, RefusedKeysSoundTheSpeaker) {
  // Tab, Backspace at position 1 and F1 are the three refusals; Home moves the cursor silently.
  setup_test::TypedKeys keys({std::string("\t") + kHome + kBackspace + "\x1bOP\r"});
  const int before = platform::BeepCount();
  EXPECT_EQ(EditField("", 10, 5, "abc"), "abc");
  EXPECT_EQ(platform::BeepCount() - before, 3);
}

TEST_F(EditFieldTest, InsertModeAndItsCursorCarryIntoTheNextField) {
  int start = 0, end = 0;
  {
    setup_test::TypedKeys keys({"\r"});
    EditField("", 10, 5, "ab");
  }
  platform::GetCursorShape(&start, &end);
  EXPECT_EQ(start, 6);  // overtype: scan lines 6 to 7
  EXPECT_EQ(end, 7);
  {
    setup_test::TypedKeys keys({std::string(kIns) + "\r"});
    EditField("", 10, 5, "ab");
  }
  EXPECT_TRUE(State.InsertMode);
  platform::GetCursorShape(&start, &end);
  EXPECT_EQ(start, 2);  // insert: scan lines 2 to 7
  EXPECT_EQ(end, 7);
  // The next field starts in insert mode with the tall cursor.
  platform::SetCursorShape(6, 7);
  // The low cursor was just set by hand, so the 2 read below shows that EditField applied
  // State.InsertMode again.
  setup_test::TypedKeys keys({std::string(kHome) + "Z\r"});
  EXPECT_EQ(EditField("", 10, 5, "ab"), "Zab");
  platform::GetCursorShape(&start, &end);
  EXPECT_EQ(start, 2);
}

TEST_F(EditFieldTest, AFieldWiderThanItsRowScrollsSidewaysOnIt) {
  std::string initial;
  for (int i = 0; i < 100; ++i) initial += static_cast<char>('0' + i % 10);
  platform::GotoXY(1, 5);
  platform::WriteAt(1, 6, "next row", 0x07);
  setup_test::TypedKeys keys({"X" + std::string(kHome) + "Y\r"});
  std::string result = EditField("Changes - ", 128, 5, initial);
  // X lands behind the hundred characters; Y then overtypes the first, making 101.
  EXPECT_EQ(result, "Y" + initial.substr(1) + "X");
  // After Home and the typed Y the field shows the start of the text.
  EXPECT_EQ(Cells(11, 5, 70), result.substr(0, 70));
  EXPECT_EQ(Cells(1, 6, 8), "next row");
}

TEST_F(EditFieldTest, TheCursorStaysOnTheRowOfAWideField) {
  std::string initial(100, 'a');
  platform::GotoXY(1, 5);
  setup_test::TypedKeys keys({"b\r"});
  // The 101 characters put the cursor at 102; a 70-cell window ending there starts at 33 and shows
  // 68 a's, the b and a blank.
  EditField("Changes - ", 128, 5, initial);
  // After the typed b the window ends with it, the cursor in the last cell.
  EXPECT_EQ(Cells(11, 5, 70), std::string(68, 'a') + "b ");
}

}  // namespace
}  // namespace setup
