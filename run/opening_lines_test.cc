#include "run/opening_lines.h"

#include "services/log.h"

#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "tests/run_test_fixture.h"
#include "services/sysop_notices.h"

namespace run {

using services::ApplyColorCodeSwitch;
using services::RunTest;
using services::State;
namespace {

using kelvorn_test::ReadCrLfLines;
using kelvorn_test::ReadHostFile;

using kelvorn_test::kReportHeader;

class OpeningLinesTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    log_host = bbs.Host("BBS/GFILES/SYSOP.LOG");
  }
  std::vector<std::string> ReportLines() { return bbs.ErrorReportLines(); }
  std::string log_host;
};

const std::vector<std::string> kLogHeader = {
    "",
    "                     -----------------------",
    "                     Kelvorn Logfile v6.95 ",
    "                     -----------------------",
};

TEST_F(OpeningLinesTest, OpeningLinesCreateTheLogWithItsHeader) {
  State.UserNumber = "5";
  State.UploaderHandle = "JOHN";
  State.UploaderSl = 10;
  State.UploaderDsl = 20;
  WriteOpeningLines();
  std::vector<std::string> expected = kLogHeader;
  expected.push_back("\x03" "5" + std::string(77, '-'));
  expected.push_back("\x03" "3  Upload Date and Time : \x03" "2March 05, 1992\x03" "3 at \x03"
                     "209:05:07");
  expected.push_back("\x03" "2  User #\x03" "15\x03" "2 -\x03" "3JOHN SL=\x03" "210\x03"
                     "3 DSL=\x03" "220");
  expected.push_back("\x03" "2  Filename: C:\\BBS\\DL\\FOO.ZIP");
  EXPECT_EQ(ReadCrLfLines(log_host), expected);
  EXPECT_EQ(State.RunExitCode, 0);
}

TEST_F(OpeningLinesTest, OpeningLinesWithoutColourCodes) {
  bbs.Write("BBS/GFILES/SYSOP.LOG", "kept\r\n");
  State.UseColorCodes = 'N';
  ApplyColorCodeSwitch();
  State.UserNumber = "5";
  State.UploaderHandle = "JOHN";
  State.UploaderSl = 10;
  State.UploaderDsl = 20;
  WriteOpeningLines();
  EXPECT_EQ(ReadCrLfLines(log_host),
            (std::vector<std::string>{"kept", std::string(77, '-'),
                                      "  Upload Date and Time : March 05, 1992 at 09:05:07",
                                      "  User #5 -JOHN SL=10 DSL=20",
                                      "  Filename: C:\\BBS\\DL\\FOO.ZIP"}));
}

TEST_F(OpeningLinesTest, ALogThatCannotBeMadeIsReportedOnce) {
  State.LogFileName = "C:\\NODIR\\SYSOP.LOG";
  State.RunExitCode = 0;
  WriteOpeningLines();
  std::vector<std::string> report = ReportLines();
  ASSERT_EQ(report.size(), 11u);
  EXPECT_EQ(report[10], "[Error=3]  [LogFile] Creating C:\\NODIR\\SYSOP.LOG");
  EXPECT_EQ(bbs.ShortMessages().size(), 2u);
}

TEST_F(OpeningLinesTest, AHiddenLogIsNotMadeAnew) {
  bbs.Write("BBS/GFILES/SYSOP.LOG", "history\r\n");
  if (platform::SetFileAttr(State.LogFileName, platform::kAttrHidden) != platform::kOk) {
    GTEST_SKIP() << "no user attributes on this file system";
  }
  WriteOpeningLines();
  std::vector<std::string> lines = ReadCrLfLines(log_host);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "history");
}

}  // namespace
}  // namespace run
