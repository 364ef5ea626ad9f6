#include "finishing/archive_comments.h"

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "services/run_state.h"
#include "tests/run_test_fixture.h"

namespace finishing {
namespace {

using kelvorn_test::C;
using kelvorn_test::Has;
using kelvorn_test::AnyHas;

using services::State;

// The comment programs are scripts that record each call as "NAME
// arguments" in calls.txt: ZN.EXE at its configured path (which ends in a
// blank, as a new configuration has it), ARJ.EXE on the DOS PATH.
class CommentTest : public services::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    setenv("DOS_PATH", "C:\\BIN", 1);
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("KELVORN/ComntDir.Lst", "C:\\BBS\\GAMES\\\r\nc:\\bbs\\dl\\\r\n");
    State.AddZipComments = true;
    State.ZipCommentProgram = "C:\\UTILS\\ZN.EXE ";
    State.ZipCommentSwitches = "/O ";
    State.AddArjComments = true;
    State.ArjCommentFile = "BBS_AD.TXT";
    Program("UTILS/ZN.EXE", "exit 0");
    Program("BIN/ARJ.EXE", "exit 0");
  }

  void Program(std::string_view name, std::string_view then) const {
    bbs.WriteScript(name, "printf '%s %s\\n' \"${0##*/}\" \"$*\" >> '" + bbs.Host("calls.txt") +
                              "'\n" + std::string(then) + "\n");
  }
  std::string Calls() const { return kelvorn_test::ReadHostFile(bbs.Host("calls.txt")); }
};

TEST_F(CommentTest, ZipCommentProgramRunsFromItsPathOnTheUpload) {
  ZipCommentStep("C:\\BBS\\DL\\", "FOO.ZIP");
  EXPECT_EQ(Calls(), "ZN.EXE /O C:\\BBS\\DL\\FOO.ZIP\n");
  EXPECT_EQ(bbs.LogLines(),
            (std::vector<std::string>{C(9) + "  ZIPLogo successfully added to " + C(2) +
                                      "FOO.ZIP"}));
  EXPECT_EQ(State.RunExitCode, 0);
  EXPECT_EQ(State.ActivityRow, 6);
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
}

TEST_F(CommentTest, ZipCommentFailuresAreReported) {
  struct Case {
    const char* what;
    std::string program, script, report;
    int exit_code;
  };
  const Case cases[] = {
      {"exit code", "C:\\UTILS\\ZN.EXE ", "exit 4", "[Error=4]  [ZIPcomment/KP] C:\\UTILS\\ZN.EXE ",
       4},
      // Ended by a signal: kind 2 times 256.
      {"killed", "C:\\UTILS\\ZN.EXE ", "kill -TERM $$",
       "[Error=512]  [ZIPcomment/KP] C:\\UTILS\\ZN.EXE ", 512},
      {"not there", "C:\\UTILS\\NOPE.EXE", "exit 0", "[Error=2]  [ZIPcomment/DE] C:\\UTILS\\NOPE.EXE",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs.Remove("KELVORN/KELVORN.ERR");
    State.ActivityRow = 4;
    State.ZipCommentProgram = c.program;
    Program("UTILS/ZN.EXE", c.script);
    ZipCommentStep("C:\\BBS\\DL\\", "FOO.ZIP");
    EXPECT_TRUE(Has(bbs.ErrorReportLines(), c.report));
    EXPECT_EQ(State.RunExitCode, c.exit_code);
    EXPECT_TRUE(bbs.LogLines().empty());
    EXPECT_EQ(State.ActivityRow, 6);
    EXPECT_TRUE(State.KeepGoing);
  }
}

TEST_F(CommentTest, ArgumentsTooLongForTheirFieldAreNotRunCutShort) {
  const std::string dir = "C:\\BBS\\" + std::string(120, 'D') + "\\";
  bbs.Write("KELVORN/ComntDir.Lst", dir + "\r\n");
  ZipCommentStep(dir, "FOO.ZIP");
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(Has(bbs.ErrorReportLines(), "[Error=206]  [ZIPcomment/DE] C:\\UTILS\\ZN.EXE "));
  EXPECT_EQ(State.RunExitCode, 206);
}

TEST_F(CommentTest, OnlyListedDirectoriesGetComments) {
  struct Case {
    std::string list;
    bool listed;
  };
  const Case cases[] = {
      {"c:\\bbs\\dl\\\r\n", true},
      {"C:\\BBS\\DL\r\n", false},
      {"C:\\BBS\\DL\\ \r\n", false},
      {"\r\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    bbs.Remove("calls.txt");
    bbs.Write("KELVORN/ComntDir.Lst", c.list);
    ZipCommentStep("C:\\BBS\\DL\\", "FOO.ZIP");
    ArjCommentStep("C:\\BBS\\DL\\", "FOO.ARJ");
    EXPECT_EQ(Calls().empty(), !c.listed);
  }
  bbs.Remove("calls.txt");
  bbs.Remove("KELVORN/ComntDir.Lst");
  State.ActivityRow = 4;
  ZipCommentStep("C:\\BBS\\DL\\", "FOO.ZIP");
  ArjCommentStep("C:\\BBS\\DL\\", "FOO.ARJ");
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(State.ActivityRow, 4);
}

TEST_F(CommentTest, EachStepTakesOnlyItsOwnFormat) {
  struct Case {
    bool zip_on, arj_on;
    std::string name, calls;
  };
  const Case cases[] = {
      {true, true, "FOO.ZIP", "ZN.EXE /O C:\\BBS\\DL\\FOO.ZIP\n"},
      {true, true, "FOO.ARJ", "ARJ.EXE c C:\\BBS\\DL\\FOO.ARJ -zC:\\BBS\\DL\\BBS_AD.TXT\n"},
      {true, true, "FOO.LZH", ""},
      {true, true, "PIC.GIF", ""},
      {false, true, "FOO.ZIP", ""},
      {true, false, "FOO.ARJ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs.Remove("calls.txt");
    State.AddZipComments = c.zip_on;
    State.AddArjComments = c.arj_on;
    State.ArjCommentFile = "BBS_AD.TXT";
    ZipCommentStep("C:\\BBS\\DL\\", c.name);
    ArjCommentStep("C:\\BBS\\DL\\", c.name);
    EXPECT_EQ(Calls(), c.calls);
  }
}

TEST_F(CommentTest, ArjCommentFileWithoutADriveIsTheUploadDirectorysOwn) {
  ArjCommentStep("C:\\BBS\\DL\\", "FOO.ARJ");
  EXPECT_EQ(Calls(), "ARJ.EXE c C:\\BBS\\DL\\FOO.ARJ -zC:\\BBS\\DL\\BBS_AD.TXT\n");
  EXPECT_EQ(State.ArjCommentFile, "C:\\BBS\\DL\\BBS_AD.TXT");
  EXPECT_EQ(bbs.LogLines(), (std::vector<std::string>{C(9) + "  ARJLogo successfully added to " +
                                                      C(2) + "FOO.ARJ"}));
  EXPECT_EQ(State.ActivityRow, 6);

  bbs.Remove("calls.txt");
  State.ArjCommentFile = "D:\\ADS\\BBS.TXT";
  ArjCommentStep("C:\\BBS\\DL\\", "FOO.ARJ");
  EXPECT_EQ(Calls(), "ARJ.EXE c C:\\BBS\\DL\\FOO.ARJ -zD:\\ADS\\BBS.TXT\n");
  EXPECT_EQ(State.ArjCommentFile, "D:\\ADS\\BBS.TXT");
}

TEST_F(CommentTest, AFailedArjIsNoSuccess) {
  Program("BIN/ARJ.EXE", "exit 1");
  ArjCommentStep("C:\\BBS\\DL\\", "FOO.ARJ");
  EXPECT_EQ(State.RunExitCode, 1);
  EXPECT_FALSE(AnyHas(bbs.LogLines(), "ARJLogo"));
  EXPECT_TRUE(State.KeepGoing);
  EXPECT_EQ(State.ActivityRow, 6);
}

TEST_F(CommentTest, ArjNotOnThePathIsNoSuccess) {
  bbs.Remove("BIN/ARJ.EXE");
  ArjCommentStep("C:\\BBS\\DL\\", "FOO.ARJ");
  EXPECT_FALSE(AnyHas(bbs.LogLines(), "ARJLogo"));
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_EQ(State.ActivityRow, 6);
}

}  // namespace
}  // namespace finishing
