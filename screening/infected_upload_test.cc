/*
 * Runs the bulletin, the level change and the caller text against a DOS directory tree set up by
 * the fixture, then compares the resulting files byte for byte along with the log and the current
 * directory. The first fixture fills State and writes a USER.LST whose record 2 is the uploader's;
 * single tests then vary the record, the user number or the place of the file. The second fixture
 * puts a simulated caller on a serial port, so that what is compared is what arrives at the far
 * end of the line, the ANSI probe included.
 */
#include "screening/infected_upload.h"

#include <memory>

#include "common/pstring.h"
#include "console/serial_port.h"
#include "console/status_screen.h"
#include "platform/serial_hw.h"
#include "services/tag_files.h"
#include "screening/screening_test_fixture.h"
#include "tests/caller_line.h"

namespace screening {
namespace {

using kelvorn_test::UserFields;
using services::State;

// Two spaces and 57 dashes make 59 columns, the same width as the row of equals signs around an
// entry.
const std::string kDashes = "  " + std::string(57, '-');
const std::string kEquals(59, '=');

class InfectedUploadTest : public ScreeningTest {
 protected:
  void SetUp() override {
    ScreeningTest::SetUp();
    State.UserFilePath = "C:\\BBS\\GFILES\\USER.LST";
    State.SecondDataPath = "C:\\BBS\\DATA\\";
    State.VirusBulletinFile = "C:\\KELVORN\\VIRIUSER.BUL";
    State.UseVirusBulletin = true;
    State.ChangeSecurity = true;
    // The routines act when the record's SL is below this value, so John's 30 is punished and a
    // record with 255 is exempt.
    State.ExemptSl = 255;
    State.VirusSl = 1;
    State.VirusDsl = 1;
    State.UploaderHandle = "JOHN";
    // Consulted by AddToVirusBulletin just when USER.LST cannot be opened; otherwise the SL comes
    // from the record itself.
    State.UploaderSl = 30;
    State.UploadDescription = "A nice game";
    // Starts away from StartDir, so a test can tell the two endings apart: back in C:\BBS\DL when
    // nothing was written, left in C:\KELVORN after an entry or a level change.
    ASSERT_EQ(platform::ChangeDir("C:\\BBS\\DL"), 0);
  }

  // USER.LST with users 0 to 2 and a fully described user 2 (or records as
  // given), returned as its bytes.
  std::string WriteUserFile(std::vector<services::UserRecord> records = {}) {
    // An empty list means the three default users and not an empty file, so a test case that gives
    // {} still has records 0 to 2 on disk.
    if (records.empty()) {
      records = {kelvorn_test::MakeUserRecord(UserFields{0, "NOBODY", 0, 0}),
                 kelvorn_test::MakeUserRecord(UserFields{1, "THE SYSOP", 255, 255}), John()};
    }
    // Records are joined with nothing between or before them, so record n starts at byte n * 585
    // and its place in the vector is its position in the file.
    std::string bytes;
    for (const services::UserRecord& r : records) bytes.append(r.bytes.begin(), r.bytes.end());
    bbs.Write("BBS/GFILES/USER.LST", bytes);
    return bytes;
  }
  // The number is a parameter so that a record can claim a number other than its position, which
  // is the mismatch ReadUploaderRecord has to refuse.
  static services::UserRecord John(int16_t number = 2, uint8_t sl = 30) {
    services::UserRecord r = kelvorn_test::MakeUserRecord(UserFields{number, "JOHN", sl, 20, "John Smith"});
    namespace f = services::user_field;
    common::WritePString(r.bytes, f::kStreet, "12 Main St");
    common::WritePString(r.bytes, f::kAddress2, "Springfield");
    common::WritePString(r.bytes, f::kAddress3, "USA 12345");
    common::WritePString(r.bytes, f::kSysOpComment, "uploads a lot");
    // 40000 is above 32767, so a signed 16-bit reading would print -25536 in the entry.
    common::WriteWord(r.bytes, f::kCalls, 40000);  // counters are unsigned
    r.bytes[f::kCallsToday] = 3;
    common::WriteWord(r.bytes, f::kUploads, 12);
    common::WriteWord(r.bytes, f::kDownloads, 34);
    common::WriteWord(r.bytes, f::kPublicPosts, 5);
    common::WriteWord(r.bytes, f::kPrivatePosts, 6);
    common::WriteWord(r.bytes, f::kFeedback, 7);
    return r;
  }
  std::string UserFile() const { return kelvorn_test::ReadHostFile(bbs.Host("BBS/GFILES/USER.LST")); }
  std::string Bulletin() const { return kelvorn_test::ReadHostFile(bbs.Host("KELVORN/VIRIUSER.BUL")); }
  bool BulletinExists() const { return kelvorn_test::HostFileExists(bbs.Host("KELVORN/VIRIUSER.BUL")); }
};

std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The 21 lines that John's record and the State set in SetUp should give. Index 5 is the
// description, which one test replaces; a line added above it would shift that index.
const std::vector<std::string> kJohnsEntry = {
    kEquals,
    "On March 05, 1992 FOO.ZIP",
    "was uploaded to Kelvorn Test BBS by the following user.",
    "",
    "File Description left by the user was:",
    "A nice game",
    "",
    "Handle: JOHN SL=30 DSL=20",
    "Real Name: John Smith",
    "Address : 12 Main St,Springfield USA 12345",
    "SysOp Comment: uploads a lot",
    "Phone Number: 555-123-4567",
    "Number of Calls: 40000",
    "Number of Calls Today: 3",
    "Number of Uploads: 12",
    "Number of Downloads: 34",
    "Total Public Posts: 5",
    "Total Private Posts: 6",
    "Total Feedback: 7",
    "",
    kEquals,
};

TEST_F(InfectedUploadTest, NewBulletinGetsItsHeaderAndOneEntry) {
  WriteUserFile();
  AddToVirusBulletin();
  std::vector<std::string> expected = {kDashes,
                                       "         Kelvorn v6.95 Bulletin of \"Virus Uploaders\"",
                                       kDashes};
  expected.insert(expected.end(), kJohnsEntry.begin(), kJohnsEntry.end());
  EXPECT_EQ(Bulletin(), CrLf(expected));
  EXPECT_EQ(Log(), std::vector<std::string>{C(2) + "  C:\\KELVORN\\VIRIUSER.BUL has been updated!"});
  // After a written entry AddToVirusBulletin returns without ChangeBack, so the run stays in
  // StartDir.
  EXPECT_EQ(platform::CurrentDir(0), "C:\\KELVORN");
}

TEST_F(InfectedUploadTest, ExistingBulletinIsAppendedTo) {
  WriteUserFile();
  bbs.Write("KELVORN/VIRIUSER.BUL", "earlier entries\r\n");
  // Five characters more than the entry keeps: the description is cut to 75 while the rest of the
  // entry stays the same.
  State.UploadDescription = std::string(80, 'd');
  AddToVirusBulletin();
  std::vector<std::string> entry = kJohnsEntry;
  entry[5] = std::string(75, 'd');
  // The old text stays in front and no header follows it, since the three header lines go only
  // into a bulletin the call itself created.
  EXPECT_EQ(Bulletin(), "earlier entries\r\n" + CrLf(entry));
}

TEST_F(InfectedUploadTest, NoEntryForAnExemptUploader) {
  WriteUserFile({kelvorn_test::MakeUserRecord(UserFields{0, "NOBODY"}),
                 kelvorn_test::MakeUserRecord(UserFields{1, "THE SYSOP"}), John(2, 255)});
  AddToVirusBulletin();
  // Tests the edge of the comparison: John's SL of 30 is not below 30, so the limit itself already
  // exempts. The earlier call covered 255 against 255.
  State.ExemptSl = 30;
  WriteUserFile();
  AddToVirusBulletin();
  EXPECT_FALSE(BulletinExists());
  EXPECT_TRUE(Log().empty());
}

TEST_F(InfectedUploadTest, NoEntryWithoutTheUploadersOwnRecord) {
  struct Case {
    const char* user_number;
    std::vector<services::UserRecord> records;
  } cases[] = {
      {"X2", {}},     // no number
      {"9", {}},      // beyond the end of the file
      {"-1", {}},
      // Record 2 belongs to another user: it is not the uploader's.
      {"2", {kelvorn_test::MakeUserRecord(UserFields{0}), kelvorn_test::MakeUserRecord(UserFields{1}),
             John(7)}},
  };
  // Each case makes ReadUploaderRecord fail at a different condition: the conversion, the read, or
  // the comparison of number fields. For "9" the record would start at byte 5265, while the file
  // of three records ends at 1755.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user_number);
    // Empties the log so that the comparison below sees the line of this case alone.
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    State.UserNumber = c.user_number;
    WriteUserFile(c.records);
    AddToVirusBulletin();
    EXPECT_FALSE(BulletinExists());
    EXPECT_EQ(Log(), std::vector<std::string>{C(7) + "  User #" + c.user_number +
                                              " not found in C:\\BBS\\GFILES\\USER.LST, no "
                                              "bulletin entry written"});
    // Nothing was written, so the directory remembered at the start is restored.
    EXPECT_EQ(platform::CurrentDir(0), "C:\\BBS\\DL");
  }
}

TEST_F(InfectedUploadTest, UserFileThatCannotBeOpenedIsReported) {
  bbs.Remove("BBS/GFILES/USER.LST");
  AddToVirusBulletin();
  // 2 is the DOS error for a file not found, passed on unchanged as the exit code.
  EXPECT_EQ(State.RunExitCode, 2);
  LowerUploaderSecurity();
  EXPECT_EQ(State.RunExitCode, 2);
  EXPECT_FALSE(BulletinExists());
  std::vector<std::string> report = bbs.ErrorReportLines();
  // Stops the test before the indexing below: report[12] needs at least 13 lines. The two entries
  // come from the two calls, one from each routine.
  ASSERT_GE(report.size(), 13u);
  EXPECT_EQ(report[10], "[Error=2]  [Error Resetting C:\\BBS\\GFILES\\USER.LST] ");
  EXPECT_EQ(report[12], "[Error=2]  [Error Resetting C:\\BBS\\GFILES\\USER.LST] ");
  EXPECT_EQ(platform::CurrentDir(0), "C:\\BBS\\DL");
}

TEST_F(InfectedUploadTest, UserFileInTheSecondDataDirectory) {
  std::string before = WriteUserFile();
  // The file is written to its usual place first just to get its bytes, then moved by hand, so the
  // configured path fails and SecondDataPath has to supply it.
  bbs.Remove("BBS/GFILES/USER.LST");
  bbs.Write("BBS/DATA/USER.LST", before);
  LowerUploaderSecurity();
  std::string after = kelvorn_test::ReadHostFile(bbs.Host("BBS/DATA/USER.LST"));
  ASSERT_EQ(after.size(), before.size());
  // Byte 497 of a record holds SL; for record 2 that is file offset 1667. It was 30 and is now
  // VirusSl.
  EXPECT_EQ(static_cast<uint8_t>(after[2 * 585 + 497]), 1);
}

TEST_F(InfectedUploadTest, LoweredLevelsChangeOnlySlAndDsl) {
  std::string before = WriteUserFile();
  // 0x105 is 261; masked with 0xFF it is stored as 5, while the log line below prints the unmasked
  // setting, 261.
  State.VirusSl = 0x105;  // stored as its low byte
  State.VirusDsl = 2;
  LowerUploaderSecurity();
  std::string after = UserFile();
  ASSERT_EQ(after.size(), before.size());
  const std::size_t record = 2 * services::kUserRecordSize;
  EXPECT_EQ(static_cast<uint8_t>(after[record + 497]), 5);
  EXPECT_EQ(static_cast<uint8_t>(after[record + 498]), 2);
  // Puts the two changed bytes back, so that comparing the whole file shows every other byte, in
  // this record and the others, to be as it was.
  after[record + 497] = before[record + 497];
  after[record + 498] = before[record + 498];
  EXPECT_EQ(after, before);
  EXPECT_EQ(Log(), std::vector<std::string>{C(3) + "  Users SL/DSL has been adjusted to 261/2"});
  EXPECT_EQ(platform::CurrentDir(0), "C:\\KELVORN");
}

TEST_F(InfectedUploadTest, NoOtherUsersRecordIsEverWritten) {
  struct Case {
    const char* name;
    std::vector<services::UserRecord> records;
    const char* user_number;
  } cases[] = {
      // A stray record that claims the uploader's number lies before the
      // uploader's own, exempt one: the exempt record stays as it is.
      {"stray before exempt",
       {John(2, 10), kelvorn_test::MakeUserRecord(UserFields{1, "THE SYSOP", 255, 255}),
        John(2, 255)},
       "2"},
      // Record 2 is another user's.
      {"another user at the position",
       {kelvorn_test::MakeUserRecord(UserFields{0}), kelvorn_test::MakeUserRecord(UserFields{1}),
        John(1, 10)},
       "2"},
      {"beyond the end", {}, "3"},
      {"no number", {}, "two"},
      {"exempt", {kelvorn_test::MakeUserRecord(UserFields{0}), kelvorn_test::MakeUserRecord(UserFields{1}),
                  John(2, 255)}, "2"},
  };
  // The whole file is compared in each case, so a write to a wrong position would show as well as
  // one to the uploader's record. User number 3 is the first one past the default records 0 to 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State.UserNumber = c.user_number;
    std::string before = WriteUserFile(c.records);
    LowerUploaderSecurity();
    EXPECT_EQ(UserFile(), before);
  }
}

// A caller on COM2, a socket pair through the serial layer, who answers the
// ANSI probe as told.
class SendCallerFileTest : public ScreeningTest {
 protected:
  void SetUp() override {
    ScreeningTest::SetUp();
    // The probe's one-second wait, scaled down but long enough for a caller
    // on a socket to answer.
    setenv("KELVORN_TIME_SCALE", "0.1", 1);
    platform::ResetSerialHardwareForTest();
    // The text behind the 1A mark must never reach the caller. NOVIRI, below, gets no .CLR form,
    // which lets a case show that an ANSI caller is not given the .MSG instead.
    bbs.Write("KELVORN/YESVIRI.CLR", "\x1b[31mInfected!\r\nBye\x1a" "not sent");
    bbs.Write("KELVORN/YESVIRI.MSG", "Infected (plain)\r\n");
    bbs.Write("KELVORN/NOVIRI.MSG", "Clean\r\n");
  }
  // The port is closed while its wiring still exists; the wiring is reset next, and the base
  // fixture goes last.
  void TearDown() override {
    console::ClosePort();
    platform::ResetSerialHardwareForTest();
    ScreeningTest::TearDown();
  }
  // Gives each case a fresh line: the old port is closed and unwired before its CallerLine is
  // replaced. The new line must be wired before OpenPort, and the caller starts reading before the
  // probe is sent so that its answer can arrive within the wait.
  kelvorn_test::CallerLine& Caller(std::string answer) {
    console::ClosePort();
    platform::ResetSerialHardwareForTest();
    caller_ = std::make_unique<kelvorn_test::CallerLine>();
    EXPECT_TRUE(platform::WireSerialPortForTest(2, caller_->TakeLine()));
    EXPECT_EQ(console::OpenPort(2), 0);
    caller_->StartReading(std::move(answer));
    return *caller_;
  }
  // What the caller has received once size bytes have come and nothing
  // more follows for a while.
  std::string ReceivedInTheEnd(std::size_t size) {
    // Waiting for the expected size alone would miss surplus bytes; the pause afterwards lets them
    // arrive and spoil the comparison.
    caller_->WaitForReceived(size);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return caller_->Received();
  }
  std::unique_ptr<kelvorn_test::CallerLine> caller_;
};

TEST_F(SendCallerFileTest, AnsiOrPlainFormUpToTheEndOfFileMark) {
  const std::string probe(kelvorn_test::kAnsiProbe);
  struct Case {
    const char* base;
    std::string answer;
    std::string received;
  } cases[] = {
      {"YESVIRI", "\x1b[24;80R", probe + "\x1b[31mInfected!\r\nBye\r\n\r\n"},
      {"YESVIRI", "", probe + "Infected (plain)\r\n\r\n\r\n"},
      // An ANSI caller is sent the .CLR form or nothing, never the other.
      {"NOVIRI", "\x1b[24;80R", probe},
      {"NOVIRI", "", probe + "Clean\r\n\r\n\r\n"},
      {"BAD-CRC", "", probe},
  };
  // Expected texts begin with the probe, which goes out before a file is looked for, so a missing
  // file still leaves the probe on the line. The plain YESVIRI case ends in three line ends: one
  // from the file and two from the closing empty lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + (c.answer.empty() ? " plain" : " ansi"));
    Caller(c.answer);
    SendCallerFile(c.base);
    EXPECT_EQ(ReceivedInTheEnd(c.received.size()), c.received);
  }
}

TEST_F(SendCallerFileTest, NothingWithoutCarrier) {
  // The driver is not open: no caller, no probe, nothing sent.
  kelvorn_test::CallerLine line;
  // The line is wired but no port is opened, so CarrierPresent ends SendCallerFile before the
  // probe, and not even that is received.
  ASSERT_TRUE(platform::WireSerialPortForTest(2, line.TakeLine()));
  SendCallerFile("YESVIRI");
  EXPECT_EQ(line.ReadFor(50), "");
}

}  // namespace
}  // namespace screening
