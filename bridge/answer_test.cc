#include "bridge/answer.h"

#include <string>

#include "gtest/gtest.h"

namespace bridge {
namespace {

TEST(AnswerText, IsABatchFileThatEndsWithTheStatusAsErrorlevel) {
  Answer a;
  a.outcome = Outcome::kDone;
  a.status = 0;
  a.message = "kvorn695 ended with status 0";
  a.upload = "C:\\BBS\\DL\\FOO.ARJ";
  a.return_drive = "D:";
  a.request_id = "0012A1B2C3D4";
  EXPECT_EQ(AnswerText(a, "C:\\KELVORN\\SPOOL\\KVEXIT.COM"),
            "@ECHO OFF\r\n"
            "IF \"%1\"==\"ID\" GOTO ID\r\n"
            "REM KELVBRIDGE ANSWER\r\n"
            "REM RESULT=DONE\r\n"
            "REM STATUS=0\r\n"
            "REM UPLOAD=C:\\BBS\\DL\\FOO.ARJ\r\n"
            "REM kvorn695 ended with status 0\r\n"
            "SET KVRESULT=DONE\r\n"
            "D:\r\n"
            "C:\\KELVORN\\SPOOL\\KVEXIT.COM 0\r\n"
            ":ID\r\n"
            "SET KVANSWER=0012A1B2C3D4\r\n");
}

TEST(AnswerText, ShowsTroubleOnTheNodesScreen) {
  Answer a;  // an error by default: 255
  a.message = "the request cannot be used: the request ends before its END line";
  EXPECT_EQ(AnswerText(a, "C:\\S\\KVEXIT.COM"),
            "@ECHO OFF\r\n"
            "IF \"%1\"==\"ID\" GOTO ID\r\n"
            "REM KELVBRIDGE ANSWER\r\n"
            "REM RESULT=ERROR\r\n"
            "REM STATUS=255\r\n"
            "REM the request cannot be used: the request ends before its END line\r\n"
            "ECHO KVBRIDGE: the request cannot be used: the request ends before its END line\r\n"
            "SET KVRESULT=ERROR\r\n"
            "C:\\S\\KVEXIT.COM 255\r\n"
            ":ID\r\n"
            "SET KVANSWER=\r\n");
}

TEST(AnswerText, RestartKeepsItsStatus) {
  Answer a;
  a.outcome = Outcome::kRestart;
  a.status = 24;
  a.message = "a virus";
  const std::string text = AnswerText(a, "C:\\KVEXIT.COM");
  EXPECT_NE(text.find("REM RESULT=RESTART\r\nREM STATUS=24\r\n"), std::string::npos);
  EXPECT_NE(text.find("SET KVRESULT=RESTART\r\nC:\\KVEXIT.COM 24\r\n"), std::string::npos);
  EXPECT_EQ(text.find("ECHO KVBRIDGE"), std::string::npos);
}

// A text from a request or a program never becomes a redirection, a pipe,
// a variable or a second line of the batch file.
TEST(AnswerText, DefusesWhatDosWouldActOn) {
  Answer a;
  a.message = "a>b <c |d %PATH% \r\nDEL *.*\x1a\xb0";
  a.upload = "C:\\DL\\>X.BAT";
  a.return_drive = "C:";
  a.request_id = "1%PATH%>X";
  const std::string answer = AnswerText(a, "C:\\KVEXIT.COM");
  // Past the answer's own first test of its parameter.
  const std::string text = answer.substr(answer.find("REM KELVBRIDGE ANSWER"));
  EXPECT_NE(text.find("REM a?b ?c ?d ?PATH? ??DEL *.*??\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ECHO KVBRIDGE: a?b ?c ?d ?PATH? ??DEL *.*??\r\n"), std::string::npos);
  EXPECT_NE(text.find("REM UPLOAD=C:\\DL\\?X.BAT\r\n"), std::string::npos);
  EXPECT_NE(text.find("SET KVANSWER=1?PATH??X\r\n"), std::string::npos);
  EXPECT_EQ(text.find_first_of("<>|%\x1a"), std::string::npos);
}

TEST(DriveOf, TakesTheDriveOfWhatCdPrints) {
  EXPECT_EQ(DriveOf("C:\\BBS"), "C:");
  EXPECT_EQ(DriveOf("d:\\"), "D:");
  EXPECT_EQ(DriveOf("\\\\SERVER\\SHARE"), "");
  EXPECT_EQ(DriveOf("1:\\"), "");
  EXPECT_EQ(DriveOf(""), "");
}

}  // namespace
}  // namespace bridge
