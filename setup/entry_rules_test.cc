// The rules of the question screens without the screens: the directory test
// on a temporary drive C:, and what each rule makes of an answer.
#include "setup/entry_rules.h"

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/test_temp_dir.h"
#include "setup/field_editor.h"
#include "setup/start_dir_test_fixture.h"

namespace setup {
namespace {

// Drive C: on a temporary directory, C:\KELVORN the start directory, with
// C:\A, C:\BBS\GFILES and C:\KELVORN\SCANWORK in it.
class DirectoryTestTest : public setup_test::StartDirTest {
 protected:
  void SetUp() override {
    StartDirTest::SetUp();
    for (const char* dir : {"KELVORN/SCANWORK", "BBS/GFILES", "A"}) MakeDir(dir);
  }
};

// ValidDirectory has to change into a directory to find out whether it exists, so the current
// directory is checked after each case as well as the verdict.
TEST_F(DirectoryTestTest, AcceptsWhatExistsOrCanBeMadeOnADriveAndLeavesTheCurrentDirectory) {
  struct Case {
    const char* dir;
    bool valid;
  };
  // C:\A can be entered, but its size of 4 is not above 4, so it goes on to MakeDir, which fails
  // on an existing name. C:\NEWDIR and NEWREL cannot be entered and are then made and removed; the
  // colon alone decides between them.
  const Case cases[] = {
      {"C:\\BBS\\GFILES", true},    // exists, longer than 4 characters
      {"SCANWORK", true},           // exists, relative
      {"C:\\A", false},             // exists, but 4 characters: it cannot be made
      {"C:\\NEWDIR", true},         // made and removed again
      {"NEWREL", false},            // can be made, but names no drive
      {"C:\\NO\\SUB", false},       // cannot be made: no parent
      {"X:\\ANYWHERE", false},      // a drive that is not mapped
      {"C:\\BBS\\GFILES\\", true},  // the same directory as above
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidDirectory(c.dir), c.valid) << c.dir;
    EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN") << c.dir;
  }
  // Directories made as a probe must be gone again from the host's disk. NEWREL is looked for
  // under KELVORN, since a relative name is made in the current directory.
  EXPECT_FALSE(HostExists("NEWDIR"));
  EXPECT_FALSE(HostExists("KELVORN/NEWREL"));
  // A failed MakeDir returns before RemoveDirectory, so a refused directory that already existed
  // is still there.
  EXPECT_TRUE(HostExists("A"));
}

// The directory tested is on another drive than the start directory. The single change back to
// State.StartDir has to bring back drive and directory together, which the full path from
// CurrentDir shows.
TEST_F(DirectoryTestTest, AnotherDrivesDirectoryStaysAsTheChangeLeftIt) {
  platform::TempDir d;
  d.MakeDir("UP");
  platform::InitDrives("C=" + root() + ";D=" + d.path());
  ASSERT_EQ(platform::ChangeDir("C:\\KELVORN"), platform::kOk);
  EXPECT_TRUE(ValidDirectory("D:\\UP\\"));
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");  // the drive and its directory
}

// The directory test as a rule sees it: every directory it was asked about.
std::vector<std::string> g_tested;
// DirectoryTest is a plain function pointer, which a lambda with captures cannot become, so the
// calls are recorded in a global.
bool AcceptingTest(std::string_view dir) {
  g_tested.emplace_back(dir);
  return true;
}
bool RefusingTest(std::string_view dir) {
  g_tested.emplace_back(dir);
  return false;
}

// The value is expected for refused entries too, since the outcome then carries the refused text.
// An empty tested list means that the rule must not call the directory test at all.
struct RuleCase {
  const char* name;
  EntryRule rule;
  std::string result;  // what the field gave
  std::string old;
  DirectoryTest test;
  std::string value;
  Refusal refusal;
  std::vector<std::string> tested;  // the directories the test was asked about
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class EntryRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(EntryRuleTest, TransformsThenKeepsTheOldValueForAnEmptyOneThenChecks) {
  const RuleCase& c = GetParam();
  // The record outlives a test case when several run in one process, so it is emptied first.
  g_tested.clear();
  const EntryOutcome outcome = ApplyEntryRule(c.rule, c.result, c.old, c.test);
  EXPECT_EQ(outcome.value, c.value);
  EXPECT_EQ(outcome.refusal, c.refusal);
  EXPECT_EQ(g_tested, c.tested);
}

const std::string kEscape(kEscapeText);
// Spelled out here instead of using kDefaultWorkDirectoryUpper, so that a changed constant makes
// the cases fail.
const std::string kSentinel = "KELVORN_DEFAULT_WORK_DIRECTORY";

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryRuleTest,
    ::testing::Values(
        RuleCase{"AsTyped", entry_rule::kSysOpName, "Jo Bloggs", "Old", RefusingTest, "Jo Bloggs",
                 Refusal::kNone, {}},
        RuleCase{"EscKeepsTheOldValue", entry_rule::kSysOpName, kEscape, "Old", RefusingTest, "Old",
                 Refusal::kNone, {}},
        RuleCase{"CutToTheCapacity", entry_rule::kVirusDir, "c:\\" + std::string(100, 'v'), "",
                 AcceptingTest, "C:\\" + std::string(76, 'V'), Refusal::kNone,
                 {"C:\\" + std::string(76, 'V')}},
        RuleCase{"DIsTheWorkSentinelWithoutATest", entry_rule::kWorkDir, "d", "C:\\OLD", RefusingTest,
                 kSentinel, Refusal::kNone, {}},
        RuleCase{"DWithABackslashToo", entry_rule::kWorkDir, "d\\", "C:\\OLD", RefusingTest, kSentinel,
                 Refusal::kNone, {}},
        RuleCase{"AnEmptiedMixedCaseSentinelStaysAsItIs", entry_rule::kWorkDir, "",
                 "Kelvorn_Default_Work_Directory", RefusingTest, "Kelvorn_Default_Work_Directory",
                 Refusal::kNone, {}},
        RuleCase{"AnEmptiedWorkDirectoryIsTestedAgain", entry_rule::kWorkDir, "", "C:\\GONE",
                 RefusingTest, "C:\\GONE", Refusal::kInvalidDirectory, {"C:\\GONE"}},
        RuleCase{"AWorkDirectoryIsTested", entry_rule::kWorkDir, "c:\\scan\\\\", "C:\\OLD",
                 AcceptingTest, "C:\\SCAN", Refusal::kNone, {"C:\\SCAN"}},
        RuleCase{"DIsTheVirusDefault", entry_rule::kVirusDir, "d", "C:\\OLD", RefusingTest,
                 "C:\\VIRUS", Refusal::kNone, {}},
        RuleCase{"AnUnchangedVirusDirectoryIsTestedAgain", entry_rule::kVirusDir, "c:\\gone",
                 "C:\\GONE", RefusingTest, "C:\\GONE", Refusal::kInvalidDirectory, {"C:\\GONE"}},
        RuleCase{"DIsTheBadCrcDefault", entry_rule::kBadCrcDir, "d", "C:\\OLD", RefusingTest,
                 "C:\\BAD-CRC", Refusal::kNone, {}},
        RuleCase{"AnUnchangedBadCrcDirectoryNeedsNoTest", entry_rule::kBadCrcDir, "", "X:\\GONE",
                 RefusingTest, "X:\\GONE", Refusal::kNone, {}},
        RuleCase{"AnotherBadCrcDirectoryIsTested", entry_rule::kBadCrcDir, "x:\\new", "X:\\GONE",
                 RefusingTest, "X:\\NEW", Refusal::kInvalidDirectory, {"X:\\NEW"}},
        RuleCase{"ZipInCapitals", entry_rule::kConvertFormat, "zip", "ARJ", RefusingTest, "ZIP",
                 Refusal::kNone, {}},
        RuleCase{"RarBecomesArj", entry_rule::kConvertFormat, "rar", "ZIP", RefusingTest, "ARJ",
                 Refusal::kNone, {}},
        RuleCase{"AnEmptiedFormatKeepsASmallLetterOne", entry_rule::kConvertFormat, "", "lzh",
                 RefusingTest, "lzh", Refusal::kNone, {}},
        RuleCase{"AProgramNeedsAFullStop", entry_rule::kProgram, "c:\\utils\\giflite", "OLD.EXE",
                 RefusingTest, "C:\\UTILS\\GIFLITE", Refusal::kNeedProgramPath, {}},
        RuleCase{"AFileNeedsAFullStop", entry_rule::kFile, "bbs_ad", "OLD.TXT", RefusingTest, "BBS_AD",
                 Refusal::kNeedFilePath, {}},
        RuleCase{"AFileNameAlone", entry_rule::kFile, "bbs_ad.txt", "OLD.TXT", RefusingTest,
                 "BBS_AD.TXT", Refusal::kNone, {}},
        RuleCase{"SwitchesCannotBeEmptied", entry_rule::kSwitches, "", "/O ", RefusingTest, "/O ",
                 Refusal::kNone, {}}),
    [](const auto& tested) { return std::string(tested.param.name); });
// clang-format on

TEST(PlainNumberTest, ReadsSignedDecimalsAndReplacesThoseAbove255) {
  // 99 is passed as above_255 and is not the plain reading of any text here, so a result of 99
  // shows that the replacement was taken. 256 gives 99, while -32769 is not above 255 but does not
  // fit int16_t and gives 0. Blanks are skipped only in front, so "12 " is no number.
  const std::tuple<const char*, int16_t> cases[] = {
      {"12", 12},         {"  12", 12},  {"+7", 7},        {"-5", -5}, {"255", 255},
      {"256", 99},        {"300", 99},   {"99999999", 99}, {"007", 7}, {"", 0},
      {"abc", 0},         {"12a", 0},    {"12 ", 0},       {"-", 0},   {" ", 0},
      {"-32768", -32768}, {"-32769", 0}, {"1 2", 0}};
  for (const auto& [text, number] : cases)
    EXPECT_EQ(PlainNumber(text, 99), number) << '"' << text << '"';
}

TEST(NumberRulesTest, UserNumbersMagicNumbersAndLevels) {
  // User numbers are tested as digits and pasted as text, so 007 keeps its zeros and a leading
  // blank is enough to give USER1.MSG.
  const std::pair<const char*, const char*> users[] = {{"12", "USER12.MSG"}, {"007", "USER007.MSG"},
                                                       {"", "USER1.MSG"},    {"abc", "USER1.MSG"},
                                                       {"-5", "USER1.MSG"},  {" 12", "USER1.MSG"}};
  for (const auto& [typed, file] : users) EXPECT_EQ(UserMessageFileOf(typed), file) << typed;

  // These go through WholeNumber, which does skip the blank in " 12". The two numbers above 65535
  // must give in_record, here 99; a bare cast to uint16_t would turn 65536 into 0 and 75535 into
  // 9999.
  const std::pair<const char*, uint16_t> magic[] = {{"1000", 1000}, {"0", 0},      {"65535", 65535},
                                                    {"65536", 99},  {"75535", 99}, {"", 99},
                                                    {"ab", 99},     {"-1", 99},    {" 12", 12}};
  for (const auto& [typed, value] : magic) EXPECT_EQ(FilePointsMagicOf(typed, 99), value) << typed;

  // An empty answer is replaced by the rule's default text before it is read, whereas "abc" is
  // read as it is and gives 0.
  EXPECT_EQ(LevelOf(kVirusLevelRule, ""), 1);
  EXPECT_EQ(LevelOf(kVirusLevelRule, "300"), 1);
  EXPECT_EQ(LevelOf(kVirusLevelRule, "-5"), -5);
  EXPECT_EQ(LevelOf(kVirusLevelRule, "abc"), 0);
  EXPECT_EQ(LevelOf(kExemptLevelRule, ""), 255);
  EXPECT_EQ(LevelOf(kExemptLevelRule, "300"), 255);
  EXPECT_EQ(LevelOf(kExemptLevelRule, "200"), 200);
}

// TrashCanFilPathOf adds no separator, so the backslash before the file name has to come from
// AltfilePath.
TEST(NumberRulesTest, TrashCanFilPathAndText) {
  Settings s;
  s.AltfilePath = "C:\\BBS\\ALT\\";
  EXPECT_EQ(TrashCanFilPathOf(s), "C:\\BBS\\ALT\\TRASHCAN.FIL");
  EXPECT_EQ(TrashCanFilTextOf("New text", "Old"), "New text");
  EXPECT_EQ(TrashCanFilTextOf("", "Old"), "Old");
  EXPECT_EQ(TrashCanFilTextOf(kEscapeText, "Old"), "Old");
}

}  // namespace
}  // namespace setup
