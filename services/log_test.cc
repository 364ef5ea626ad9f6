/*
 * Runs the log, the error reports and the short messages against a scratch BBS directory and
 * compares what they leave on disk. The fixture's bbs turns paths into host files, seeds them with
 * Write and reads them back, while State carries the settings and the RunExitCode under test.
 * LogLine does not make a missing log, so a test that wants a line written creates SYSOP.LOG
 * first, and one that leaves this out takes the failing path.
 */
#include "services/log.h"
#include "platform/drives.h"

#include "platform/dir_search.h"
#include "platform/dos_error.h"
#include "platform/fault_hook.h"
#include "tests/run_test_fixture.h"
#include "services/sysop_notices.h"

namespace services {
namespace {

using kelvorn_test::ReadCrLfLines;
using kelvorn_test::ReadHostFile;

using kelvorn_test::kReportHeader;

class LogTest : public RunTest {
 protected:
  void SetUp() override {
    // The base class sets up first, since bbs belongs to it and is asked for a path on the next
    // line.
    RunTest::SetUp();
    log_host = bbs.Host("BBS/GFILES/SYSOP.LOG");
  }
  std::vector<std::string> ReportLines() { return bbs.ErrorReportLines(); }
  std::string log_host;
};

TEST_F(LogTest, LogLineAppendsALineAndClearsRunExitCode) {
  bbs.Write("BBS/GFILES/SYSOP.LOG", "old\r\n");
  // Starts from a value other than 0, so the 0 at the end can only come from LogLine.
  State.RunExitCode = 5;
  // The literal is split because a hex escape takes all hex digits that follow: "\x032" would be
  // read as one character.
  LogLine("\x03" "2  first");
  LogLine(std::string(300, 'x'));
  EXPECT_EQ(ReadHostFile(log_host), "old\r\n\x03" "2  first\r\n" + std::string(255, 'x') + "\r\n");
  EXPECT_EQ(State.RunExitCode, 0);
}

TEST_F(LogTest, ALogThatCannotBeOpenedLosesTheLineSilently) {
  State.RunExitCode = 7;
  LogLine("lost");
  EXPECT_FALSE(kelvorn_test::HostFileExists(log_host));
  EXPECT_EQ(State.RunExitCode, 7);
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
  EXPECT_TRUE(bbs.ShortMessages().empty());
}

TEST_F(LogTest, AFailedLogWriteIsReportedAndTheNextGoodOneClearsIt) {
  // Maps V:\FULL to /dev/full, which Linux lets a program open but where each write fails for lack
  // of space. The failure is thus in the write and not in the opening.
  platform::InitDrives("C=" + bbs.root() + ";V=/dev");
  State.LogFileName = "V:\\FULL";  // every write: disk full
  LogLine("line");
  EXPECT_EQ(State.RunExitCode, platform::kWriteError);
  std::vector<kelvorn_test::ShortMessage> messages = bbs.ShortMessages();
  // Two messages come from the log itself and two from the error report it files; in each pair a
  // line with the date goes before the text.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].text,
            "\x03" "2On March 05, 1992 at 09:05:07 the following Kelvorn Error Occured:");
  EXPECT_EQ(messages[1].text, "Error With V:\\FULL = 101");
  EXPECT_EQ(messages[2].text, "On March 05, 1992 at 09:05:07 the following Kelvorn error occured:");
  EXPECT_EQ(messages[3].text, "[Error=101]  [Closing V:\\FULL] ");
  for (const auto& m : messages) EXPECT_EQ(m.user, 1);
  std::vector<std::string> report = ReportLines();
  // A new report file: the header, the line with the date and the error, which is the last line at
  // index 10.
  ASSERT_EQ(report.size(), 11u);
  EXPECT_EQ(report[10], "[Error=101]  [Closing V:\\FULL] ");

  // Points the same run at a log that works, to show that the earlier failure does not stick.
  bbs.Write("BBS/GFILES/SYSOP.LOG", "");
  State.LogFileName = "C:\\BBS\\GFILES\\SYSOP.LOG";
  LogLine("next");
  EXPECT_EQ(State.RunExitCode, 0);
}

TEST_F(LogTest, LogToUserMsgCopiesEveryLineIntoANewFile) {
  bbs.Write("BBS/GFILES/SYSOP.LOG", "");
  State.LogToUserMsg = true;
  LogLine("one");
  LogLine("two");
  // USER1.MSG was not there before: the first line makes it and the second is appended.
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/GFILES/USER1.MSG")), "one\r\ntwo\r\n");
  EXPECT_EQ(ReadHostFile(log_host), "one\r\ntwo\r\n");
}

TEST_F(LogTest, TheCopyIsMadeEvenWhenTheLogCannotBeOpened) {
  State.LogToUserMsg = true;
  LogLine("only the copy");
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/GFILES/USER1.MSG")), "only the copy\r\n");
}

TEST_F(LogTest, AUserMessageFileThatCannotBeMadeLosesTheCopySilently) {
  State.LogToUserMsg = true;
  // The directory NODIR does not exist, so the file can be neither opened nor made.
  State.LogUserMsgFile = "NODIR\\USER1.MSG";
  State.RunExitCode = 3;
  MirrorToUserMsg("lost");
  EXPECT_EQ(State.RunExitCode, 3);
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
}

TEST_F(LogTest, PiecesBetweenOpenAndCloseMakeOneLineThatIsNotCopied) {
  bbs.Write("BBS/GFILES/SYSOP.LOG", "");
  State.LogToUserMsg = true;
  // With mirroring on and a code of 9 set, the checks below would notice if the pieces took the
  // path of LogLine.
  State.RunExitCode = 9;
  OpenLogForAppend();
  LogWrite("  PIC.GIF");
  // Only this call ends the line; LogWrite adds nothing, so both pieces land on one.
  LogWriteLn(" Compressed");
  CloseLog();
  EXPECT_EQ(ReadHostFile(log_host), "  PIC.GIF Compressed\r\n");
  EXPECT_EQ(State.RunExitCode, 9);
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("BBS/GFILES/USER1.MSG")));
}

TEST_F(LogTest, OpenLogForAppendReportsAMissingLogWithCode2) {
  OpenLogForAppend();
  // Must do no harm after the failed opening: the text vanishes and no log is made.
  LogWrite("dropped");
  CloseLog();
  std::vector<std::string> report = ReportLines();
  ASSERT_EQ(report.size(), 11u);
  EXPECT_EQ(report[10], "[Error=2]  [LogFile] Opening C:\\BBS\\GFILES\\SYSOP.LOG");
  EXPECT_FALSE(kelvorn_test::HostFileExists(log_host));
}

TEST_F(LogTest, ErrorReportsGetTheHeaderOnceAndTwoShortMessagesEach) {
  WriteErrorReport(256, "[PROGRAM] InValid Command Line, Please Read The DOCS! ");
  // A negative code is printed with its sign, and the second report adds only its own two lines
  // below the first.
  WriteErrorReport(-3, "second");
  std::vector<std::string> expected = kReportHeader;
  expected.push_back("On March 05, 1992 at 09:05:07 the following error occured:");
  expected.push_back("[Error=256] [PROGRAM] InValid Command Line, Please Read The DOCS! ");
  expected.push_back("On March 05, 1992 at 09:05:07 the following error occured:");
  expected.push_back("[Error=-3] second");
  EXPECT_EQ(ReportLines(), expected);
  std::vector<kelvorn_test::ShortMessage> messages = bbs.ShortMessages();
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[1].text, "[Error=256] [PROGRAM] InValid Command Line, Please Read The DOCS! ");
  EXPECT_EQ(messages[3].text, "[Error=-3] second");
}

TEST_F(LogTest, AReportFileWhoseHeaderCannotBeWrittenIsNotLeftBehind) {
  // A new KELVORN.ERR on a full disk: left empty, every later report would
  // go into it without the header.
  ASSERT_EQ(platform::SetFaultRulesForTest("write:*/KELVORN.ERR:1+:ENOSPC"), 0);
  WriteErrorReport(5, "first");
  // The rule is lifted before the second report, which must then find no file and write the header
  // itself.
  ASSERT_EQ(platform::SetFaultRulesForTest(""), 0);
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
  // The short messages still tell the SysOp.
  EXPECT_EQ(bbs.ShortMessages().size(), 2u);
  WriteErrorReport(6, "second");
  std::vector<std::string> expected = kReportHeader;
  expected.push_back("On March 05, 1992 at 09:05:07 the following error occured:");
  expected.push_back("[Error=6] second");
  EXPECT_EQ(ReportLines(), expected);
}

TEST_F(LogTest, AnErrorReportOfCode0WritesNothing) {
  WriteErrorReport(0, "nothing");
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
  EXPECT_TRUE(bbs.ShortMessages().empty());
}

TEST_F(LogTest, ShortMessagesAreWholeRecordsCutTo160) {
  const std::string text(200, 'M');
  ASSERT_EQ(WriteShortMessage(ShortMessagePath(), 1, text), platform::kOk);
  ASSERT_EQ(WriteShortMessage(ShortMessagePath(), 0x1234, "hi"), platform::kOk);
  std::string bytes = ReadHostFile(bbs.Host("BBS/GFILES/SHORTMSG.DAT"));
  // A record is 163 bytes: a length byte, 160 bytes of text and a two-byte user number. The second
  // record therefore starts at 163, its text at 164 and its user number at 163 + 161 = 324.
  ASSERT_EQ(bytes.size(), 2 * kShortMessageSize);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 160);
  EXPECT_EQ(bytes.substr(1, 160), std::string(160, 'M'));
  // The length is given because the second byte is a NUL, at which the string would otherwise end.
  EXPECT_EQ(bytes.substr(161, 2), std::string("\x01\x00", 2));
  EXPECT_EQ(bytes.substr(163, 3), "\x02hi");
  // The text "hi" leaves 160 - 2 = 158 bytes, which must be zeros and not leftovers of the longer
  // message.
  EXPECT_EQ(bytes.substr(166, 158), std::string(158, '\0'));
  // The low byte comes first: 0x1234 is stored as 34 12.
  EXPECT_EQ(bytes.substr(324, 2), "\x34\x12");
}

TEST_F(LogTest, AMissingShortMessageFileIsNeverMade) {
  bbs.Remove("BBS/GFILES/SHORTMSG.DAT");
  EXPECT_EQ(WriteShortMessage(ShortMessagePath(), 1, "x"), platform::kFileNotFound);
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("BBS/GFILES/SHORTMSG.DAT")));
}

TEST_F(LogTest, ShortMessagesAreAppendedAfterTheOnesThere) {
  bbs.Write("BBS/GFILES/SHORTMSG.DAT",
            kelvorn_test::ShortMessageFileBytes({{5, "for user 5"}, {1, "for the SysOp"}}));
  WriteErrorReport(2, "report");
  std::vector<kelvorn_test::ShortMessage> messages = bbs.ShortMessages();
  // Two messages that were there and two of the report; the older ones keep their places and
  // users.
  ASSERT_EQ(messages.size(), 4u);
  EXPECT_EQ(messages[0].text, "for user 5");
  EXPECT_EQ(messages[0].user, 5);
  EXPECT_EQ(messages[1].text, "for the SysOp");
  EXPECT_EQ(messages[3].text, "[Error=2] report");
}

TEST_F(LogTest, ShortMessagesGoAfterTheLastWholeRecord) {
  // A torn record at the end is written over, not built upon.
  bbs.Write("BBS/GFILES/SHORTMSG.DAT", std::string(163, 'A') + "torn");
  ASSERT_EQ(WriteShortMessage(ShortMessagePath(), 1, "x"), platform::kOk);
  std::vector<kelvorn_test::ShortMessage> messages = bbs.ShortMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, "x");
  EXPECT_EQ(messages[1].user, 1);
}

}  // namespace
}  // namespace services
