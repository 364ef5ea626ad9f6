// NoScan.Lst and ComntDir.Lst extended by kelvcfg's list editors, as the
// SysOp types the entries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/pstring.h"
#include "setup/kelvcfg_test_fixture.h"

namespace setup_test {
namespace {

std::string DataFileWith(uint8_t add_zip_comments, uint8_t add_arj_comments) {
  std::string bytes = InstalledDataFile();
  bytes[common::config_field::kAddZipComments] = static_cast<char>(add_zip_comments);
  bytes[common::config_field::kAddArjComments] = static_cast<char>(add_arj_comments);
  return bytes;
}

// Opens the NOSCAN question from the options menu, answers yes, types the
// entries and an empty line, and leaves through the main menu.
ChildResult RunNoScanEditor(const SetupBbs& bbs, const std::vector<std::string>& entries) {
  // Replaces only the data file, so a NoScan.Lst that the test wrote beforehand is still there
  // when the program starts.
  bbs.Write("KELVORN/KVORN695.DAT", DataFileWith(0, 0));
  // The first Enter leads to the main menu and the second opens the options menu, where N asks the
  // question.
  std::vector<std::string> keys = {"\r", "\r", "N", "y"};
  for (const std::string& e : entries) keys.push_back(e + "\r");
  // The first Enter is the blank line that ends the list, the second leaves the options menu, and
  // Esc leaves the main menu.
  keys.insert(keys.end(), {"\r", "\r", std::string(kEsc)});
  return RunKelvcfg(bbs, keys);
}

// After the drive's root come the installed data file's BbsPath, GfilesPath and AltfilePath.
// BbsPath is stored as C:\BBS, so its backslash is added on the way into the list.
const std::string kNoScanHeader = "C:\\\r\nC:\\BBS\\\r\nC:\\BBS\\GFILES\\\r\nC:\\BBS\\ALT\\\r\n";

TEST(NoScanListTest, ANewListStartsWithTheAutomaticLinesAndCountsFromOne) {
  SetupBbs bbs;
  ChildResult r = RunNoScanEditor(bbs, {"d:\\files\\games"});
  ASSERT_EQ(r.status, 0) << r.output;
  // The entry was typed without a trailing backslash and gets one in the file.
  EXPECT_EQ(bbs.Read("KELVORN/NoScan.Lst"), kNoScanHeader + "d:\\files\\games\\\r\n");

  const std::vector<Frame> frames = bbs.Frames();
  // Matches the start of the line only, because the announcement of the new file follows the
  // question on the same row.
  const int question = FindFrameStarting(frames, 17, "Do you want to utilize the NOSCAN feature [Y/n]?");
  // A question that is not found gives a negative index, which must not reach frames[question].
  ASSERT_GE(question, 0);
  // Written where the question left the cursor.
  EXPECT_EQ(frames[question].Line(17),
            "Do you want to utilize the NOSCAN feature [Y/n]?Making a NEW NoScan.Lst File...");
  const Frame& first = frames[question + 1];
  EXPECT_EQ(first.Line(5), "Because you have chosen to utilize the NOSCAN feature you will now");
  EXPECT_EQ(first.Line(6), "need to enter the \"Upload Directories\" that Kelvorn should NOT process");
  EXPECT_EQ(first.Line(7), "Please end each entry with a trailing backslash ('\\').");
  EXPECT_EQ(first.Line(8), "Just hit \"<ENTER>\" on a Blank line when you are done.");
  // Numbering ignores the four automatic lines, so the first typed entry is #1 although it is the
  // fifth line of the file.
  EXPECT_EQ(first.Line(9), "Directory #1 = d:\\files\\games");
  // The explanation stays on every screen of a new list.
  EXPECT_EQ(frames[question + 2].Line(5), first.Line(5));
  EXPECT_EQ(frames[question + 2].Line(9), "Directory #2 =");
}

// One run on a list that is already there. The texts before and after are the whole file byte for
// byte, line ends included, while entries are given without their Enter.
struct ExistingCase {
  // Also becomes the end of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  std::string before;
  std::vector<std::string> entries;
  std::string after;
  std::string count_line;  // the first screen's
  std::string prompt;      // the first screen's, with the typed entry
};
// GoogleTest calls this to show the parameter. Without it a failure would print the object's raw
// bytes.
void PrintTo(const ExistingCase& c, std::ostream* os) { *os << c.name; }

class ExistingNoScanListTest : public ::testing::TestWithParam<ExistingCase> {};

TEST_P(ExistingNoScanListTest, AddsEachEntryAsALineOfItsOwn) {
  const ExistingCase& c = GetParam();
  SetupBbs bbs;
  bbs.Write("KELVORN/NoScan.Lst", c.before);
  ChildResult r = RunNoScanEditor(bbs, c.entries);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.Read("KELVORN/NoScan.Lst"), c.after);
  const std::vector<Frame> frames = bbs.Frames();
  const int question = FindFrame(frames, 17, "Do you want to utilize the NOSCAN feature [Y/n]?");
  ASSERT_GE(question, 0);  // and no new file announced after the question
  EXPECT_EQ(frames[question + 1].Line(5), c.count_line);
  EXPECT_EQ(frames[question + 1].Line(6), "Please end each entry with a trailing backslash ('\\').");
  // Compares only as much as the case gives, since the long entry's prompt is listed just up to
  // its first few characters.
  EXPECT_EQ(frames[question + 1].Line(8).substr(0, c.prompt.size()), c.prompt);
}

// What is left of 300 typed characters. With the closing backslash the line is 255 characters
// long, the most that a one-byte length can express.
const std::string k254(254, 'L');

INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingNoScanListTest,
    ::testing::Values(
        ExistingCase{"ABlankLineCounts",
                     "C:\\A\\\r\n\r\nC:\\B\\\r\n",
                     {"x:\\up"},
                     "C:\\A\\\r\n\r\nC:\\B\\\r\nx:\\up\\\r\n",
                     "NoScan.Lst already exist with 3 directories in it but you can now add to it.",
                     "Directory #4 = x:\\up"},
        ExistingCase{"OneLineIsOneDirectory",
                     "C:\\A\\\r\n",
                     {"x:\\up\\"},
                     "C:\\A\\\r\nx:\\up\\\r\n",
                     "NoScan.Lst already exist with 1 directory in it but you can now add to it.",
                     "Directory #2 = x:\\up\\"},
        ExistingCase{"SeveralBackslashesBecomeOne",
                     "C:\\A\\\r\n",
                     {"d:\\files\\\\\\", "d:\\up"},
                     "C:\\A\\\r\nd:\\files\\\r\nd:\\up\\\r\n",
                     "NoScan.Lst already exist with 1 directory in it but you can now add to it.",
                     "Directory #2 = d:\\files\\\\\\"},
        ExistingCase{"ALongEntryKeepsItsWholeText",
                     "C:\\A\\\r\n",
                     {"d:\\" + std::string(60, 'x') + "\\\\", std::string(300, 'L')},
                     "C:\\A\\\r\nd:\\" + std::string(60, 'x') + "\\\r\n" + k254 + "\\\r\n",
                     "NoScan.Lst already exist with 1 directory in it but you can now add to it.",
                     "Directory #2 = d:\\xxx"},
        ExistingCase{"ALastLineWithoutItsLineEndGetsOne",
                     "C:\\A\\",
                     {"d:\\x"},
                     "C:\\A\\\r\nd:\\x\\\r\n",
                     "NoScan.Lst already exist with 1 directory in it but you can now add to it.",
                     "Directory #2 = d:\\x"},
        ExistingCase{"AnEndOfFileMarkIsWrittenOver",
                     "C:\\A\\\r\n\x1a",
                     {"d:\\x"},
                     "C:\\A\\\r\nd:\\x\\\r\n",
                     "NoScan.Lst already exist with 1 directory in it but you can now add to it.",
                     "Directory #2 = d:\\x"},
        ExistingCase{"AnEmptyFileHoldsNone",
                     "",
                     {},
                     "",
                     "NoScan.Lst already exist with 0 directories in it but you can now add to it.",
                     "Directory #1 ="}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(NoScanListTest, TheCountGrowsWithEachEntry) {
  SetupBbs bbs;
  bbs.Write("KELVORN/NoScan.Lst", "C:\\A\\\r\n");
  ChildResult r = RunNoScanEditor(bbs, {"d:\\x", "d:\\y"});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<Frame> frames = bbs.Frames();
  // One line plus the entry d:\x make 2, so the second entry is typed at prompt #3.
  const int second = FindFrame(frames, 8, "Directory #3 = d:\\y");
  ASSERT_GE(second, 0);
  EXPECT_EQ(frames[second].Line(5),
            "NoScan.Lst already exist with 2 directories in it but you can now add to it.");
}

TEST(NoScanListTest, AnsweringNoMakesNoList) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", DataFileWith(0, 0));
  // Answering n opens no editor, so the keys have one Enter less than in RunNoScanEditor: there is
  // no list to end.
  ChildResult r = RunKelvcfg(bbs, {"\r", "\r", "N", "n", "\r", std::string(kEsc)});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(bbs.Exists("KELVORN/NoScan.Lst"));
  // The installed data file has this setting at 1, so a 0 shows that the answer was saved.
  EXPECT_EQ(bbs.DataFile()[common::config_field::kUseNoScan], 0);
}

TEST(NoScanListTest, AListThatCannotBeExtendedEndsTheProgramWithItsError) {
  SetupBbs bbs;
  bbs.Write("KELVORN/NoScan.Lst", "C:\\A\\\r\n");
  ASSERT_EQ(chmod(bbs.Host("KELVORN/NoScan.Lst").c_str(), 0444), 0);
  bbs.Write("KELVORN/KVORN695.DAT", DataFileWith(0, 0));
  // The keys stop at the first entry because the program is expected to end there, before it could
  // ask for another.
  ChildResult r = RunKelvcfg(bbs, {"\r", "\r", "N", "y", "d:\\x\r"});
  ASSERT_TRUE(r.exited);
  // The exit status is the number of the runtime error.
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.output.find("Runtime error 5"), std::string::npos) << r.output;
  EXPECT_EQ(bbs.Read("KELVORN/NoScan.Lst"), "C:\\A\\\r\n");
}

struct CommentListCase {
  const char* name;
  uint8_t zip, arj;
  // Whether the run should reach the editor. It decides both the keys sent and the checks made.
  bool edited;
};
void PrintTo(const CommentListCase& c, std::ostream* os) { *os << c.name; }

class ComntDirListTest : public ::testing::TestWithParam<CommentListCase> {};

TEST_P(ComntDirListTest, IsExtendedAtTheEndOfARunWithCommentsOn) {
  const CommentListCase& c = GetParam();
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", DataFileWith(c.zip, c.arj));
  std::vector<std::string> keys = {"\r", std::string(kEsc)};
  // The editor opens after Esc has left the main menu, so its entry and closing blank line come
  // behind that key.
  if (c.edited) keys.insert(keys.end(), {"c:\\bbs\\dl\r", "\r"});
  ChildResult r = RunKelvcfg(bbs, keys);
  ASSERT_EQ(r.status, 0) << r.output;
  if (!c.edited) {
    EXPECT_FALSE(bbs.Exists("KELVORN/ComntDir.Lst"));
    return;
  }
  EXPECT_EQ(bbs.Read("KELVORN/ComntDir.Lst"), "c:\\bbs\\dl\\\r\n");
  const std::vector<Frame> frames = bbs.Frames();
  const int menu = FindFrame(frames, 2, "Kelvorn Version 6.95 Config Creator \"Main Menu\"");
  // The announcement runs over the screen's edge: it starts at column 73 of one row and goes on in
  // the next, so the two pieces are joined before they are compared.
  ASSERT_GE(menu, 0);
  // Written where the menu's prompt left the cursor.
  EXPECT_EQ(frames[menu].Row(17).substr(73) + frames[menu].Line(18),
            "Making a NEW \"COMNTDIR.LST\" File...");
  const Frame& editor = frames[menu + 1];
  EXPECT_EQ(editor.Line(5), "Because you have chosen to add ZIP or ARJ comments to files uploaded");
  EXPECT_EQ(editor.Line(6), "to \"Kelvorn Test BBS\", Kelvorn will now need to know what directories");
  EXPECT_EQ(editor.Line(7), "will allow Comments. If there are some directories that should be");
  EXPECT_EQ(editor.Line(8), "excluded please don't list them here, otherwise list them now.");
  EXPECT_EQ(editor.Line(9), "Just hit \"<ENTER>\" on a Blank line when you are done.");
  // Unlike a new NoScan.Lst, this list starts without automatic lines, and the typed entry is all
  // it holds.
  EXPECT_EQ(editor.Line(10), "Directory #1 = c:\\bbs\\dl");
  EXPECT_EQ(frames.back().Line(12), "                      Thank You for using Kelvorn v6.95");
}

// Either flag alone opens the editor, and a byte of 2 counts as yes just as 1 does.
INSTANTIATE_TEST_SUITE_P(Cases, ComntDirListTest,
                         ::testing::Values(CommentListCase{"ZipComments", 1, 0, true},
                                           CommentListCase{"ArjCommentsOfAnyYesByte", 0, 2, true},
                                           CommentListCase{"BothOff", 0, 0, false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST(ComntDirListTest, AnExistingListIsCountedWithoutTheBackslashLine) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN695.DAT", DataFileWith(1, 1));
  bbs.Write("KELVORN/ComntDir.Lst", "C:\\BBS\\DL\\\r\nC:\\BBS\\UP\\\r\n");
  ChildResult r = RunKelvcfg(bbs, {"\r", std::string(kEsc), "\r"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.Read("KELVORN/ComntDir.Lst"), "C:\\BBS\\DL\\\r\nC:\\BBS\\UP\\\r\n");
  const std::vector<Frame> frames = bbs.Frames();
  // The size is unsigned, so subtracting 2 from a smaller one would wrap round to a huge index.
  ASSERT_GE(frames.size(), 2u);
  // The last frame is the farewell, and the one before it is the editor's single screen, ended by
  // the blank line.
  const Frame& editor = frames[frames.size() - 2];
  EXPECT_EQ(editor.Line(5), "ComntDir.Lst already exist with 2 directories in it but you can now add to it.");
  EXPECT_EQ(editor.Line(6), "Just hit \"<ENTER>\" on a Blank line when you are done.");
  // Two lines are in the file, so the prompt offers #3. It stands one line higher than in the
  // NoScan.Lst editor, which also asks for the trailing backslash.
  EXPECT_EQ(editor.Line(7), "Directory #3 =");
}

}  // namespace
}  // namespace setup_test
