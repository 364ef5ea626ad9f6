// kvorn695 from its command line to the end of start-up: the failures that
// end a run before the main sequence, and the log a run opens.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/bbs_fixture.h"
#include "tests/kvorn_child.h"

namespace kelvorn_test {
namespace {

const std::string kReportDate = "On March 05, 1992 at 09:05:07 the following error occured:";

const std::vector<std::string> kLogHeader = {
    "",
    "                     -----------------------",
    "                     Kelvorn Logfile v6.95 ",
    "                     -----------------------",
};

// The characters of the last 80 x 25 frame written to a screen dump file.
std::string LastScreenText(const std::string& dump) {
  std::string frames = ReadHostFile(dump);
  if (frames.size() < 4000) return "";
  std::string text;
  for (std::size_t i = frames.size() - 4000; i < frames.size(); i += 2) text += frames[i];
  return text;
}

// A BBS with the upload README.TXT in C:\\BBS\\DL\\ and no DIR file there, so
// that a run that gets past start-up ends at the DIR file step through the
// finish: these tests are about the start-up and the log it opens.
class Kvorn695Test : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bbs.root().empty());
    bbs.Write("BBS/DL/README.TXT", "an upload\r\n");
  }

  ChildResult Run(const std::vector<std::string>& args, const EnvList& env = {}) {
    ChildResult r = RunChild(KVORN695_PATH, args, bbs.root(), bbs.StartDirHost(), env);
    EXPECT_TRUE(r.exited) << r.output;
    return r;
  }

  // The command line of an upload of README.TXT by user 2 on the local console.
  static std::vector<std::string> Args(std::string user = "2", std::string port = "0") {
    return {"0", port, user, "C:\\BBS\\DL\\", "README.TXT", "DIR1"};
  }

  // KELVORN.ERR holds its header and exactly the one report.
  void ExpectOneReport(const std::string& report) {
    std::vector<std::string> expected = kReportHeader;
    expected.push_back(kReportDate);
    expected.push_back(report);
    EXPECT_EQ(bbs.ErrorReportLines(), expected);
  }

  // Two short messages for the SysOp about the one report.
  void ExpectShortMessagesOf(const std::string& report,
                             const std::string& messages = "BBS/GFILES/SHORTMSG.DAT") {
    std::vector<ShortMessage> m = ReadShortMessages(bbs.Host(messages));
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].text, "On March 05, 1992 at 09:05:07 the following Kelvorn error occured:");
    EXPECT_EQ(m[1].text, report);
    for (const ShortMessage& s : m) {
      EXPECT_EQ(s.user, 1);
      EXPECT_EQ(s.raw.size(), 163u);
    }
  }

  TagBbs bbs;
};

TEST_F(Kvorn695Test, WrongNumberOfParametersIsReportedWithCode256) {
  for (std::size_t count : {5u, 7u}) {
    SCOPED_TRACE(count);
    TagBbs fresh;
    std::vector<std::string> args = Args();
    args.resize(count, "EXTRA");
    ChildResult r = RunChild(KVORN695_PATH, args, fresh.root(), fresh.StartDirHost());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);  // 256 leaves 0 in the exit status
    std::vector<std::string> expected = kReportHeader;
    expected.push_back(kReportDate);
    expected.push_back("[Error=256] [PROGRAM] InValid Command Line, Please Read The DOCS! ");
    EXPECT_EQ(fresh.ErrorReportLines(), expected);
    EXPECT_EQ(fresh.ShortMessages().size(), 2u);
    EXPECT_FALSE(HostFileExists(fresh.Host("BBS/GFILES/SYSOP.LOG")));
  }
}

TEST_F(Kvorn695Test, AMissingConfigurationEndsTheRunWithItsSearchError) {
  bbs.Remove("KELVORN/KVORN695.DAT");
  for (std::size_t count : {6u, 5u}) {  // a wrong command line is not looked at
    SCOPED_TRACE(count);
    bbs.Remove("KELVORN/KELVORN.ERR");
    bbs.Write("BBS/GFILES/SHORTMSG.DAT", "");
    std::vector<std::string> args = Args();
    args.resize(count);
    ChildResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    ExpectOneReport("[Error=2]  [KVORN695.DAT] File Not Found...");
    // Before the configuration is loaded, GFILES is C:\BBS\GFILES.
    ExpectShortMessagesOf("[Error=2]  [KVORN695.DAT] File Not Found...");
  }
}

TEST_F(Kvorn695Test, AConfigurationShorterThanARecordEndsTheRunLikeAnOpenFailure) {
  bbs.Write("KELVORN/KVORN695.DAT", std::string(1000, '\0'));
  ChildResult r = Run(Args());
  EXPECT_EQ(r.status, 100);
  ExpectOneReport("[Error=100]  [KVORN695.DAT] Error Opening File...");
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/GFILES/SYSOP.LOG")));
}

TEST_F(Kvorn695Test, APortTextThatIsNoNumberEndsTheRunQuietly) {
  const std::string dump = bbs.Host("screen.dump");
  ChildResult r = Run(Args("2", "COM1"), {{"KELVORN_SCREEN_DUMP", dump}});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(LastScreenText(dump).find("Error Converting COM1 to integer format..."),
            std::string::npos);
  EXPECT_FALSE(HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/GFILES/SYSOP.LOG")));
  EXPECT_TRUE(bbs.ShortMessages().empty());
}

TEST_F(Kvorn695Test, TagFileFailuresEndTheRunWithTheirErrors) {
  struct Case {
    const char* name;
    void (*spoil)(TagBbs&);
    int status;
    std::string report;
  } cases[] = {
      {"STATUS.DAT missing", [](TagBbs& b) { b.Remove("BBS/STATUS.DAT"); }, 2,
       "[Error=2]  [C:\\BBS\\STATUS.DAT] File Not Found..."},
      {"STATUS.DAT without a record", [](TagBbs& b) { b.Write("BBS/STATUS.DAT", "short"); }, 100,
       "[Error=100]  [C:\\BBS\\STATUS.DAT] Error Reading File..."},
      {"USER.LST missing",
       [](TagBbs& b) { b.Remove("BBS/GFILES/USER.LST"); }, 2,
       "[Error=2]  [USERLST] Error Opening File..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TagBbs fresh;
    c.spoil(fresh);
    ChildResult r = RunChild(KVORN695_PATH, Args(), fresh.root(), fresh.StartDirHost());
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.status, c.status);
    std::vector<std::string> expected = kReportHeader;
    expected.push_back(kReportDate);
    expected.push_back(c.report);
    EXPECT_EQ(fresh.ErrorReportLines(), expected);
    EXPECT_EQ(fresh.ShortMessages().size(), 2u);
    EXPECT_FALSE(HostFileExists(fresh.Host("BBS/GFILES/SYSOP.LOG")));
  }
}

// The lines a run with a fresh log starts it with, for user 2 (JOHN, SL 10,
// DSL 20) uploading README.TXT, with colour codes c(n).
std::vector<std::string> OpeningLines(std::string (*c)(int), const std::string& user_line) {
  std::vector<std::string> lines = kLogHeader;
  lines.push_back(c(5) + std::string(77, '-'));
  lines.push_back(c(3) + "  Upload Date and Time : " + c(2) + "March 05, 1992" + c(3) + " at " +
                  c(2) + "09:05:07");
  lines.push_back(user_line);
  lines.push_back(c(2) + "  Filename: C:\\BBS\\DL\\README.TXT");
  return lines;
}

std::vector<std::string> FirstLines(const std::vector<std::string>& lines, std::size_t n) {
  return std::vector<std::string>(lines.begin(), lines.begin() + std::min(n, lines.size()));
}

TEST_F(Kvorn695Test, ARunMakesTheLogAndWritesItsOpeningLines) {
  ChildResult r = Run(Args());
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_EQ(FirstLines(log, 8),
            OpeningLines(C, C(2) + "  User #" + C(1) + "2" + C(2) + " -" + C(3) + "JOHN SL=" +
                                C(2) + "10" + C(3) + " DSL=" + C(2) + "20"));
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), C(5) + std::string(77, '-') + C(1));
  EXPECT_FALSE(HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
}

TEST_F(Kvorn695Test, WithoutColourCodesTheLogHoldsNone) {
  common::Config config = DefaultConfig();
  config.UseColorCodes = 'N';
  bbs.WriteConfig(config);
  ChildResult r = Run(Args());
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_EQ(FirstLines(log, 8),
            OpeningLines([](int) { return std::string(); }, "  User #2 -JOHN SL=10 DSL=20"));
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/GFILES/SYSOP.LOG")).find('\x03'), std::string::npos);
}

TEST_F(Kvorn695Test, AnUnknownUserIsLoggedAsSuch) {
  for (const char* user : {"99", "-1", "ABC"}) {
    SCOPED_TRACE(user);
    bbs.Remove("BBS/GFILES/SYSOP.LOG");
    ChildResult r = Run(Args(user));
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> log = bbs.LogLines();
    ASSERT_GE(log.size(), 7u);
    EXPECT_EQ(log[6], C(2) + "  User #" + C(1) + user + C(2) + " -" + C(3) + "UnKnown User SL=" +
                          C(2) + "0" + C(3) + " DSL=" + C(2) + "0");
  }
}

TEST_F(Kvorn695Test, AnExistingLogIsAppendedTo) {
  bbs.Write("BBS/GFILES/SYSOP.LOG", "earlier run\r\n");
  ChildResult r = Run(Args());
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> log = bbs.LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "earlier run");
  EXPECT_EQ(log[1], C(5) + std::string(77, '-'));
}

TEST_F(Kvorn695Test, LogToUserMsgCopiesEveryLogLine) {
  common::Config config = DefaultConfig();
  config.LogToUserMsg = true;
  bbs.WriteConfig(config);
  ChildResult r = Run(Args());
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> log = bbs.LogLines();
  ASSERT_GT(log.size(), kLogHeader.size());
  std::vector<std::string> logged(log.begin() + kLogHeader.size(), log.end());
  EXPECT_EQ(ReadCrLfLines(bbs.Host("BBS/GFILES/USER1.MSG")), logged);
}

TEST_F(Kvorn695Test, ALogThatCannotBeMadeIsReportedOnceAndTheRunGoesOn) {
  common::Config config = DefaultConfig();
  config.LogFileName = "C:\\NODIR\\SYSOP.LOG";
  config.LogToUserMsg = true;  // the copy shows how far the run went
  bbs.WriteConfig(config);
  ChildResult r = Run(Args());
  EXPECT_EQ(r.status, 0);
  ExpectOneReport("[Error=3]  [LogFile] Creating C:\\NODIR\\SYSOP.LOG");
  ExpectShortMessagesOf("[Error=3]  [LogFile] Creating C:\\NODIR\\SYSOP.LOG");
  std::vector<std::string> copy = ReadCrLfLines(bbs.Host("BBS/GFILES/USER1.MSG"));
  ASSERT_GE(copy.size(), 5u);
  EXPECT_EQ(copy[3], C(2) + "  Filename: C:\\BBS\\DL\\README.TXT");
  EXPECT_EQ(copy.back(), C(5) + std::string(77, '-') + C(1));
}

TEST_F(Kvorn695Test, APortOutsideOneToFourRunsInLocalMode) {
  ChildResult r = Run(Args("2", "5"));
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
  EXPECT_GE(bbs.LogLines().size(), 8u);
}

}  // namespace
}  // namespace kelvorn_test
