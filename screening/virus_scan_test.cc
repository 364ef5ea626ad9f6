#include "screening/virus_scan.h"

#include "platform/dos_error.h"
#include "screening/screening_test_fixture.h"
#include "tests/step_end.h"

namespace screening {
namespace {

using services::State;

using ScannerLookupTest = ScreeningTest;

TEST_F(ScannerLookupTest, FirstPathDirectoryHoldingTheScannerWins) {
  InstallRecorder("SCAN.EXE", 0);
  bbs.Write("B/SCAN.EXE", "second");
  bbs.MakeDir("A/SCAN.EXE");  // a directory of that name is no scanner
  bbs.Write("BBS/DL/SCAN.EXE", "in the current directory");
  ASSERT_EQ(platform::ChangeDir("C:\\BBS\\DL"), 0);
  struct Case {
    const char* path;
    const char* found;
  } cases[] = {
      {"C:\\BIN", "C:\\BIN\\SCAN.EXE"},
      {"C:\\A;C:\\B;C:\\BIN", "C:\\B\\SCAN.EXE"},
      {"C:\\B\\", "C:\\B\\SCAN.EXE"},   // no second backslash
      {";;C:\\BIN", "C:\\BIN\\SCAN.EXE"},  // empty entries name no directory
      {"C:\\A", ""},
      {"", ""},  // the current directory is never searched
      {";", ""},
      {"C:\\NOWHERE;C:\\BIN", "C:\\BIN\\SCAN.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    setenv("DOS_PATH", c.path, 1);
    EXPECT_EQ(FindScanner(), c.found);
  }
}

TEST_F(ScannerLookupTest, RunGivesTheExitWordAndTheDosError) {
  InstallProgram("SCAN.EXE",
                 "echo \"$*\" >> \"$ROOT/CALLS.TXT\"\n"
                 "case \"$4\" in *CLEAN) exit 0;; *VIRUS) exit 1;; *FAIL) exit 2;;"
                 " *INT) kill -INT $$;; esac\nexit 9");
  struct Case {
    const char* target;
    int dos_error;
    int code;
  } cases[] = {
      {"CLEAN", 0, 0},
      {"VIRUS", 0, 1},
      {"FAIL", 0, 2},
      {"INT", 0, 0x100},  // Ctrl-C: termination kind 1 in the high byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    ScanOutcome scan = RunScanner("C:\\BIN\\SCAN.EXE", ScanArguments(c.target));
    EXPECT_EQ(scan.dos_error, c.dos_error);
    EXPECT_EQ(scan.code, c.code);
  }
  EXPECT_EQ(Calls(), (std::vector<std::string>{"/a /Nomem /Nopause CLEAN",
                                               "/a /Nomem /Nopause VIRUS",
                                               "/a /Nomem /Nopause FAIL",
                                               "/a /Nomem /Nopause INT"}));
  EXPECT_EQ(RunScanner("C:\\BIN\\NONE.EXE", ScanArguments("X")).dos_error, platform::kFileNotFound);
}

TEST_F(ScannerLookupTest, ArgumentTextBeyondItsFieldIsNotRunCutShort) {
  InstallRecorder("SCAN.EXE", 0);
  const std::string target(128 - 20, 'D');
  EXPECT_EQ(RunScanner("C:\\BIN\\SCAN.EXE", ScanArguments(target)).dos_error, 0);
  ScanOutcome refused = RunScanner("C:\\BIN\\SCAN.EXE", ScanArguments(target + "X"));
  EXPECT_NE(refused.dos_error, 0);
  EXPECT_EQ(Calls().size(), 1u);
}

class VirusScanTest : public ScreeningTest {
 protected:
  void SetUp() override {
    ScreeningTest::SetUp();
    bbs.Write("BBS/DL/FOO.ZIP", "the upload");
    bbs.MakeDir("BBS/DL/$VSCAN$");
    State.ConsoleBeeps = '\x07';
  }
  std::string NoVirusLine() const {
    return C(3) + "  No " + C(2) + "Virus " + C(3) + "was detected in - " + C(2) + State.UploadName;
  }
};

TEST_F(VirusScanTest, CleanScanOfTheWorkDirectoryOrTheFileItself) {
  InstallRecorder("SCAN.EXE", 0);
  EXPECT_EQ(VirusScanStep(), services::StepOutcome::kGoOn);
  State.UploadKind = services::FileKind::Other;
  State.UploadName = "README.TXT";
  EXPECT_EQ(VirusScanStep(), services::StepOutcome::kGoOn);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SCAN.EXE /a /Nomem /Nopause C:\\BBS\\DL\\$VSCAN$",
                                               "SCAN.EXE /a /Nomem /Nopause C:\\BBS\\DL\\README.TXT"}));
  EXPECT_EQ(Log(), (std::vector<std::string>{
                       C(3) + "  No " + C(2) + "Virus " + C(3) + "was detected in - " + C(2) + "FOO.ZIP",
                       NoVirusLine()}));
  EXPECT_TRUE(State.KeepGoing);
  EXPECT_FALSE(State.VirusFound);
  EXPECT_EQ(State.RunExitCode, 0);
}

TEST_F(VirusScanTest, FailedScanClearsKeepGoingAndLeavesTheUpload) {
  for (int code : {2, 255}) {
    SCOPED_TRACE(code);
    State.KeepGoing = true;
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    InstallRecorder("SCAN.EXE", code);
    EXPECT_EQ(VirusScanStep(), services::StepOutcome::kGoOn);
    EXPECT_FALSE(State.KeepGoing);
    EXPECT_FALSE(State.VirusFound);
    EXPECT_EQ(State.RunExitCode, code);
    EXPECT_EQ(Log(), std::vector<std::string>{C(8) + "  Error while scanning - " + C(2) + "FOO.ZIP"});
    EXPECT_TRUE(kelvorn_test::HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
  }
}

TEST_F(VirusScanTest, ScannerDosCannotStartHasScannedNothing) {
  // A scanner file that is no program: DOS refuses to start it.
  bbs.Write("BIN/SCAN.EXE", "not a program");
  EXPECT_EQ(VirusScanStep(), services::StepOutcome::kGoOn);
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_FALSE(State.VirusFound);
  EXPECT_NE(State.RunExitCode, 0);
  std::vector<std::string> report = bbs.ErrorReportLines();
  ASSERT_FALSE(report.empty());
  EXPECT_EQ(report.back(),
            "[Error=" + std::to_string(State.RunExitCode) + "]  [DOS Report] C:\\BIN\\SCAN.EXE");
  EXPECT_EQ(Log(), std::vector<std::string>{C(8) + "  Error while scanning - " + C(2) + "FOO.ZIP"});
  EXPECT_TRUE(kelvorn_test::HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
}

TEST_F(VirusScanTest, MissingScannerEndsTheRunWithItsNotices) {
  bbs.Write("BBS/DL/SCAN.EXE", "not on the PATH");
  ASSERT_EQ(platform::ChangeDir("C:\\BBS\\DL"), 0);
  setenv("KELVORN_UNSCANNED", "keep", 1);  // the notices alone
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(VirusScanStep()), testing::ExitedWithCode(0), "");
  unsetenv("KELVORN_UNSCANNED");
  std::vector<std::string> log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], C(7) + "   ERROR - SCAN.EXE was not found in your DOS PATH.\x07");
  EXPECT_TRUE(Logged(C(7) + "  Kelvorn encountered an error and aborted..."));
  std::vector<kelvorn_test::ShortMessage> messages = bbs.ShortMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text,
            "\x07" + C(2) + "On March 05, 1992 at 09:05:07 the following Kelvorn error occured:");
  EXPECT_EQ(messages[1].text, C(3) + "[SCAN.EXE not found in DOS PATH - Please check this at "
                                     "once or Kelvorn will not run!");
  EXPECT_EQ(messages[0].user, 1);
  EXPECT_EQ(messages[1].user, 1);
  EXPECT_TRUE(kelvorn_test::HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
}

TEST_F(VirusScanTest, InfectedUploadIsQuarantinedAndTheMachineRestarts) {
  InstallRecorder("SCAN.EXE", 1);
  bbs.Write("VIRUS/FOO.ZIP", "an older upload of the same name");
  State.UseVirusBulletin = false;
  State.ChangeSecurity = false;
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(VirusScanStep()), testing::ExitedWithCode(24), "");
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("VIRUS/FOO.ZIP")), "the upload");
  std::vector<std::string> log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "  \x07\x07\x07\x07" + C(8) + "A Possible " + C(7) + "Virus " + C(8) +
                        "was detected in " + C(2) + "FOO.ZIP");
  EXPECT_EQ(log[1], "   \x07" "FOO.ZIP" + C(8) + " moved to " + C(2) + "C:\\VIRUS\\FOO.ZIP");
  EXPECT_EQ(log[2], "\x10");
  EXPECT_TRUE(Logged(C(7) + "  System Rebooted after " + C(8) + "VIRUS FOUND"));
}

TEST_F(VirusScanTest, ScannerNotFoundRecordsTheCode) {
  ScannerNotFound("OTHER.EXE", 7);
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_EQ(State.RunExitCode, 7);
  EXPECT_EQ(Log(), std::vector<std::string>{C(7) + "   ERROR - OTHER.EXE was not found in your DOS PATH.\x07"});
}

}  // namespace
}  // namespace screening
