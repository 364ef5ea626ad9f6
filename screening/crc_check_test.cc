#include "screening/crc_test.h"

#include <stdlib.h>

#include <filesystem>

#include "screening/screening_test_fixture.h"
#include "tests/step_end.h"

namespace screening {
namespace {

using services::State;

class CrcTestStepTest : public ScreeningTest {
 protected:
  void SetUp() override {
    ScreeningTest::SetUp();
    State.CheckCrc = true;
    bbs.Write("BBS/DL/FOO.ZIP", "the upload");
    ASSERT_EQ(platform::ChangeDir("C:\\KELVORN"), 0);
  }
};

TEST_F(CrcTestStepTest, EachArchiveTypeIsTestedByItsArchiver) {
  struct Case {
    const char* upload;
    const char* call;
  } cases[] = {
      {"FOO.ZIP", "PKUNZIP.EXE -t C:\\BBS\\DL\\FOO.ZIP"},
      {"FOO.LZH", "LHA.EXE t C:\\BBS\\DL\\FOO.LZH"},
      {"GAME.ICE", "LHA.EXE t C:\\BBS\\DL\\GAME.ICE"},
      {"FOO.ARC", "PKXARC.COM -t C:\\BBS\\DL\\FOO.ARC"},
      {"FOO.PAK", "PAK.EXE t C:\\BBS\\DL\\FOO.PAK"},
      {"FOO.ZOO", "ZOO.EXE -t C:\\BBS\\DL\\FOO.ZOO"},
      {"FOO.ARJ", "ARJ.EXE t C:\\BBS\\DL\\FOO.ARJ"},
  };
  for (const char* program : {"PKUNZIP.EXE", "LHA.EXE", "PKXARC.COM", "PAK.EXE", "ZOO.EXE", "ARJ.EXE"}) {
    InstallRecorder(program, 0);
  }
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upload);
    State.UploadName = c.upload;
    bbs.Write(std::string("BBS/DL/") + c.upload, "x");
    EXPECT_EQ(CrcTestStep(), services::StepOutcome::kGoOn);
    EXPECT_TRUE(State.KeepGoing);
    EXPECT_EQ(State.RunExitCode, 0);
    // A passed test leaves the current directory as it was.
    EXPECT_EQ(platform::CurrentDir(0), "C:\\KELVORN");
    expected.push_back(c.call);
  }
  EXPECT_EQ(Calls(), expected);
  EXPECT_TRUE(Log().empty());
}

TEST_F(CrcTestStepTest, NothingForNonArchivesOrWhenSwitchedOff) {
  InstallRecorder("PKUNZIP.EXE", 3);
  State.CheckCrc = false;
  EXPECT_EQ(CrcTestStep(), services::StepOutcome::kGoOn);
  State.CheckCrc = true;
  State.UploadKind = services::FileKind::Other;
  EXPECT_EQ(CrcTestStep(), services::StepOutcome::kGoOn);
  State.UploadKind = services::FileKind::GifPicture;
  EXPECT_EQ(CrcTestStep(), services::StepOutcome::kGoOn);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(State.ActivityRow, 4);
  EXPECT_TRUE(State.KeepGoing);
}

TEST_F(CrcTestStepTest, DamagedArchiveGoesToBadCrcDirAndEndsTheRun) {
  InstallRecorder("PKUNZIP.EXE", 3);
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(CrcTestStep()), testing::ExitedWithCode(0), "");
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BAD-CRC/FOO.ZIP")), "the upload");
  EXPECT_TRUE(Logged("  Error[3] [Check CRC] PKUNZIP.EXE -t C:\\BBS\\DL\\FOO.ZIP"));
  EXPECT_TRUE(Logged(C(3) + "  A Possible " + C(8) + "CRC Error " + C(3) + "was detected in " +
                     C(7) + "FOO.ZIP"));
  EXPECT_TRUE(Logged(C(2) + "  FOO.ZIP" + C(3) + " moved to " + C(2) + "C:\\BAD-CRC\\FOO.ZIP"));
  EXPECT_TRUE(Logged(C(7) + "  Kelvorn encountered an error and aborted..."));
  std::vector<std::string> report = bbs.ErrorReportLines();
  ASSERT_FALSE(report.empty());
  EXPECT_TRUE(std::find(report.begin(), report.end(),
                        "[Error=3]  [Check CRC] PKUNZIP.EXE -t C:\\BBS\\DL\\FOO.ZIP") != report.end());
}

// A test that did not run is no verdict on the archive: the upload is held
// unchecked, or, with KELVORN_UNSCANNED=keep, left untouched.
TEST_F(CrcTestStepTest, ATestThatCouldNotRunHoldsTheUploadUnchecked) {
  struct Case {
    const char* name;
    const char* archiver;  // the script of PKUNZIP.EXE, nullptr: none on the PATH
    const char* reason;
    int code;            // of the hold's report
    const char* report;  // a line KELVORN.ERR holds in both modes, "" for none
  } cases[] = {
      {"archiver missing", nullptr, "PKUNZIP.EXE is not in the DOS PATH", 2, ""},
      {"archiver ended by a signal", "kill -INT $$", "PKUNZIP.EXE was stopped by Ctrl-C", 1, ""},
      {"a host tool missing",
       "echo 'lsar is not installed' > \"$KELVORN_CHILD_NOTE\"; exit 4",
       "PKUNZIP.EXE could not run: lsar is not installed", 4,
       "[Error=4]  [Check CRC] PKUNZIP.EXE -t C:\\BBS\\DL\\FOO.ZIP: PKUNZIP.EXE could not run: "
       "lsar is not installed"},
  };
  for (const Case& c : cases) {
    for (const bool keep : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (keep ? ", keep" : ", hold"));
      std::filesystem::remove_all(bbs.Host("BAD-CRC"));
      bbs.Remove("KELVORN/KELVORN.ERR");
      bbs.Write("BBS/GFILES/SYSOP.LOG", "");
      bbs.Write("BBS/DL/FOO.ZIP", "the upload");
      bbs.Remove("BIN/PKUNZIP.EXE");
      if (c.archiver != nullptr) InstallProgram("PKUNZIP.EXE", c.archiver);
      if (keep) setenv("KELVORN_UNSCANNED", "keep", 1);
      EXPECT_EXIT(kelvorn_test::FinishIfEnded(CrcTestStep()), testing::ExitedWithCode(0), "");
      unsetenv("KELVORN_UNSCANNED");

      const std::string held = C(7) + "  FOO.ZIP not scanned: the archive test did not run: " +
                               c.reason;
      EXPECT_EQ(Logged(held), !keep);
      EXPECT_FALSE(kelvorn_test::AnyHas(Log(), "CRC Error"));
      EXPECT_TRUE(Logged(C(7) + "  Kelvorn encountered an error and aborted..."));
      std::vector<std::string> report = bbs.ErrorReportLines();
      if (*c.report != '\0') {
        EXPECT_TRUE(kelvorn_test::Has(report, c.report));
      }
      if (keep) {
        EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BBS/DL/FOO.ZIP")), "the upload");
        EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("BAD-CRC")));
      } else {
        EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
        EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BAD-CRC/FOO.ZIP")), "the upload");
        EXPECT_TRUE(Logged(C(2) + "  FOO.ZIP" + C(3) + " held for the SysOp in " + C(2) +
                           "C:\\BAD-CRC\\FOO.ZIP"));
        ASSERT_FALSE(report.empty());
        EXPECT_EQ(report.back(), "[Error=" + std::to_string(c.code) +
                                     "]  [Not Scanned] C:\\BBS\\DL\\FOO.ZIP: the archive test did "
                                     "not run: " + c.reason + "; moved to C:\\BAD-CRC\\FOO.ZIP");
      }
    }
  }
}

}  // namespace
}  // namespace screening
