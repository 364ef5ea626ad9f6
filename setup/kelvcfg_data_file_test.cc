// kelvcfg run as the SysOp runs it: finding, migrating and creating
// KVORN695.DAT, saving it, refreshing it from STATUS.DAT, and the prompt for
// the BBS directory.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <map>

#include "common/config_record.h"
#include "common/pstring.h"
#include <gtest/gtest.h>
#include "setup/kelvcfg_test_fixture.h"

namespace setup_test {
namespace {

namespace f = common::config_field;

// The keys of a start with a data file: ENTER at the title, Esc in the menu.
const std::vector<std::string> kTitleAndEsc = {"\r", std::string(kEsc)};
// The keys of a first run whose BBS directory must be asked for.
const std::vector<std::string> kFirstRun = FirstRunKeys();

// The SysOp name differs from the "Test SysOp" that the test BBS's STATUS.DAT gives, so a saved
// file holding "Test SysOp" shows that the refresh ran and was saved.
std::string OldDataFile(std::string_view version) { return InstalledDataFile(version, "Old SysOp"); }

// The test BBS's values in a data file whose defaults were made before
// STATUS.DAT gave the GFILES directory.
std::string DefaultsBeforeGfilesWasKnown() {
  // The log file name stands without a directory: the default was made while GfilesPath was still
  // empty, and a later refresh from STATUS.DAT fills the paths but does not rebuild this name.
  NewFileValues values = TestBbsValues();
  values.log_file_name = "SYSOP.LOG";
  return NewFileRecord(values);
}

// One start of kelvcfg in a directory prepared with files. Exit code 101 selects the short path of
// the test, which has no data file to look at; with any other code the KVORN695.DAT left behind is
// read. Since "" in after means absent, a case cannot ask for an empty file to be left.
struct MigrationCase {
  const char* name;
  std::map<std::string, std::string> files;  // below C:\KELVORN
  std::vector<std::string> keys;
  int exit_code;
  std::map<std::string, std::string> after;  // "" for a file that must be gone
  std::string sysop_name;                     // of the KVORN695.DAT used
  bool first_run = false;
};
// Lets GoogleTest show a failing case by its name instead of dumping the struct with its binary
// file contents. It is found through the argument's type, so it must stay in the namespace of
// MigrationCase.
void PrintTo(const MigrationCase& c, std::ostream* os) { *os << c.name; }

class MigrationTest : public ::testing::TestWithParam<MigrationCase> {};

// Runs the whole program once and judges it from outside, by exit code, files and screens. The
// cases that end with 101 are started a second time, to show that deleting the short file leaves a
// directory from which a first run works.
TEST_P(MigrationTest, FindsRenamesOrCreatesTheDataFile) {
  const MigrationCase& c = GetParam();
  SetupBbs bbs;
  for (const auto& [name, content] : c.files) bbs.Write("KELVORN/" + name, content);
  ChildResult r = RunKelvcfg(bbs, c.keys);
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, c.exit_code) << r.output;
  for (const auto& [name, content] : c.after) {
    if (content.empty()) {
      EXPECT_FALSE(bbs.Exists("KELVORN/" + name)) << name;
    } else {
      EXPECT_EQ(bbs.Read("KELVORN/" + name), content) << name;
    }
  }
  // The program ended before a KVORN695.DAT existed, so the message on the last screen is checked
  // and the checks of the data file further down are skipped by the return.
  if (c.exit_code == 101) {
    const std::vector<Frame> frames = bbs.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().Line(1), "An empty DATA file was encountered. Please try again!");
    // The next start makes a new file and asks the first-run questions.
    ChildResult again = RunKelvcfg(bbs, kFirstRun);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(FieldText(bbs.DataFile(), f::kSysOpName), "Test SysOp");
    // 1984 bytes are exactly one record.
    EXPECT_EQ(bbs.DataFile().size(), 1984u);
    return;
  }
  const std::string data = bbs.DataFile();
  // Holds for the files marked 6.94 and 6.93 too: loading puts kelvcfg's own version text into the
  // settings, and the save on leaving the menu writes it.
  EXPECT_EQ(FieldText(data, f::kVersionText), "Kelvorn Version 6.95");
  EXPECT_EQ(FieldText(data, f::kBbsPath), "C:\\BBS");
  if (!c.sysop_name.empty()) {
    EXPECT_EQ(FieldText(data, f::kSysOpName), c.sysop_name);
  }
  const std::vector<Frame> frames = bbs.Frames();
  ASSERT_FALSE(frames.empty());
  // Compares two truth values, so it fails both when a first run does not announce the missing
  // file and when a start with an existing file does.
  EXPECT_EQ(frames[0].Line(1) == "Kvorn695.Dat file not found...", c.first_run);
}

// STATUS.DAT's SysOp name replaces the file's at every start, so the file
// used is told by its fill of the reserved 80 bytes instead.
std::string Marked(std::string bytes, char mark) {
  // REQUIRES more than 1210 bytes. The reserved bytes are 1210 to 1289, and a save leaves them as
  // they are, so the mark outlives the run. The string is taken by value, which keeps the caller's
  // copy unmarked.
  bytes[1210] = mark;
  return bytes;
}

// Different marks make the contents differ, so a file that must be left alone, such as
// KVORN691.DAT beside KVORN693.DAT, can be compared byte for byte.
const std::string k694 = Marked(OldDataFile("Kelvorn Version 6.94"), '4');
const std::string k693 = Marked(OldDataFile("Kelvorn Version 6.93"), '3');
const std::string k691 = Marked(OldDataFile("Kelvorn Version 6.91"), '1');

// The search runs from 694 down to 690. The two short-file cases get no keys because the program
// ends before it asks for one; 100 bytes are refused like 0, since both are less than one record.
// KVORN692.DAT has its own test below because a short one is not deleted. The lambda makes the
// case name part of the test's name, so names must be unique and hold letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Cases, MigrationTest,
    ::testing::Values(
        MigrationCase{"CurrentFileWinsAndTheOlderIsLeftAlone",
                      {{"KVORN695.DAT", Marked(OldDataFile("Kelvorn Version 6.95"), '5')},
                       {"KVORN694.DAT", k694}},
                      kTitleAndEsc,
                      0,
                      {{"KVORN694.DAT", k694}},
                      "Test SysOp"},
        MigrationCase{"OnlyKvorn693IsRenamedAndUsed",
                      {{"KVORN693.DAT", k693}},
                      kTitleAndEsc,
                      0,
                      {{"KVORN693.DAT", ""}},
                      "Test SysOp"},
        MigrationCase{"TheFirstInTheOrderWins",
                      {{"KVORN693.DAT", k693}, {"KVORN691.DAT", k691}},
                      kTitleAndEsc,
                      0,
                      {{"KVORN693.DAT", ""}, {"KVORN691.DAT", k691}},
                      "Test SysOp"},
        MigrationCase{"AnEmptyKvorn690IsDeleted",
                      {{"KVORN690.DAT", ""}},
                      {},
                      101,
                      {{"KVORN690.DAT", ""}, {"KVORN695.DAT", ""}},
                      ""},
        MigrationCase{"AKvorn691ShorterThanARecordIsDeleted",
                      {{"KVORN691.DAT", std::string(100, 'x')}},
                      {},
                      101,
                      {{"KVORN691.DAT", ""}, {"KVORN695.DAT", ""}},
                      ""},
        MigrationCase{"NoFileMakesANewOne", {}, kFirstRun, 0, {}, "Test SysOp", true}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(MigrationTest, ARenamedFileKeepsItsContentUntilTheFirstSave) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN693.DAT", k693);
  // Leaving at the BBS directory prompt saves nothing: the record is the
  // old file's, byte for byte, under the new name.
  std::string moved = k693;
  // With STATUS.DAT not found under C:\NOWHERE the BBS directory prompt appears, and QUIT can end
  // the program before anything is saved. The text is written in place through the span, so the
  // file's length stays the same.
  common::WritePString(std::span(reinterpret_cast<uint8_t*>(moved.data()), moved.size()),
                       f::kBbsPath, "C:\\NOWHERE");
  bbs.Write("KELVORN/KVORN693.DAT", moved);
  ChildResult r = RunKelvcfg(bbs, {"QUIT\r"});
  EXPECT_EQ(r.status, 0) << r.output;
  // Even the old version text must still be there: the new one goes into the settings on loading
  // and reaches the file only with a save.
  EXPECT_EQ(bbs.DataFile(), moved);
  EXPECT_FALSE(bbs.Exists("KELVORN/KVORN693.DAT"));
}

// Only KVORN691.DAT and KVORN690.DAT are tested for a whole record when found. An empty
// KVORN692.DAT is therefore renamed, and the loading of the settings deals with it as a short
// KVORN695.DAT.
TEST(MigrationTest, AnEmptyKvorn692IsRenamedAndOpenedWithoutTheEmptyTest) {
  SetupBbs bbs;
  bbs.Write("KELVORN/KVORN692.DAT", "");
  // No whole record: said (ENTER goes on), the defaults, and no BbsPath
  // yet, so the BBS directory is asked for; no first-run questions follow.
  ChildResult r = RunKelvcfg(bbs, {"\r", "C:\\BBS\r", "\r", std::string(kEsc)});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(bbs.Exists("KELVORN/KVORN692.DAT"));
  EXPECT_EQ(bbs.DataFile(), DefaultsBeforeGfilesWasKnown());
  // None of the screens may show the message of a newly created file, which starts with these 12
  // characters on row 7; FirstRun must stay unset here.
  for (const Frame& frame : bbs.Frames()) EXPECT_NE(frame.Line(7).substr(0, 12), "DataFile not");
  EXPECT_EQ(bbs.Frames().front().Line(2), "It was empty.");
  EXPECT_FALSE(bbs.Exists("KELVORN/KVORN695.BAK"));  // nothing to keep
}

// The file is created with its defaults before the BBS directory is asked for, so giving up at
// that prompt leaves those defaults on the disk, untouched by any answer.
TEST(NewDataFileTest, HoldsExactlyTheNewFileValuesWhenTheFirstRunIsLeftAtOnce) {
  SetupBbs bbs;
  ChildResult r = RunKelvcfg(bbs, {"QUIT\r"});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.DataFile(), NewFileRecord());
  ASSERT_FALSE(bbs.Frames().empty());
  EXPECT_EQ(bbs.Frames()[0].Line(1), "Kvorn695.Dat file not found...");
  // Drops the first run's screens, so that the searches below see the second run alone; the first
  // run's "file not found" screen would otherwise count against it.
  std::filesystem::remove(bbs.Host("frames.dump"));

  // The next start loads it as an existing file: the BBS directory is asked
  // for (none is known yet), and no first-run question comes.
  ChildResult again = RunKelvcfg(bbs, {"C:\\BBS\r", "\r", std::string(kEsc)});
  ASSERT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(FindFrame(bbs.Frames(), 1, "Kvorn695.Dat file not found..."), -1);
  EXPECT_EQ(FindFrame(bbs.Frames(), 8, "Changes - C:\\BBS"), -1);  // no BBS directory screen
  EXPECT_EQ(bbs.DataFile(), DefaultsBeforeGfilesWasKnown());
}

// Checks both results of a first run: the saved record as a whole and the order of the screens.
// Each search starts at the frame found before it, so a question that came too early is not found.
TEST(NewDataFileTest, AFirstRunAsksTheQuestionsInOrderAndSaves) {
  SetupBbs bbs;
  ChildResult r = RunKelvcfg(bbs, kFirstRun);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.DataFile(), FirstRunRecord());
  const std::vector<Frame> frames = bbs.Frames();
  const int prompt = FindFrame(frames, 3, " Please enter the \"Full Path\" to you BBS directory? : C:\\BBS");
  // FindFrame gives -1 when nothing matches, so its result must be tested before it is used as an
  // index.
  ASSERT_GE(prompt, 0);
  EXPECT_EQ(frames[prompt].Line(7), "DataFile not found... Please Wait While I create one...Done!");
  const int bbs_screen = FindFrame(frames, 10, "\"C:\\BBS\", is this correct [Y/n]?", prompt);
  ASSERT_GT(bbs_screen, prompt);
  EXPECT_EQ(frames[bbs_screen].Line(8), "Changes - C:\\BBS");
  const int noscan = FindFrame(frames, 17, "Do you want to utilize the NOSCAN feature [Y/n]?", bbs_screen);
  ASSERT_GT(noscan, bbs_screen);
  // These three rows show the paths taken from STATUS.DAT, which proves that it was read between
  // the answer to the prompt and this question.
  EXPECT_EQ(frames[noscan].Line(13), "C:\\BBS\\");
  EXPECT_EQ(frames[noscan].Line(14), "C:\\BBS\\GFILES\\");
  EXPECT_EQ(frames[noscan].Line(15), "C:\\BBS\\ALT\\");
  EXPECT_GT(FindFrame(frames, 24, "<Hit Enter>", noscan), noscan);
}

// A file that cannot be opened for writing counts as not found, so the program goes on to create
// KVORN695.DAT. That must fail on the existing file with DOS error 5, access denied, and leave its
// content alone.
TEST(NewDataFileTest, AReadOnlyDataFileCannotBeCreatedOver) {
  SetupBbs bbs;
  const std::string content = OldDataFile("Kelvorn Version 6.95");
  bbs.Write("KELVORN/KVORN695.DAT", content);
  ASSERT_EQ(chmod(bbs.Host("KELVORN/KVORN695.DAT").c_str(), 0444), 0);
  ChildResult r = RunKelvcfg(bbs, kTitleAndEsc);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 5);
  EXPECT_NE(r.output.find("Runtime error 5"), std::string::npos) << r.output;
  EXPECT_EQ(bbs.DataFile(), content);
  struct stat st {};
  ASSERT_EQ(stat(bbs.Host("KELVORN/KVORN695.DAT").c_str(), &st), 0);
  // The mask drops the file type bits. Unchanged permissions show that the file was neither made
  // writable nor replaced.
  EXPECT_EQ(st.st_mode & 0777, 0444u);
}

// Builds a record in which nearly every byte is recognisable, lets kelvcfg load and save it
// without a change by the SysOp, and compares the result with the old bytes plus the few changes
// that are allowed.
TEST(SaveTest, ChangesOnlyWhatTheSaveRulesAndStatusDatName) {
  SetupBbs bbs;
  // Every byte arbitrary but the texts' lengths and the BBS directory.
  std::string old(1984, '\0');
  // Gives values from 0 to 250 that differ between neighbours and repeat only every 251 bytes: 11,
  // 48, 85 and so on, with byte 7 wrapping from 270 to 19. A field that was shifted, cleared or
  // written one byte off shows up.
  for (std::size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>((i * 37 + 11) % 251);
  const common::TextField texts[] = {
      f::kVersionText,      f::kSysOpName,         f::kBbsName,          f::kBbsPath,
      f::kGfilesPath,       f::kAltfilePath,       f::kLogFileName,      f::kConvertFormat,
      f::kGifUtilityPath,   f::kGifUtilitySwitches, f::kZipCommentProgram, f::kZipCommentSwitches,
      f::kArjCommentFile,   f::kVirusBulletinFile, f::kTrashCanFilPath,  f::kTrashCanFilText,
      f::kLogUserMsgFile,   f::kWorkDir1,          f::kWorkDir2,         f::kVirusDir,
      f::kBadCrcDir};
  // A length byte must not exceed the capacity, so each text gets half of it; a field of 128
  // characters would get 64. The characters behind that length stay arbitrary, and in the fields a
  // save does not change they must survive as well.
  for (const common::TextField& t : texts) old[t.offset] = static_cast<char>(t.capacity / 2);
  auto bytes = std::span(reinterpret_cast<uint8_t*>(old.data()), old.size());
  // BbsPath must lead to the STATUS.DAT written below, or the prompt would take the keys meant for
  // the title and the menu. The version text is already the one a save writes, so it adds no
  // difference.
  common::WritePString(bytes, f::kBbsPath, "C:\\BBS");
  common::WritePString(bytes, f::kVersionText, "Kelvorn Version 6.95");
  old[609] = old[774] = 0;  // no comment directory list at the end
  // A second record of one repeated byte, to show that the save writes record 0 and neither cuts
  // the file nor touches what follows.
  std::string second(1984, '\x5A');
  bbs.Write("KELVORN/KVORN695.DAT", old + second);
  // Values unlike those in the data file, so that each one taken over is visible. The T.A.G.
  // version is not among the expected changes below: it is not stored in the record.
  bbs.WriteStatus({.altfile_path = "D:\\ALT\\",
                   .gfiles_path = "D:\\GF\\",
                   .bbs_name = "New Name BBS",
                   .sysop_name = "New SysOp",
                   .tag_version = "2.7",
                   .multi_node = 0,
                   .fill = 0x77});

  ChildResult r = RunKelvcfg(bbs, kTitleAndEsc);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string saved = bbs.DataFile();
  ASSERT_EQ(saved.size(), 2 * 1984u);
  EXPECT_EQ(saved.substr(1984), second);

  // From here the expected record is the old one with the permitted changes: four texts from
  // STATUS.DAT, byte 1209 and the words at 1290 and 1552 set to 0. The bytes 1210 to 1289 between
  // the first two of these must stay.
  std::string expected = old;
  auto e = std::span(reinterpret_cast<uint8_t*>(expected.data()), 1984);
  common::WritePString(e, f::kSysOpName, "New SysOp");
  common::WritePString(e, f::kBbsName, "New Name BBS");
  common::WritePString(e, f::kGfilesPath, "D:\\GF\\");
  common::WritePString(e, f::kAltfilePath, "D:\\ALT\\");
  e[1209] = 0;
  common::WriteWord(e, 1290, 0);
  common::WriteWord(e, 1552, 0);
  // Compared byte by byte rather than as one string, so that a failure names the offset and with
  // it the field.
  for (std::size_t i = 0; i < 1984; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(saved[i]), static_cast<uint8_t>(expected[i])) << "byte " << i;
  }
}

TEST(SaveTest, AWriteThatFailsEndsWithItsErrorInsteadOfTheThanks) {
  SetupBbs bbs;
  // A data file on a full disk: it reads as zeros, and every write fails.
  if (mknod(bbs.Host("KELVORN/KVORN695.DAT").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "making a full-disk device needs root";
  }
  // The zeros make a whole record, so there is no short-file message and no first run. A zero
  // length byte is an empty text, though, so BbsPath is empty and the directory has to be typed
  // before the title and the menu.
  ChildResult r = RunKelvcfg(bbs, {"C:\\BBS\r", "\r", std::string(kEsc)});
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 101);
  // Exit code 101 also stands for an empty file of an old version; this text tells the failed
  // write from that case.
  EXPECT_NE(r.output.find("Runtime error 101"), std::string::npos) << r.output;
  const std::vector<Frame> frames = bbs.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(FindFrame(frames, 12, "                      Thank You for using Kelvorn v6.95"), -1);
}

// STATUS.DAT opens, so no prompt appears, but it ends before its record does and nothing may be
// taken from it. The save then has to write back exactly what was loaded.
TEST(SaveTest, AStatusDatWithoutAWholeRecordLeavesItsValuesAsTheyWere) {
  SetupBbs bbs;
  const std::string old = OldDataFile("Kelvorn Version 6.95");
  bbs.Write("KELVORN/KVORN695.DAT", old);
  bbs.Write("BBS/STATUS.DAT", StatusFileBytes({.bbs_name = "Cut Off"}).substr(0, 3000));
  ChildResult r = RunKelvcfg(bbs, kTitleAndEsc);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.DataFile(), old);
  const std::vector<Frame> frames = bbs.Frames();
  const int menu = FindFrame(frames, 2, "Kelvorn Version 6.95 Config Creator \"Main Menu\"");
  ASSERT_GE(menu, 0);
  // The BBS name comes from the data file. The version after "v" is blank because only STATUS.DAT
  // could have given it.
  EXPECT_EQ(frames[menu].Line(4), "\"Kelvorn Test BBS\" Running T.A.G. v in Single-Node");
}

// The BBS directory prompt, when STATUS.DAT is not where BbsPath says.
struct PromptCase {
  const char* name;
  std::vector<std::string> keys;
  std::string bbs_path_saved;  // "" when nothing may be saved
  std::vector<std::string> prompts_answered;  // the answers the frames show, in order
};
void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class BbsPathPromptTest : public ::testing::TestWithParam<PromptCase> {};

// The data file points to a directory without a STATUS.DAT, so the start leads straight to the
// prompt. Giving up must leave the file as it was to the last byte, while a directory that works
// is saved as the new BbsPath.
TEST_P(BbsPathPromptTest, AsksUntilStatusDatOpensOrTheSysOpGivesUp) {
  const PromptCase& c = GetParam();
  SetupBbs bbs;
  std::string old = OldDataFile("Kelvorn Version 6.95");
  common::WritePString(std::span(reinterpret_cast<uint8_t*>(old.data()), old.size()), f::kBbsPath,
                       "C:\\NOWHERE");
  bbs.Write("KELVORN/KVORN695.DAT", old);
  ChildResult r = RunKelvcfg(bbs, c.keys);
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 0) << r.output;
  if (c.bbs_path_saved.empty()) {
    EXPECT_EQ(bbs.DataFile(), old);
  } else {
    EXPECT_EQ(FieldText(bbs.DataFile(), f::kBbsPath), c.bbs_path_saved);
  }
  const std::vector<Frame> frames = bbs.Frames();
  int at = 0;
  for (const std::string& answer : c.prompts_answered) {
    at = FindFrame(frames, 3, " Please enter the \"Full Path\" to you BBS directory? : " + answer, at);
    ASSERT_GE(at, 0) << answer;
    EXPECT_EQ(frames[at].Line(5), "  <ENTER>=Abort, DOS=Shell - Example: C:\\BBS");
    // Moves past the frame just matched, so the next answer must appear on a later screen and the
    // answers are checked in their order.
    ++at;
  }
}

// QUIT and DOS count only in capitals; "quit" and "dos" are tried as directories, fail to give a
// STATUS.DAT and bring the prompt back. In the shell case the "\r" after the command answers the
// pause that follows a successful command.
INSTANTIATE_TEST_SUITE_P(
    Cases, BbsPathPromptTest,
    ::testing::Values(
        PromptCase{"QuitEndsAndSavesNothing", {"QUIT\r"}, "", {"QUIT"}},
        PromptCase{"AnEmptyLineEndsAndSavesNothing", {"\r"}, "", {""}},
        PromptCase{"SmallQuitIsADirectory", {"quit\r", "QUIT\r"}, "", {"quit", "QUIT"}},
        PromptCase{"SmallDosIsADirectory", {"dos\r", "\r"}, "", {"dos", ""}},
        PromptCase{"TheAnswerIsUpperCasedWithoutTrailingBackslashes",
                   {"c:\\bbs\\\\\r", "\r", std::string(kEsc)},
                   "C:\\BBS",
                   {"c:\\bbs\\\\"}},
        PromptCase{"DosRunsTheShellAndAsksAgain",
                   {"DOS\r", "echo shell > SHELL.TXT\r", "\r", "C:\\BBS\r", "\r", std::string(kEsc)},
                   "C:\\BBS",
                   {"DOS", "C:\\BBS"}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// The command names its output file without a directory, so the place where the file appears shows
// the current directory of the shell. QUIT then has to be taken by the prompt, which must have
// come back after the shell.
TEST(BbsPathPromptTest, TheShellCommandRanInTheStartDirectory) {
  SetupBbs bbs;
  ChildResult r = RunKelvcfg(bbs, {"DOS\r", "echo shell > SHELL.TXT\r", "\r", "QUIT\r"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.Read("KELVORN/SHELL.TXT"), "shell\n");
}

// A KVORN695.DAT cut short: one byte of the last field missing.
std::string CutShortDataFile() {
  std::string file = InstalledDataFile();
  common::WritePString(std::span(reinterpret_cast<uint8_t*>(file.data()), file.size()),
                       f::kWorkDir1, "C:\\SCANWORK");
  common::WritePString(std::span(reinterpret_cast<uint8_t*>(file.data()), file.size()),
                       f::kBadCrcDir, "C:\\MY-BAD");
  // BadCrcDir is the last field of the record, so cutting 1984 bytes to 1983 takes its final byte.
  // Its text "C:\MY-BAD" is still complete, but the field is not whole, and the new-file default
  // must replace it.
  file.resize(1983);
  return file;
}

struct ShortFileCase {
  const char* name;
  std::map<std::string, std::string> before;  // other files below C:\KELVORN
  std::string backup;                         // where the bytes are kept
};
void PrintTo(const ShortFileCase& c, std::ostream* os) { *os << c.name; }

class ShortDataFileTest : public ::testing::TestWithParam<ShortFileCase> {};

// Follows one short file through the backup, the message on both the standard error output and the
// screen, and the save that makes the record whole again.
TEST_P(ShortDataFileTest, KeepsItsBytesTellsAndTakesTheWholeFields) {
  const ShortFileCase& c = GetParam();
  SetupBbs bbs;
  const std::string cut = CutShortDataFile();
  bbs.Write("KELVORN/KVORN695.DAT", cut);
  for (const auto& [name, content] : c.before) bbs.Write("KELVORN/" + name, content);
  // ENTER after the message, ENTER at the title, Esc in the menu.
  ChildResult r = RunKelvcfg(bbs, {"\r", "\r", std::string(kEsc)});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(bbs.Read("KELVORN/" + c.backup), cut);
  // Backups from earlier runs must keep their own content; a name already in use is passed over,
  // not reused.
  for (const auto& [name, content] : c.before) EXPECT_EQ(bbs.Read("KELVORN/" + name), content);
  EXPECT_NE(r.output.find("KVORN695.DAT holds 1983 of the 1984 bytes of its record; its bytes "
                          "are kept as C:\\KELVORN\\" + c.backup),
            std::string::npos)
      << r.output;

  const std::vector<Frame> frames = bbs.Frames();
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames[0].Line(1), "KVORN695.DAT holds 1983 of the 1984 bytes of its record.");
  EXPECT_EQ(frames[0].Line(2), "Its bytes are kept as C:\\KELVORN\\" + c.backup + ".");

  // The save writes a whole record: the fields the file held whole, the
  // cut one as a new file has it.
  const std::string saved = bbs.DataFile();
  ASSERT_EQ(saved.size(), 1984u);
  EXPECT_EQ(FieldText(saved, f::kWorkDir1), "C:\\SCANWORK");
  EXPECT_EQ(FieldText(saved, f::kBadCrcDir), "C:\\BAD-CRC");
  // Apart from WorkDir1, the saved bytes 0 to 1903 must equal those of an installed file. WorkDir1
  // takes 129 bytes, the length byte and 128 characters, and is put in from the cut file. The last
  // 80 bytes are outside this comparison.
  EXPECT_EQ(saved.substr(0, 1904), InstalledDataFile().substr(0, 1904).replace(
                                       f::kWorkDir1.offset, 129, cut.substr(f::kWorkDir1.offset, 129)));
}

// The second case occupies KVORN695.BAK and KVORN695.B01, so the first free name is KVORN695.B02.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShortDataFileTest,
    ::testing::Values(ShortFileCase{"KeptAsBak", {}, "KVORN695.BAK"},
                      ShortFileCase{"AnEarlierCopyIsNotWrittenOver",
                                    {{"KVORN695.BAK", "an earlier copy"},
                                     {"KVORN695.B01", "and another"}},
                                    "KVORN695.B02"}),
    [](const auto& tested) { return std::string(tested.param.name); });

constexpr const char* kCallerTexts[] = {"YESVIRI.CLR", "YESVIRI.MSG", "NOVIRI.CLR",
                                        "NOVIRI.MSG",  "BAD-CRC.CLR", "BAD-CRC.MSG"};

// One run covers the three situations of a caller text: installed and missing on the board, which
// is copied; already on the board, which is kept although an installed one exists; and not
// installed, which is reported without ending the run.
TEST(CallerTextsTest, AFirstRunCopiesTheMissingOnesAndKeepsTheSysOpsOwn) {
  SetupBbs bbs;
  for (const char* name : kCallerTexts) {
    // The content carries an "installed" prefix, so a copied text can be told from the SysOp's own
    // NOVIRI.MSG.
    if (std::string(name) != "BAD-CRC.MSG") bbs.Write(std::string("texts/") + name, std::string("installed ") + name);
  }
  bbs.Write("KELVORN/NOVIRI.MSG", "the SysOp's own");
  ChildResult r = RunKelvcfg(bbs, kFirstRun, {{"KELVORN_TEXTS", bbs.Host("texts")}});
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : {"YESVIRI.CLR", "YESVIRI.MSG", "NOVIRI.CLR", "BAD-CRC.CLR"}) {
    EXPECT_EQ(bbs.Read(std::string("KELVORN/") + name), std::string("installed ") + name) << name;
  }
  EXPECT_EQ(bbs.Read("KELVORN/NOVIRI.MSG"), "the SysOp's own");
  // One not installed: said, and the first run goes on.
  EXPECT_FALSE(bbs.Exists("KELVORN/BAD-CRC.MSG"));
  EXPECT_NE(r.output.find("kelvcfg: caller text BAD-CRC.MSG is not installed in " + bbs.Host("texts")),
            std::string::npos)
      << r.output;
  EXPECT_EQ(bbs.DataFile().size(), 1984u);
}

// All six texts are installed and none is on the board, so the existing data file is the only
// reason left for not copying them.
TEST(CallerTextsTest, OnlyAFirstRunCopiesThem) {
  SetupBbs bbs;
  for (const char* name : kCallerTexts) bbs.Write(std::string("texts/") + name, name);
  bbs.Write("KELVORN/KVORN695.DAT", InstalledDataFile());
  ChildResult r = RunKelvcfg(bbs, kTitleAndEsc, {{"KELVORN_TEXTS", bbs.Host("texts")}});
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char* name : kCallerTexts) EXPECT_FALSE(bbs.Exists(std::string("KELVORN/") + name));
}

// Here the directory of the texts is missing as a whole, which gives one message naming the three
// groups; the questionnaire must still run to its end and save a whole record.
TEST(CallerTextsTest, NoInstalledTextsIsSaidAndNotFatal) {
  SetupBbs bbs;
  ChildResult r = RunKelvcfg(bbs, kFirstRun, {{"KELVORN_TEXTS", bbs.Host("nowhere")}});
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("kelvcfg: the caller texts (YESVIRI, NOVIRI, BAD-CRC) are not installed"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(bbs.DataFile().size(), 1984u);
}

}  // namespace
}  // namespace setup_test
