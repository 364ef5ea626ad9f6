/*
 * Starts small shell scripts as outside programs and checks what RunProgram returns, leaves in
 * State and writes to the error report; table tests cover the two lookups, and a last group the
 * file routines. A script is written to the test drive, found along DOS_PATH and started, and a
 * marker such as ran.txt in the current directory proves that it ran. Reports, markers and State
 * last from one round of a loop to the next, so a loop that needs a fresh start clears them
 * itself.
 */
#include "services/programs.h"
#include "services/file_access.h"

#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "platform/dir_search.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "platform/test_processes.h"
#include "tests/run_test_fixture.h"

namespace services {
namespace {

using kelvorn_test::HostFileExists;
using kelvorn_test::ReadHostFile;

// In ARC.LZH.ZOO the leading ARC has no dot before it, so it does not match; .LZH sets 3 and .ZOO,
// tested later, replaces it with 5.
TEST(ArchiveTypeTest, TheLastExtensionTestedThatOccursWins) {
  struct Case {
    const char* name;
    int type;
  } cases[] = {
      {"C:\\BBS\\DL\\FOO.ZIP", kZipArchive},
      {"FOO.ICE", kLzhArchive},
      {"FOO.EXE", kNoArchive},
      {"PIC.GIF", kGifPicture},
      {"A.ZIP.ARJ", kZipArchive},  // ".ZIP" is tested after ".ARJ"
      {"ARC.LZH.ZOO", kZooArchive},
      {"C:\\X.ZIP\\FOO.ARJ", kArjArchive},  // only the name after the last backslash
      {"FOO.LZH", kLzhArchive},
      {"FOO.PAK", kPakArchive},
      {"FOO.ARC", kArcArchive},
      {"FOO.ZOO", kZooArchive},
      {"foo.zip", kNoArchive},  // names are upper case by then
      {"C:\\BBS\\DL\\", kNoArchive},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ArchiveType(c.name), c.type) << c.name;
  }
}

TEST(DosReportTextTest, EachDosErrorHasItsText) {
  struct Case {
    int error;
    const char* text;
  } cases[] = {
      {2, " [DOS Report] File Not Found: "},
      {3, " [DOS Report] Path not found: "},
      {5, " [DOS Report] Access denied: "},
      {6, " [DOS Report] Invalid Handle: "},
      {8, " [DOS Report] Not enough memory: "},
      {10, " [DOS Report] Invalid environnement: "},
      {11, " [DOS Report] Invalid format: "},
      {18, " [DOS Report] No more files: "},
      {1, " [DOS Report] Unknown error: "},
      {4, " [DOS Report] Unknown error: "},
      {206, " [DOS Report] Unknown error: "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DosReportText(c.error), c.text) << c.error;
  }
}

// Programs are small shell scripts on drive C:, found along DOS_PATH.
class RunProgramTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    SaveEnv("DOS_PATH", &saved_dos_path);
    SaveEnv("PATH", &saved_path);
    SaveEnv("KELVORN_CHILD_LOG", &saved_child_log);
    setenv("DOS_PATH", "C:\\BIN", 1);
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
  }
  void TearDown() override {
    RestoreEnv("DOS_PATH", saved_dos_path);
    RestoreEnv("PATH", saved_path);
    RestoreEnv("KELVORN_CHILD_LOG", saved_child_log);
    platform::SetChildOutputMuted(false);
    RunTest::TearDown();
  }

  static void SaveEnv(const char* name, std::optional<std::string>* saved) {
    const char* value = getenv(name);
    // Copied at once, since a later setenv may invalidate the pointer from getenv. An unset
    // variable leaves *saved empty, which differs from a variable set to an empty text.
    if (value != nullptr) *saved = value;
  }
  // An unset DOS_PATH must become unset again rather than empty: unset, the search falls back to
  // drive Z:, while empty finds nothing.
  static void RestoreEnv(const char* name, const std::optional<std::string>& saved) {
    if (saved) {
      setenv(name, saved->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  // A shell script at name below C:\ (host form, "BIN/PKUNZIP.EXE").
  void Script(const std::string& name, const std::string& body,
              std::filesystem::perms perms = std::filesystem::perms(0755)) {
    bbs.Write(name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(bbs.Host(name), perms);
    platform::AllowHostProgram(bbs.Host(name));
  }

  std::vector<std::string> Reports() {
    std::vector<std::string> lines = bbs.ErrorReportLines();
    std::vector<std::string> reports;
    for (const std::string& line : lines) {
      // rfind with position 0 can match only at the start of the line. Other lines of the report
      // file are dropped, so a test that compares the whole vector also pins how many errors were
      // reported.
      if (line.rfind("[Error=", 0) == 0) reports.push_back(line);
    }
    return reports;
  }

  std::optional<std::string> saved_dos_path, saved_path, saved_child_log;
};

TEST_F(RunProgramTest, AProgramThatExitsWith0IsRunWithItsArgumentsAndNothingIsReported) {
  Script("BIN/PKUNZIP.EXE", "printf '%s\\n' \"$@\" > ran.txt");
  State.ProgramExitCode = 9;
  EXPECT_EQ(RunProgram("PKUNZIP.EXE", " -O C:\\BBS\\DL\\FOO.ZIP C:\\WORK"), 0);
  EXPECT_EQ(ReadHostFile(bbs.Host("KELVORN/ran.txt")), "-O\nC:\\BBS\\DL\\FOO.ZIP\nC:\\WORK\n");
  EXPECT_EQ(State.ProgramDosError, 0);
  EXPECT_EQ(State.ProgramExitKind, 0);
  EXPECT_EQ(State.ProgramExitCode, 0);
  EXPECT_TRUE(State.KeepGoing);
  // RunProgram hands even exit code 0 to WriteErrorReport, so this also pins that code 0 creates
  // no report file.
  EXPECT_FALSE(HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
  EXPECT_TRUE(bbs.ShortMessages().empty());
}

TEST_F(RunProgramTest, ANonZeroExitCodeIsReportedAndReturned) {
  Script("BIN/ARJ.EXE", "exit 3");
  // A returned 3 could equally be a DOS error or an exit kind, so the fields of State are checked
  // to tell which it was.
  EXPECT_EQ(RunProgram("ARJ.EXE", " t C:\\BBS\\DL\\FOO.ARJ"), 3);
  EXPECT_EQ(State.ProgramExitCode, 3);
  EXPECT_EQ(State.ProgramExitKind, 0);
  EXPECT_TRUE(State.KeepGoing);
  EXPECT_EQ(Reports(), std::vector<std::string>{"[Error=3]  [Program Exit] ARJ.EXE"});
}

TEST_F(RunProgramTest, AbnormalEndsAreReportedByTheirKind) {
  struct Case {
    const char* body;
    int16_t kind;
    std::string report;
  } cases[] = {
      {"kill -INT $$", 1, "[Error=1]  CTRL-C Pressed on local keyboard."},
      {"kill -TERM $$", 2, "[Error=2]  Device Error while running LHA.EXE"},
  };
  // Each script signals its own shell and so ends without an exit code: SIGINT is read as kind 1,
  // SIGTERM as kind 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    bbs.Remove("KELVORN/KELVORN.ERR");
    Script("BIN/LHA.EXE", c.body);
    // Only a normal exit stores a code, so the 7 must have been cleared at the start of
    // RunProgram.
    State.ProgramExitCode = 7;
    EXPECT_EQ(RunProgram("LHA.EXE", " t X.LZH"), c.kind);
    EXPECT_EQ(State.ProgramExitKind, c.kind);
    EXPECT_EQ(State.ProgramExitCode, 0);
    EXPECT_EQ(State.ProgramDosError, 0);
    EXPECT_EQ(Reports(), std::vector<std::string>{c.report});
  }
}

TEST_F(RunProgramTest, AProgramDosCannotStartIsReportedWithItsDosError) {
  struct Case {
    const char* what;
    std::string content;
    std::filesystem::perms perms;
    int16_t error;
    std::string report;
  } cases[] = {
      {"not executable", "#!/bin/sh\nexit 0\n", std::filesystem::perms(0644), 5,
       "[Error=5]  [DOS Report] Access denied: PAK.EXE"},
      {"no program", "this is no program\n", std::filesystem::perms(0755), 11,
       "[Error=11]  [DOS Report] Invalid format: PAK.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs.Remove("KELVORN/KELVORN.ERR");
    // Written without Script, which would put a #! line before the content and so make the second
    // row a valid program.
    bbs.Write("BIN/PAK.EXE", c.content);
    std::filesystem::permissions(bbs.Host("BIN/PAK.EXE"), c.perms);
    platform::AllowHostProgram(bbs.Host("BIN/PAK.EXE"));
    EXPECT_EQ(RunProgram("PAK.EXE", " t X.PAK"), c.error);
    EXPECT_EQ(State.ProgramDosError, c.error);
    // The DOS error is returned before the exit kind is read, and KeepGoing stays set because the
    // program was found.
    EXPECT_EQ(State.ProgramExitKind, 0);
    EXPECT_TRUE(State.KeepGoing);
    EXPECT_EQ(Reports(), std::vector<std::string>{c.report});
  }
}

TEST_F(RunProgramTest, AProgramOnlyInTheCurrentDirectoryIsNotFound) {
  Script("BBS/DL/PKUNZIP.EXE", "touch ran.txt");
  bbs.MakeDir("BIN");
  ASSERT_EQ(platform::ChangeDir("C:\\BBS\\DL"), 0);
  // 0 is also what a successful run returns; the cleared KeepGoing tells the two apart.
  EXPECT_EQ(RunProgram("PKUNZIP.EXE", " -t FOO.ZIP"), 0);
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/ran.txt")));
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_EQ(Reports(), std::vector<std::string>{"[Error=2] PKUNZIP.EXE not found in your DOS Path."});
  std::vector<kelvorn_test::ShortMessage> messages = bbs.ShortMessages();
  ASSERT_EQ(messages.size(), 4u);
  // The literal is split after \x03 because a hex escape takes in every hex digit that follows: in
  // one piece, the 2 would become part of the character.
  EXPECT_EQ(messages[2].text,
            "\x03" "2On March 05, 1992 at 09:05:07 the following Kelvorn Error Occured:");
  EXPECT_EQ(messages[3].text, "\x03" "3PKUNZIP.EXE not found in your DOS PATH.");
  EXPECT_EQ(messages[3].user, 1);
}

TEST_F(RunProgramTest, AnUnsetOrEmptyPathFindsNothing) {
  // The script lies in the current directory, so it would run if an empty entry were searched. The
  // text ;; holds three empty entries: before, between and after the separators.
  Script("KELVORN/ARJ.EXE", "touch ran.txt");
  struct Case {
    const char* what;
    const char* dos_path;  // nullptr: unset
    const char* host_path;
  } cases[] = {
      {"DOS_PATH empty", "", "/usr/bin:/bin"},
      {"only separators", ";;", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State.KeepGoing = true;
    c.dos_path ? (void)setenv("DOS_PATH", c.dos_path, 1) : (void)unsetenv("DOS_PATH");
    c.host_path ? (void)setenv("PATH", c.host_path, 1) : (void)unsetenv("PATH");
    EXPECT_EQ(RunProgram("ARJ.EXE", " t X.ARJ"), 0);
    EXPECT_FALSE(State.KeepGoing);
  }
  EXPECT_FALSE(HostFileExists(bbs.Host("KELVORN/ran.txt")));
  EXPECT_EQ(Reports().size(), 2u);
  // Unset, the DOS PATH is the stand-ins' own drive, never the host's PATH.
  unsetenv("DOS_PATH");
  EXPECT_EQ(SearchDosPath("ARJ.EXE", 79), "Z:\\ARJ.EXE");
}

TEST_F(RunProgramTest, ThePathIsSearchedInOrderForAFileThatIsNoDirectory) {
  bbs.MakeDir("ONE/ZOO.EXE");  // a directory of the program's name
  Script("TWO/ZOO.EXE", "touch two.txt", std::filesystem::perms(0555));  // read-only counts
  Script("THREE/ZOO.EXE", "touch three.txt");
  setenv("DOS_PATH", "C:\\NONE;;C:\\ONE;C:\\TWO\\;C:\\THREE", 1);
  EXPECT_EQ(RunProgram("ZOO.EXE", " -t X.ZOO"), 0);
  EXPECT_TRUE(HostFileExists(bbs.Host("KELVORN/two.txt")));
  EXPECT_FALSE(HostFileExists(bbs.Host("KELVORN/three.txt")));
  EXPECT_TRUE(State.KeepGoing);
}

TEST_F(RunProgramTest, AnEntryEndingInAColonIsJoinedWithoutABackslash) {
  Script("TOOLS/PKXARC.COM", "touch ran.txt");
  // The drive-relative name C:PKXARC.COM resolves against this directory; an added backslash would
  // look in the root, where there is no such file.
  ASSERT_EQ(platform::ChangeDir("C:\\TOOLS"), 0);
  setenv("DOS_PATH", "C:", 1);  // C:PKXARC.COM: the current directory of C:, as DOS reads it
  EXPECT_EQ(RunProgram("PKXARC.COM", " -t X.ARC"), 0);
  EXPECT_TRUE(HostFileExists(bbs.Host("TOOLS/ran.txt")));
}

TEST_F(RunProgramTest, ABlankAfterTheProgramNameIsNoPartOfTheFileName) {
  Script("BIN/PKZIP.EXE", "touch ran.txt");
  // RunProgram does not trim the name: the candidate is C:\BIN\PKZIP.EXE with the blank still at
  // its end, and the platform calls must ignore it.
  EXPECT_EQ(RunProgram("PKZIP.EXE ", " C:\\BBS\\DL\\FOO.ZIP"), 0);
  EXPECT_TRUE(HostFileExists(bbs.Host("KELVORN/ran.txt")));
}

TEST_F(RunProgramTest, AProgramWhosePathIsLongerThan79CharactersIsNotRun) {
  // C:\ + the directory + \ + PKZIP.EXE: 79 characters fit the field, 80 do not.
  struct Case {
    std::size_t dir_length;
    bool runs;
  } cases[] = {{66, true}, {67, false}, {70, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir_length);
    const std::string dir(c.dir_length, 'D');
    // Ties the table to the arithmetic: 3 + 66 + 1 + 9 is 79 and fits, while 67 gives 80.
    ASSERT_EQ(3 + c.dir_length + 1 + 9 <= 79, c.runs);
    Script(dir + "/PKZIP.EXE", "touch ran.txt");
    setenv("DOS_PATH", ("C:\\" + dir).c_str(), 1);
    State.KeepGoing = true;
    EXPECT_EQ(RunProgram("PKZIP.EXE", " X.ZIP"), 0);
    EXPECT_EQ(State.KeepGoing, c.runs);
    EXPECT_EQ(HostFileExists(bbs.Host("KELVORN/ran.txt")), c.runs);
    bbs.Remove("KELVORN/ran.txt");
  }
}

TEST_F(RunProgramTest, ACommandTooLongForItsFieldIsRefusedUnrun) {
  Script("BIN/ARJ.EXE", "touch ran.txt");
  // The blank and 127 letters make exactly 128 characters, the most the field takes; one more B
  // makes 129. In the second row below, 120 blanks and 9 characters of name make 129 too, as
  // blanks count.
  const std::string fits = " " + std::string(127, 'A');
  EXPECT_EQ(RunProgram("ARJ.EXE", fits), 0);
  EXPECT_TRUE(HostFileExists(bbs.Host("KELVORN/ran.txt")));
  bbs.Remove("KELVORN/ran.txt");

  struct Case {
    std::string program, arguments;
  } cases[] = {
      {"ARJ.EXE", fits + "B"},
      {std::string(120, ' ') + "ARJ.EXE  ", " t X.ARJ"},
  };
  for (const Case& c : cases) {
    bbs.Remove("KELVORN/KELVORN.ERR");
    EXPECT_EQ(RunProgram(c.program, c.arguments), kCommandTooLong);
    EXPECT_EQ(State.ProgramDosError, kCommandTooLong);
    // The length is checked before the PATH is searched, so this refusal does not clear KeepGoing
    // as a missing program does.
    EXPECT_TRUE(State.KeepGoing);
    EXPECT_FALSE(HostFileExists(bbs.Host("KELVORN/ran.txt")));
    EXPECT_EQ(Reports(), std::vector<std::string>{"[Error=206]  [Program Not Run] Command Line Too Long: " +
                                                  c.program});
  }
}

TEST_F(RunProgramTest, TheChildsOutputIsMutedWhileItRuns) {
  const std::string child_log = bbs.Host("child.log");
  setenv("KELVORN_CHILD_LOG", child_log.c_str(), 1);
  // With standard input empty, read fails at once, so the second echo is skipped and the if still
  // ends with 0.
  Script("BIN/SCAN.EXE", "echo scanning; if read line; then echo \"got $line\"; fi");
  EXPECT_EQ(RunProgram("SCAN.EXE", " /a"), 0);
  EXPECT_EQ(ReadHostFile(child_log), "scanning\n");  // standard input is empty
  EXPECT_FALSE(platform::ChildOutputMuted());
}

TEST(MuteFastOutputTest, RestorePutsBackWhatWasSet) {
  // Starting from true shows that restoring does not simply switch output on. One variable holds
  // the saved value, so pairs must not nest: a second mute would save true, and both restores
  // would leave output muted.
  for (bool before : {false, true}) {
    platform::SetChildOutputMuted(before);
    MuteFastOutput();
    EXPECT_TRUE(platform::ChildOutputMuted());
    RestoreFastOutput();
    EXPECT_EQ(platform::ChildOutputMuted(), before);
  }
  platform::SetChildOutputMuted(false);
}

class FileRoutinesTest : public RunTest {};

TEST_F(FileRoutinesTest, FileExistsFindsOrdinaryFilesOnly) {
  bbs.Write("BBS/DL/FOO.ZIP", "zip");
  EXPECT_TRUE(FileExists("C:\\BBS\\DL\\FOO.ZIP"));
  EXPECT_TRUE(FileExists("c:\\bbs\\dl\\foo.zip"));
  EXPECT_FALSE(FileExists("C:\\BBS\\DL\\BAR.ZIP"));
  EXPECT_FALSE(FileExists("C:\\BBS\\DL"));
  EXPECT_FALSE(FileExists("C:\\NODIR\\FOO.ZIP"));
  bbs.Write("BBS/DL/HIDDEN.ZIP", "zip");
  // The hidden case is checked only where the host can set the attribute.
  if (platform::SetFileAttr("C:\\BBS\\DL\\HIDDEN.ZIP", platform::kAttrHidden) == 0) {
    EXPECT_FALSE(FileExists("C:\\BBS\\DL\\HIDDEN.ZIP"));
  }
}

TEST_F(FileRoutinesTest, FileSizeOfGivesTheBytesOr0) {
  bbs.Write("BBS/DL/FOO.ZIP", std::string(1000, 'z'));
  EXPECT_EQ(FileSizeOf("C:\\BBS\\DL\\FOO.ZIP"), 1000);
  EXPECT_EQ(FileSizeOf("C:\\BBS\\DL\\NONE.ZIP"), 0);
  bbs.Write("BBS/DL/EMPTY.ZIP", "");
  EXPECT_EQ(FileSizeOf("C:\\BBS\\DL\\EMPTY.ZIP"), 0);
  // A read-only file has its size all the same.
  std::filesystem::permissions(bbs.Host("BBS/DL/FOO.ZIP"), std::filesystem::perms(0444));
  EXPECT_EQ(FileSizeOf("C:\\BBS\\DL\\FOO.ZIP"), 1000);
}

TEST_F(FileRoutinesTest, NotEnoughSpaceComparesFreeBytesWithFactorTimesTheSize) {
  const int64_t free = platform::DiskFree(3);
  ASSERT_GT(free, 0);
  // A sparse file of half the free space: far beyond 32 bits on any disk
  // of today, so the product needs 64 bits.
  const std::string big = bbs.Host("BBS/DL/BIG.ZIP");
  bbs.Write("BBS/DL/BIG.ZIP", "");
  std::error_code ec;
  std::filesystem::resize_file(big, static_cast<uintmax_t>(free / 2), ec);
  // GTEST_SKIP returns from the test, so the small-file and drive checks below are skipped as
  // well.
  if (ec) GTEST_SKIP() << "no sparse file of " << free / 2 << " bytes here";
  // With half the free space as the size, factor 1 leaves a wide margin for other disk use, while
  // factor 4 asks for about twice what is free.
  EXPECT_FALSE(NotEnoughSpace("C:\\BBS\\DL\\BIG.ZIP", 1));
  EXPECT_TRUE(NotEnoughSpace("C:\\BBS\\DL\\BIG.ZIP", 4));
  EXPECT_TRUE(NotEnoughSpace("c:\\bbs\\dl\\big.zip", 32767));
  std::filesystem::remove(big);

  bbs.Write("BBS/DL/FOO.ZIP", "small");
  EXPECT_FALSE(NotEnoughSpace("C:\\BBS\\DL\\FOO.ZIP", 4));
  // A file that cannot be opened needs nothing.
  EXPECT_FALSE(NotEnoughSpace("C:\\BBS\\DL\\NONE.ZIP", 4));
  // Drive D: is not mapped: no free byte at all.
  EXPECT_TRUE(NotEnoughSpace("D:\\FOO.ZIP", 4));
  // P and a leading backslash mean the current drive, C:.
  EXPECT_FALSE(NotEnoughSpace("P:\\FOO.ZIP", 4));
  EXPECT_FALSE(NotEnoughSpace("\\BBS\\DL\\FOO.ZIP", 4));
}

}  // namespace
}  // namespace services
