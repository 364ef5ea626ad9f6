#include "screening/nested_search.h"

#include <sys/stat.h>

#include "screening/screening_test_fixture.h"
#include "tests/step_end.h"

namespace screening {
namespace {

using services::State;

// The tests' archives are text files: each line NAME=CONTENT is a member, so
// "A.ZIP=B.ZIP=X.TXT=hi" holds A.ZIP, which holds B.ZIP, and so on; a line
// SELF is a copy of the archive itself under a fresh name. The scanner finds
// a virus in a file that holds exactly VIRUS. ARJ.EXE extracts the same way.
class NestedSearchTest : public ScreeningTest {
 protected:
  void SetUp() override {
    ScreeningTest::SetUp();
    State.NestingSearch = true;
    State.UseVirusBulletin = false;
    State.ChangeSecurity = false;
    bbs.Write("BBS/DL/FOO.ZIP", "the upload");
    bbs.MakeDir("BBS/DL/$VSCAN$");
    InstallProgram("PKUNZIP.EXE",
                   "a=$(host \"$2\"); t=$(host \"$3\")\n"
                   "while IFS='=' read -r name content; do\n"
                   "  if [ \"$name\" = SELF ]; then\n"
                   "    n=$(($(cat \"$ROOT/COPIES\" 2>/dev/null || echo 0) + 1))\n"
                   "    echo $n > \"$ROOT/COPIES\"; cp \"$a\" \"$t/S$n.ZIP\"\n"
                   "  else printf '%s\\n' \"$content\" > \"$t/$name\"; fi\n"
                   "done < \"$a\"\nexit 0");
    InstallProgram("ARJ.EXE", "exec \"$ROOT/BIN/PKUNZIP.EXE\" -O \"$3\" \"$4\"");
    InstallScanner("exit 0");
    ASSERT_EQ(platform::ChangeDir("C:\\KELVORN"), 0);
  }
  // The scanner: records what the work directory holds, then runs tail.
  void InstallScanner(const std::string& tail) {
    InstallProgram("SCAN.EXE",
                   "d=$(host \"$4\")\n"
                   "echo \"SCAN $(ls \"$d\" | tr '\\n' ' ')\" >> \"$ROOT/CALLS.TXT\"\n"
                   "for f in \"$d\"/*; do [ \"$(cat \"$f\")\" = VIRUS ] && exit 1; done\n" +
                       tail);
  }
  void PutInWorkDir(const std::string& name, const std::string& content) {
    bbs.Write("BBS/DL/$VSCAN$/" + name, content + "\n");
  }
  static std::string Taken(const std::string& name, int level) {
    return C(9) + "  Nested File " + name + " Found in Level [" + std::to_string(level) +
           "] and Processed...";
  }
  static std::string Clean(const std::string& name) {
    return C(3) + "  No " + C(2) + "Virus " + C(3) + "was detected in - " + C(2) + name;
  }
  // The log without the lines of the file deletions.
  std::vector<std::string> StepLog() const {
    std::vector<std::string> lines;
    for (const std::string& line : Log()) {
      if (line.size() < 8 || line.compare(line.size() - 8, 8, " Deleted") != 0) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(NestedSearchTest, ArchivesAreTakenLevelByLevel) {
  PutInWorkDir("A.ZIP", "B.ZIP=X.TXT=hi");
  PutInWorkDir("C.ARJ", "");
  PutInWorkDir("README.TXT", "text");
  EXPECT_EQ(NestedSearchStep(), services::StepOutcome::kGoOn);
  // One pass takes the patterns in their order (*.ARJ before *.ZIP); what a
  // pass extracts is taken by the next one.
  EXPECT_EQ(StepLog(), (std::vector<std::string>{Taken("C.ARJ", 1), Clean("C.ARJ"),
                                                 Taken("A.ZIP", 1), Clean("A.ZIP"),
                                                 Taken("B.ZIP", 2), Clean("B.ZIP")}));
  EXPECT_EQ(Files("BBS/DL/$VSCAN$"), (std::vector<std::string>{"README.TXT", "X.TXT"}));
  EXPECT_TRUE(State.KeepGoing);
  EXPECT_FALSE(State.VirusFound);
  EXPECT_EQ(platform::CurrentDir(0), "C:\\KELVORN");
}

TEST_F(NestedSearchTest, EachScanSeesTheNestedArchiveExtracted) {
  PutInWorkDir("A.ZIP", "INNER.TXT=x");
  EXPECT_EQ(NestedSearchStep(), services::StepOutcome::kGoOn);
  EXPECT_EQ(Calls(), std::vector<std::string>{"SCAN A.ZIP INNER.TXT "});
}

TEST_F(NestedSearchTest, NothingWithoutTheSwitchOrForOtherUploads) {
  PutInWorkDir("A.ZIP", "X.TXT=x");
  State.NestingSearch = false;
  EXPECT_EQ(NestedSearchStep(), services::StepOutcome::kGoOn);
  State.NestingSearch = true;
  State.UploadKind = services::FileKind::GifPicture;
  EXPECT_EQ(NestedSearchStep(), services::StepOutcome::kGoOn);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(State.ActivityRow, 4);
}

TEST_F(NestedSearchTest, VirusAtADeeperLevelQuarantinesTheUpload) {
  PutInWorkDir("A.ZIP", "B.ZIP=EVIL.COM=VIRUS");
  PutInWorkDir("Z.ZIP", "LATER.TXT=x");
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(NestedSearchStep()), testing::ExitedWithCode(24), "");
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("VIRUS/FOO.ZIP")), "the upload");
  std::vector<std::string> log = StepLog();
  const std::vector<std::string> expected = {
      Taken("A.ZIP", 1),
      Clean("A.ZIP"),
      Taken("Z.ZIP", 1),
      Clean("Z.ZIP"),
      Taken("B.ZIP", 2),
      "  \x07\x07\x07\x07" + C(8) + "A Possible " + C(7) + "Virus " + C(8) + "was detected in " +
          C(2) + "B.ZIP",
      C(2) + "  FOO.ZIP " + C(8) + "moved to " + C(2) + "C:\\VIRUS\\FOO.ZIP",
      C(7) + "  FOO.ZIP " + C(3) + "Deleted from " + C(2) + "C:\\BBS\\DL\\",
      "\x10",
  };
  ASSERT_GE(log.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + expected.size()), expected);
  EXPECT_TRUE(Logged(C(7) + "  System Rebooted after " + C(8) + "VIRUS FOUND"));
}

TEST_F(NestedSearchTest, FailedScanClearsKeepGoingAndTheSearchGoesOn) {
  PutInWorkDir("A.ZIP", "B.ZIP=X.TXT=x");
  InstallScanner("exit 2");
  EXPECT_EQ(NestedSearchStep(), services::StepOutcome::kGoOn);
  EXPECT_EQ(StepLog(), (std::vector<std::string>{
                           Taken("A.ZIP", 1), C(8) + "  Error while scanning - " + C(2) + "A.ZIP",
                           Taken("B.ZIP", 2), C(8) + "  Error while scanning - " + C(2) + "B.ZIP"}));
  EXPECT_FALSE(State.KeepGoing);
}

TEST_F(NestedSearchTest, ScannerDosCannotStartIsAFailedScan) {
  PutInWorkDir("A.ZIP", "X.TXT=x");
  chmod(bbs.Host("BIN/SCAN.EXE").c_str(), 0644);
  EXPECT_EQ(NestedSearchStep(), services::StepOutcome::kGoOn);
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_EQ(StepLog(), (std::vector<std::string>{
                           Taken("A.ZIP", 1), C(8) + "  Error while scanning - " + C(2) + "A.ZIP"}));
  std::vector<std::string> report = bbs.ErrorReportLines();
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(), "[Error=5]  [DOS Report] C:\\BIN\\SCAN.EXE");
}

TEST_F(NestedSearchTest, MissingScannerEndsTheRunWithoutShortMessages) {
  PutInWorkDir("A.ZIP", "X.TXT=x");
  bbs.Remove("BIN/SCAN.EXE");
  setenv("KELVORN_UNSCANNED", "keep", 1);
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(NestedSearchStep()), testing::ExitedWithCode(0), "");
  unsetenv("KELVORN_UNSCANNED");
  EXPECT_TRUE(Logged(C(7) + "   ERROR - SCAN.EXE was not found in your DOS PATH.\x07"));
  EXPECT_TRUE(Logged(C(7) + "  Kelvorn encountered an error and aborted..."));
  EXPECT_TRUE(bbs.ShortMessages().empty());
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BBS/DL/FOO.ZIP")), "the upload");
}

TEST_F(NestedSearchTest, MissingScannerHoldsTheUpload) {
  PutInWorkDir("A.ZIP", "X.TXT=x");
  bbs.Remove("BIN/SCAN.EXE");
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(NestedSearchStep()), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(Logged(C(7) + "  FOO.ZIP not scanned: SCAN.EXE is not in the DOS PATH"));
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BAD-CRC/FOO.ZIP")), "the upload");
  std::vector<kelvorn_test::ShortMessage> messages = bbs.ShortMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, "[Error=22]  [Not Scanned] C:\\BBS\\DL\\FOO.ZIP: SCAN.EXE is not in "
                              "the DOS PATH; moved to C:\\BAD-CRC\\FOO.ZIP");
}

TEST_F(NestedSearchTest, EightLevelsAreSearchedInFull) {
  std::string chain = "END.TXT=x";
  for (int level = 8; level >= 2; --level) chain = "L" + std::to_string(level) + ".ZIP=" + chain;
  PutInWorkDir("L1.ZIP", chain);
  EXPECT_EQ(NestedSearchStep(), services::StepOutcome::kGoOn);
  std::vector<std::string> log = StepLog();
  ASSERT_EQ(log.size(), 16u);
  EXPECT_EQ(log[14], Taken("L8.ZIP", 8));
  EXPECT_TRUE(State.KeepGoing);
  EXPECT_EQ(Files("BBS/DL/$VSCAN$"), std::vector<std::string>{"END.TXT"});
}

TEST_F(NestedSearchTest, ArchiveThatHoldsItselfStopsAtTheLevelBound) {
  PutInWorkDir("S.ZIP", "SELF");
  EXPECT_EQ(NestedSearchStep(), services::StepOutcome::kGoOn);
  std::vector<std::string> log = StepLog();
  ASSERT_EQ(log.size(), 2u * kMaxNestedLevels + 1);
  EXPECT_EQ(log[2 * kMaxNestedLevels - 2], Taken("S" + std::to_string(kMaxNestedLevels - 1) + ".ZIP",
                                                  kMaxNestedLevels));
  EXPECT_EQ(log.back(), C(8) + "  Nested search stopped: S" + std::to_string(kMaxNestedLevels) +
                            ".ZIP lies deeper than 8 levels and was not scanned");
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_EQ(platform::CurrentDir(0), "C:\\KELVORN");
}

TEST_F(NestedSearchTest, NestedArchivesBeyondTheBoundAreNotTaken) {
  for (int n = 0; n <= kMaxNestedArchives; ++n) {
    PutInWorkDir("N" + std::to_string(1000 + n) + ".ZIP", "X.TXT=x");
  }
  InstallProgram("PKUNZIP.EXE", "exit 0");
  InstallProgram("SCAN.EXE", "exit 0");
  EXPECT_EQ(NestedSearchStep(), services::StepOutcome::kGoOn);
  std::vector<std::string> log = StepLog();
  ASSERT_EQ(log.size(), 2u * kMaxNestedArchives + 1);
  EXPECT_EQ(log.back(), C(8) + "  Nested search stopped: more than 256 nested archives, N" +
                            std::to_string(1000 + kMaxNestedArchives) + ".ZIP was not scanned");
  EXPECT_FALSE(State.KeepGoing);
}

TEST_F(NestedSearchTest, WorkDirectoryThatCannotBeEnteredIsNotReplacedByAnother) {
  std::filesystem::remove_all(bbs.Host("BBS/DL/$VSCAN$"));
  bbs.Write("KELVORN/OTHER.ZIP", "X.TXT=x\n");  // in the current directory
  EXPECT_EQ(NestedSearchStep(), services::StepOutcome::kGoOn);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("KELVORN/OTHER.ZIP")), "X.TXT=x\n");
  EXPECT_EQ(Log(), std::vector<std::string>{
                       C(8) + "  C:\\BBS\\DL\\$VSCAN$ not found, nested archives not searched"});
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_EQ(platform::CurrentDir(0), "C:\\KELVORN");
}

}  // namespace
}  // namespace screening
