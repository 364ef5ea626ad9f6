// kvorn695 from its command line to the end of start-up: the failures that
// end a run before the main sequence, and the log a run opens.
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/test_temp_dir.h"
#include "tests/bbs_fixture.h"
#include "tests/kvorn_child.h"
#include "tests/standin_runs.h"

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

  // The upload stays where it is when a run ends early (KELVORN_UNSCANNED=keep,
  // unless env says otherwise): these tests look at what the start-up alone does.
  ChildResult Run(const std::vector<std::string>& args, const EnvList& env = {}) {
    EnvList all = {{"KELVORN_UNSCANNED", "keep"}};
    all.insert(all.end(), env.begin(), env.end());
    ChildResult r = RunChild(KVORN695_PATH, args, bbs.root(), bbs.StartDirHost(), all);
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

// A run that ends before it has checked its upload never leaves it on offer:
// held in BadCrcDir as the hold holds an unchecked upload, and standard error
// says why; with KELVORN_UNSCANNED=keep it stays, and standard error still
// says so.
TEST_F(Kvorn695Test, AStartUpThatEndsEarlyHoldsTheUploadAndSaysWhy) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    EnvList env;
    std::string cause;
  } cases[] = {
      {"no UART at the port", Args("2", "2"), {{"KELVORN_COM2", ""}},
       "no UART answers at COM2 (KELVORN_COM2 is not set)"},
      {"the port is no number", Args("2", "COM1"), {}, "the port COM1 is not a number"},
      {"five values", {"0", "0", "2", "C:\\BBS\\DL\\", "README.TXT"}, {},
       "the command line has 5 values, not 6"},
      {"seven values", {"0", "0", "2", "C:\\BBS\\DL\\", "readme.txt", "DIR1", "MORE"}, {},
       "the command line has 7 values, not 6"},
      {"STATUS.DAT missing", Args(), {}, "[C:\\BBS\\STATUS.DAT] File Not Found..."},
      {"the DIR file missing", Args(), {},
       "its DIR file C:\\BBS\\DL\\DIR1 cannot be opened (DOS error 2)"},
  };
  for (const Case& c : cases) {
    for (const char* unscanned : {"", "keep"}) {
      SCOPED_TRACE(std::string(c.what) + " KELVORN_UNSCANNED=" + unscanned);
      TagBbs fresh;
      fresh.Write("BBS/DL/README.TXT", "an upload\r\n");
      if (std::string(c.what) == "STATUS.DAT missing") fresh.Remove("BBS/STATUS.DAT");
      EnvList env = c.env;
      env.emplace_back("KELVORN_UNSCANNED", unscanned);
      ChildResult r = RunChild(KVORN695_PATH, c.args, fresh.root(), fresh.StartDirHost(), env);
      ASSERT_TRUE(r.exited);
      EXPECT_TRUE(Contains(r.output, "kvorn695: C:\\BBS\\DL\\README.TXT is not checked: " + c.cause))
          << r.output;
      const bool kept = std::string(unscanned) == "keep";
      EXPECT_EQ(HostFileExists(fresh.Host("BBS/DL/README.TXT")), kept) << r.output;
      EXPECT_EQ(HostFileExists(fresh.Host("BAD-CRC/README.TXT")), !kept) << r.output;
      if (!kept) {
        EXPECT_EQ(ReadHostFile(fresh.Host("BAD-CRC/README.TXT")), "an upload\r\n");
        EXPECT_TRUE(AnyHas(fresh.ErrorReportLines(), "[Not Scanned] C:\\BBS\\DL\\README.TXT: " + c.cause))
            << ReadHostFile(fresh.Host("KELVORN/KELVORN.ERR"));
      }
    }
  }
}

TEST_F(Kvorn695Test, AFailedStartUpLeavesWhatIsNoUploadOfAnAreaAlone) {
  struct Case {
    const char* what;
    std::string dir;   // below C:\, holding the file
    std::string path;  // parameter 4
  } cases[] = {
      {"the start directory", "KELVORN", "C:\\KELVORN\\"},
      {"GFILES", "BBS/GFILES", "C:\\BBS\\GFILES\\"},
      {"VirusDir", "VIRUS", "c:\\virus\\"},
      {"BadCrcDir", "BAD-CRC", "C:\\BAD-CRC\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TagBbs fresh;
    fresh.Write(c.dir + "/FILE.ZIP", "not an upload");
    ChildResult r = RunChild(KVORN695_PATH, {"0", "2", "2", c.path, "FILE.ZIP", "DIR1"},
                             fresh.root(), fresh.StartDirHost(), {{"KELVORN_COM2", ""}});
    ASSERT_TRUE(r.exited);
    EXPECT_TRUE(HostFileExists(fresh.Host(c.dir + "/FILE.ZIP")));
    EXPECT_FALSE(Contains(r.output, "is not checked")) << r.output;
  }
}

TEST_F(Kvorn695Test, WithoutTheSettingsTheUploadStaysAndStandardErrorSaysSo) {
  bbs.Remove("KELVORN/KVORN695.DAT");
  ChildResult r = RunChild(KVORN695_PATH, Args("2", "2"), bbs.root(), bbs.StartDirHost());
  ASSERT_TRUE(r.exited);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.output, "kvorn695: C:\\BBS\\DL\\README.TXT is not checked: there is no "
                                 "KVORN695.DAT in C:\\KELVORN; without the settings it is left "
                                 "where it is"))
      << r.output;
  EXPECT_TRUE(HostFileExists(bbs.Host("BBS/DL/README.TXT")));
}

TEST_F(Kvorn695Test, AWrongCommandLinePutsTheUsageOnStandardError) {
  // None at all is a person at a shell: the usage, and nothing written.
  platform::TempDir empty;
  ChildResult none = RunChild(KVORN695_PATH, {}, empty.path(), empty.path(), {{"KELVORN_DRIVES", ""}});
  ASSERT_TRUE(none.exited);
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.output.rfind("Usage: kvorn695 SPEED PORT USER UPLOAD-DIR FILE DIR-FILE\n", 0), 0u)
      << none.output;
  EXPECT_TRUE(std::filesystem::is_empty(empty.path()));
  // Any other count is the BBS's command line: the usage besides its report.
  ChildResult three = Run({"0", "0", "2"});
  EXPECT_TRUE(Contains(three.output, "Usage: kvorn695 SPEED PORT USER UPLOAD-DIR FILE DIR-FILE\n"))
      << three.output;
  ExpectOneReport("[Error=256] [PROGRAM] InValid Command Line, Please Read The DOCS! ");
}

}  // namespace
}  // namespace kelvorn_test
