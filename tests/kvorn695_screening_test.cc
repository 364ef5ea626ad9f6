// kvorn695 screening uploads with the real stand-ins and a caller on the
// line: infected uploads (quarantine, the caller's notice, the bulletin, the
// uploader's levels, the restart), viruses in nested archives, a damaged
// archive, and a scanner that is missing, fails or cannot be started.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "services/tag_files.h"
#include "tests/bbs_fixture.h"
#include "tests/caller_line.h"
#include "tests/kvorn_child.h"
#include "tests/standin_runs.h"
#include "tests/upload_dir.h"

namespace kelvorn_test {
namespace {


// The reply to a cursor-position query has the form ESC [ row ; column R, so this one reports row
// 24, column 80. Caller sends it once for each kAnsiProbe it finds in the received text.
const std::string kAnsiAnswer = "\x1b[24;80R";

// The caller: reads all that comes down the line and, as an ANSI terminal,
// answers every cursor-position query (the run probes once at the start and
// again before each notice file).
class Caller {
 public:
  explicit Caller(bool ansi) : ansi_(ansi) {
    // The thread is started in the body and not in the initializer list, because it uses stop_,
    // mutex_ and received_, which are declared after reader_ and would not be constructed yet.
    reader_ = std::thread([this] {
      // Probes already dealt with, over the whole run. Only the reader thread touches this count,
      // so it needs no lock.
      std::size_t answered = 0;
      while (!stop_) {
        // The read happens before the lock is taken, so waiting for bytes never holds up a thread
        // that wants received_.
        std::string got = line_.ReadFor(5);
        std::lock_guard<std::mutex> lock(mutex_);
        received_ += got;
        std::size_t probes = 0;
        // The whole text is searched again on each pass, not just the new piece, so that a probe
        // split over two reads is still counted once its second half arrives.
        for (std::size_t at = 0; (at = received_.find(kAnsiProbe, at)) != std::string::npos;
             at += kAnsiProbe.size()) {
          ++probes;
        }
        // Only the difference is answered: with 1 probe answered and 3 found, two replies go out.
        // A plain terminal sends nothing, but its count moves on all the same.
        for (; answered < probes; ++answered) {
          if (ansi_) line_.Send(kAnsiAnswer);
        }
      }
    });
  }
  // Harmless after Finish: the thread is joined by then and Stop does nothing more. If a test
  // leaves early, this join keeps the destruction of a running std::thread from ending the whole
  // program.
  ~Caller() { Stop(); }
  int LineForChild() { return line_.LineForChild(); }
  // After the run: closes the program's end and collects the rest.
  std::string Finish() {
    // The order matters. With the program's end closed, the reader gets 30 ms more to collect what
    // is still queued, and only then is it stopped. Stopping first could lose the last text of the
    // run, which several tests look for.
    line_.CloseLine();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }

 private:
  // The flag is looked at once per pass, so the reader finishes the pass it is in, including its
  // read, before the join returns.
  void Stop() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }
  bool ansi_;
  CallerLine line_;
  std::thread reader_;
  // Set by the test's thread while the reader loops on it, hence atomic. The text itself is
  // guarded by mutex_.
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
};

// Both sides of one run: what the program itself returned and printed, and what went down the
// line.
struct RunResult {
  ChildResult child;
  std::string caller;  // all the caller received
};

// A BBS with the upload directory C:\BBS\DL\ and its DIR file DIR1, the
// caller texts in the start directory, the stand-ins on the DOS PATH and the
// uploader, user 2, on COM2.
class ScreeningRunTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a BBS without
    // a root directory.
    ASSERT_FALSE(bbs.root().empty());
    config.UseVirusBulletin = true;
    config.VirusBulletinFile = "C:\\KELVORN\\VIRIUSER.BUL";
    config.ChangeSecurity = true;
    // WriteUser(30) stays below this level and WriteUser(255) reaches it, which is how the tests
    // choose between an uploader who is punished and one who is exempt.
    config.ExemptSl = 255;
    // The new levels differ from the uploader's 30 and 20, so a change to either byte shows.
    config.VirusSl = 1;
    config.VirusDsl = 1;
    // The text after the \x1a mark must not reach the caller. The literal is split there because a
    // hex escape takes every hex digit that follows, and would swallow the "af" of "after". The
    // .CLR and .MSG texts are worded differently so that a test can tell which form was sent.
    bbs.Write("KELVORN/YESVIRI.CLR", "\x1b[31mVirus found!\r\nBye.\r\n\x1a" "after the mark");
    bbs.Write("KELVORN/YESVIRI.MSG", "Virus found! (plain)\r\n");
    bbs.Write("KELVORN/NOVIRI.MSG", "Thank you, the upload is clean.\r\n");
    bbs.Write("KELVORN/NOVIRI.CLR", "\x1b[32mThank you, the upload is clean.\r\n");
    bbs.Write("KELVORN/BAD-CRC.MSG", "Your upload is damaged. Please send it again.\r\n");
    bbs.Write("KELVORN/BAD-CRC.CLR", "\x1b[31mYour upload is damaged.\r\n");
    // The usual uploader. A test that needs another level calls WriteUser again before Run, which
    // replaces the whole file.
    WriteUser(30);
  }

  // USER.LST with user 2 (SL sl) fully described and every other byte a
  // pattern; returns its bytes.
  std::string WriteUser(uint8_t sl) {
    services::UserRecord john = MakeUserRecord(UserFields{2, "JOHN", sl, 20, "John Smith"});
    common::WritePString(john.bytes, services::user_field::kStreet, "12 Main St");
    common::WritePString(john.bytes, services::user_field::kAddress2, "Springfield");
    common::WritePString(john.bytes, services::user_field::kAddress3, "USA 12345");
    common::WritePString(john.bytes, services::user_field::kSysOpComment, "new user");
    // The counters from here on all differ (17, 2, 3, 4, 5, 6, 7), so a bulletin line that took
    // its number from the wrong field would not match BulletinOfJohn.
    common::WriteWord(john.bytes, services::user_field::kCalls, 17);
    john.bytes[services::user_field::kCallsToday] = 2;
    common::WriteWord(john.bytes, services::user_field::kUploads, 3);
    common::WriteWord(john.bytes, services::user_field::kDownloads, 4);
    common::WriteWord(john.bytes, services::user_field::kPublicPosts, 5);
    common::WriteWord(john.bytes, services::user_field::kPrivatePosts, 6);
    common::WriteWord(john.bytes, services::user_field::kFeedback, 7);
    // Records 0 and 1 fill the places before the uploader. His record is then number 2 and starts
    // at 2 * kUserRecordSize, the offset the tests use to find his levels.
    std::string bytes = UserFileBytes({{0, "NOBODY", 0, 0}, {1, "THE SYSOP", 255, 255}});
    bytes.append(john.bytes.begin(), john.bytes.end());
    bbs.Write("BBS/GFILES/USER.LST", bytes);
    return bytes;
  }

  void WriteDir(const std::string& padded_name) { WriteUploadDir(bbs, padded_name, 9); }
  finishing::DirRecord DirEntry() const { return UploadDirEntry(bbs); }

  // Archives made with the real tools in a scratch directory below C:\.
  void Zip(const std::string& archive, const std::vector<std::string>& members) {
    // With -j zip stores bare file names without directories, and -q keeps it quiet.
    Pack("zip -j -q", archive, members);
  }
  void Arj(const std::string& archive, const std::vector<std::string>& members) {
    Pack("arj a -y", archive, members);
  }
  void Pack(const std::string& tool, const std::string& archive,
            const std::vector<std::string>& members) {
    // The tool runs inside src, so members are given by bare name while the archive is given by
    // its full host path. Names are put between single quotes and must not contain one.
    std::string command = "cd '" + bbs.Host("src") + "' && " + tool + " '" + bbs.Host(archive) + "'";
    for (const std::string& m : members) command += " '" + m + "'";
    HostOutput(command + " >/dev/null 2>&1");
    // The tool's output and status are dropped, so the archive's existence is the only sign of
    // success. ASSERT leaves Pack alone: the calling test goes on, with the failure recorded and
    // the command shown.
    ASSERT_TRUE(HostFileExists(bbs.Host(archive))) << command;
  }
  // Members must lie in src, where Pack looks for them. An inner archive is therefore made as
  // src/NAME before the outer one is packed.
  void Source(const std::string& name, const std::string& content) { bbs.Write("src/" + name, content); }

  // Runs kvorn695 on the upload name with a caller on COM2.
  RunResult Run(const std::string& name, bool ansi = true, EnvList env = {}) {
    // The settings are written out at each run, so a test may change config at any time before it
    // calls Run.
    bbs.WriteConfig(config);
    // The caller must be listening before the program starts, since the probes are answered while
    // RunChild is still at work.
    Caller caller(ansi);
    const int line = caller.LineForChild();
    // The defaults for each run. The reboot command only creates the file REBOOTED, whose presence
    // tells a test that the restart was reached.
    EnvList settings = {{"DOS_PATH", kDosbin},
                        {"KELVORN_CLAMAV_DB", kSignatures},
                        {"KELVORN_COM2", "fd:" + std::to_string(line)},
                        {"KELVORN_TIME_SCALE", "0.05"},
                        {"KELVORN_REBOOT_COMMAND", "touch '" + bbs.Host("REBOOTED") + "'"},
                        {"KELVORN_CHILD_LOG", bbs.Host("child.log")}};
    // A test's own settings come after the defaults. Tests that pass DOS_PATH or KELVORN_CLAMAV_DB
    // again count on the later entry taking effect.
    settings.insert(settings.end(), env.begin(), env.end());
    RunResult r;
    r.child = RunChild(KVORN695_PATH, {"2400", "2", "2", "C:\\BBS\\DL\\", name, "DIR1"},
                       bbs.root(), bbs.StartDirHost(), settings);
    // Collected only after the program has ended, so nothing can be added to the line behind
    // Finish's back.
    r.caller = caller.Finish();
    // EXPECT and not ASSERT, because the function returns a value. The caller still gets the
    // result of a run that did not exit by itself.
    EXPECT_TRUE(r.child.exited) << r.child.output;
    return r;
  }

  bool Exists(std::string_view name) const { return HostFileExists(bbs.Host(name)); }
  std::string Read(std::string_view name) const { return ReadHostFile(bbs.Host(name)); }
  std::string ChildLog() const { return Read("child.log"); }

  // C:\TOOLS: the stand-ins without the scanner, for a PATH on which
  // SCAN.EXE is missing or another one stands.
  std::string ToolsWithoutScanner() {
    bbs.MakeDir("TOOLS");
    for (const auto& e : std::filesystem::directory_iterator(KELVORN_BUILD_DIR "/dosbin")) {
      const std::string name = e.path().filename().string();
      if (name != "SCAN.EXE") std::filesystem::create_symlink(e.path(), bbs.Host("TOOLS/" + name));
    }
    return "C:\\TOOLS";
  }

  TagBbs bbs;
  common::Config config = DefaultConfig();
};

// Two blanks and 57 dashes make 59 characters, the width of the line of equals signs.
const std::string kDashes = "  " + std::string(57, '-');
const std::string kEquals(59, '=');

// The bulletin expected for the user of WriteUser(30). It shows SL=30 DSL=20, the levels from
// before the run, although USER.LST holds 1/1 afterwards, so the entry has to use the values read
// before they are lowered. The address line joins three fields: street, a comma, second line, a
// blank, third line.
std::vector<std::string> BulletinOfJohn(const std::string& upload) {
  return {kDashes,
          "         Kelvorn v6.95 Bulletin of \"Virus Uploaders\"",
          kDashes,
          kEquals,
          "On March 05, 1992 " + upload,
          "was uploaded to Kelvorn Test BBS by the following user.",
          "",
          "File Description left by the user was:",
          "A fine upload",
          "",
          "Handle: JOHN SL=30 DSL=20",
          "Real Name: John Smith",
          "Address : 12 Main St,Springfield USA 12345",
          "SysOp Comment: new user",
          "Phone Number: 555-123-4567",
          "Number of Calls: 17",
          "Number of Calls Today: 2",
          "Number of Uploads: 3",
          "Number of Downloads: 4",
          "Total Public Posts: 5",
          "Total Private Posts: 6",
          "Total Feedback: 7",
          "",
          kEquals};
}

// The log line expected for a find. The name is that of the file being scanned at the time: the
// upload itself, or the nested archive when only the deeper search reaches the virus.
std::string VirusLine(const std::string& name) {
  return "  \x07\x07\x07\x07" + C(8) + "A Possible " + C(7) + "Virus " + C(8) + "was detected in " +
         C(2) + name;
}

TEST_F(ScreeningRunTest, InfectedZipIsQuarantinedAndItsUploaderRecorded) {
  Source("EICAR.COM", kEicar);
  Source("README.TXT", "read me\r\n");
  // A harmless member stands first, so the virus has to be found behind it.
  Zip("BBS/DL/INFECTED.ZIP", {"README.TXT", "EICAR.COM"});
  // Kept before the run, because the upload leaves its directory. The copy in quarantine must
  // match it byte for byte.
  const std::string upload = Read("BBS/DL/INFECTED.ZIP");
  WriteDir("INFECTED.ZIP");
  const std::string users_before = Read("BBS/GFILES/USER.LST");
  RunResult r = Run("INFECTED.ZIP");

  // The restart path: the reboot command ran and the status is 24.
  EXPECT_EQ(r.child.status, 24) << r.child.output << ChildLog();
  EXPECT_TRUE(Exists("REBOOTED"));
  EXPECT_FALSE(Exists("BBS/DL/INFECTED.ZIP"));
  EXPECT_EQ(Read("VIRUS/INFECTED.ZIP"), upload);
  EXPECT_FALSE(Exists("BBS/DL/$VSCAN$"));

  // The ANSI form of the notice, up to its end-of-file mark.
  EXPECT_TRUE(Contains(r.caller, "\x1b[31mVirus found!\r\nBye.\r\n\r\n\r\n")) << r.caller;
  EXPECT_FALSE(Contains(r.caller, "after the mark"));
  EXPECT_FALSE(Contains(r.caller, "(plain)"));
  EXPECT_FALSE(Contains(r.caller, "the upload is clean"));
  EXPECT_TRUE(Contains(r.caller, "Kelvorn Test BBS's system will now reboot..."));

  // The whole file is compared, so the bulletin must hold this one entry and nothing else.
  EXPECT_EQ(ReadCrLfLines(bbs.Host("KELVORN/VIRIUSER.BUL")), BulletinOfJohn("INFECTED.ZIP"));

  // SL and DSL of user 2 are 1/1; not another byte of USER.LST changed.
  std::string users = Read("BBS/GFILES/USER.LST");
  ASSERT_EQ(users.size(), users_before.size());
  const std::size_t john = 2 * services::kUserRecordSize;
  EXPECT_EQ(users[john + services::user_field::kSl], 1);
  EXPECT_EQ(users[john + services::user_field::kDsl], 1);
  // The two bytes that may change are set back to their old values. Comparing the whole file then
  // proves that the rest was left alone.
  users[john + services::user_field::kSl] = users_before[john + services::user_field::kSl];
  users[john + services::user_field::kDsl] = users_before[john + services::user_field::kDsl];
  EXPECT_EQ(users, users_before);

  std::vector<std::string> log = bbs.LogLines();
  // These lines must stand together and in this order, hence the search for the sequence. The
  // lines checked singly below may stand anywhere in the log.
  const std::vector<std::string> part = {
      VirusLine("INFECTED.ZIP"),
      "   \x07" "INFECTED.ZIP" + C(8) + " moved to " + C(2) + "C:\\VIRUS\\INFECTED.ZIP",
      "\x10",
  };
  auto at = std::search(log.begin(), log.end(), part.begin(), part.end());
  EXPECT_NE(at, log.end()) << ChildLog();
  EXPECT_TRUE(Has(log, "  C:\\BBS\\DL\\INFECTED.ZIP Deleted"));
  EXPECT_TRUE(Has(log, C(2) + "  C:\\KELVORN\\VIRIUSER.BUL has been updated!"));
  EXPECT_TRUE(Has(log, C(3) + "  Users SL/DSL has been adjusted to 1/1"));
  EXPECT_TRUE(Has(log, C(7) + "  System Rebooted after " + C(8) + "VIRUS FOUND"));
  EXPECT_FALSE(AnyHas(log, "No " + C(2) + "Virus"));

  // The DIR entry now says 0 blocks: the upload is gone.
  finishing::DirRecord entry = DirEntry();
  EXPECT_EQ(finishing::DirFileName(entry), "INFECTED.ZIP");
  EXPECT_EQ(finishing::DirBlocks(entry), 0);
}

// A bulletin that cannot be written costs its entry only: the caller's text,
// the levels, the quarantine and the restart all still happen, and the
// failure is said in the log, KELVORN.ERR, the short messages and on
// standard error.
TEST_F(ScreeningRunTest, ABulletinThatCannotBeWrittenCostsOnlyItsEntry) {
  // DOS error 3 is "path not found" and 5 is "access denied". The same number must turn up in each
  // place where the failure is reported.
  struct Case {
    const char* what;
    std::string bulletin;
    int error;
  } cases[] = {
      {"its directory is missing", "C:\\KELVORN\\NODIR\\VIRIUSER.BUL", 3},
      {"it is a directory", "C:\\KELVORN\\ADIR", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each pass starts from a fresh state: the messages are emptied so that the count of two
    // belongs to this pass, and the old error file and reboot marker are removed so that they
    // cannot pass for new ones.
    bbs.MakeDir("KELVORN/ADIR");
    bbs.Write("BBS/GFILES/SHORTMSG.DAT", "");
    bbs.Remove("KELVORN/KELVORN.ERR");
    bbs.Remove("REBOOTED");
    config.VirusBulletinFile = c.bulletin;
    // The pass before has lowered the levels to 1/1. Without this the check of the levels would
    // hold even if nothing were changed.
    WriteUser(30);
    Source("EICAR.COM", kEicar);
    Zip("BBS/DL/INFECTED.ZIP", {"EICAR.COM"});
    WriteDir("INFECTED.ZIP");
    RunResult r = Run("INFECTED.ZIP");

    const std::string error = std::to_string(c.error);
    EXPECT_EQ(r.child.status, 24) << r.child.output << ChildLog();
    EXPECT_TRUE(Exists("REBOOTED"));
    EXPECT_TRUE(Exists("VIRUS/INFECTED.ZIP"));
    EXPECT_FALSE(Exists("BBS/DL/INFECTED.ZIP"));
    EXPECT_FALSE(Exists("BBS/DL/$VSCAN$"));
    EXPECT_TRUE(Contains(r.caller, "\x1b[31mVirus found!")) << r.caller;
    EXPECT_TRUE(Contains(r.caller, "system will now reboot..."));
    const std::string users = Read("BBS/GFILES/USER.LST");
    EXPECT_EQ(users[2 * services::kUserRecordSize + services::user_field::kSl], 1);
    EXPECT_EQ(users[2 * services::kUserRecordSize + services::user_field::kDsl], 1);

    EXPECT_TRUE(Contains(r.child.output, "kvorn695: the bulletin of virus uploaders " + c.bulletin +
                                             " could not be written (DOS error " + error +
                                             "): no entry for INFECTED.ZIP"))
        << r.child.output;
    // The failed write is handled: the program goes on to the restart and keeps its status of 24.
    EXPECT_FALSE(Contains(r.child.output, "Runtime error"));
    const std::vector<std::string> log = bbs.LogLines();
    EXPECT_TRUE(Has(log, C(7) + "  " + c.bulletin + " could not be written (DOS error " + error + ")"));
    EXPECT_TRUE(Has(log, C(3) + "  Users SL/DSL has been adjusted to 1/1"));
    EXPECT_TRUE(Has(log, C(7) + "  System Rebooted after " + C(8) + "VIRUS FOUND"));
    EXPECT_TRUE(Has(bbs.ErrorReportLines(), "[Error=" + error + "]  [Error Writing " + c.bulletin + "] "))
        << Read("KELVORN/KELVORN.ERR");
    EXPECT_EQ(bbs.ShortMessages().size(), 2u);
  }
}

TEST_F(ScreeningRunTest, PlainCallerGetsTheMsgFormAndAnExemptUploaderKeepsHisLevels) {
  Source("EICAR.COM", kEicar);
  Zip("BBS/DL/INFECTED.ZIP", {"EICAR.COM"});
  WriteDir("INFECTED.ZIP");
  // Replaces the user of SetUp with one whose SL of 255 equals ExemptSl. The returned bytes are
  // what the file must still hold after the run.
  const std::string users_before = WriteUser(255);
  RunResult r = Run("INFECTED.ZIP", /*ansi=*/false);

  EXPECT_EQ(r.child.status, 24) << ChildLog();
  EXPECT_TRUE(Contains(r.caller, "Virus found! (plain)\r\n\r\n\r\n")) << r.caller;
  EXPECT_FALSE(Contains(r.caller, "\x1b[31mVirus found!"));
  EXPECT_FALSE(Contains(r.caller, "\x1b[3"));  // no colour for a plain terminal
  EXPECT_EQ(Read("BBS/GFILES/USER.LST"), users_before);
  // The exemption covers the bulletin as well as the levels. The upload is quarantined just the
  // same.
  EXPECT_FALSE(Exists("KELVORN/VIRIUSER.BUL"));
  EXPECT_TRUE(Exists("VIRUS/INFECTED.ZIP"));
  EXPECT_FALSE(Exists("BBS/DL/INFECTED.ZIP"));
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_FALSE(AnyHas(log, "adjusted"));
  EXPECT_FALSE(AnyHas(log, "has been updated!"));
}

TEST_F(ScreeningRunTest, VirusInsideAnArjInsideAZipQuarantinesTheUpload) {
  struct Case {
    const char* name;
    EnvList env;
    // Which of the two searches meets the virus, and so which log lines and notices are expected.
    bool nested_finds_it;
  } cases[] = {
      {"the scanner looks inside archives", {}, false},
      {"only the nested search opens them", {{"KELVORN_SCAN_ARCHIVES", "0"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Leftovers of the pass before would blur this one: an old quarantine copy could pass for a
    // new one, old log lines could match, and the archivers would add to an existing archive
    // instead of making a new one.
    std::filesystem::remove_all(bbs.Host("VIRUS"));
    std::filesystem::remove_all(bbs.Host("src"));
    bbs.Remove("BBS/GFILES/SYSOP.LOG");
    bbs.Remove("BBS/DL/INNER.ARJ");
    Source("EICAR.COM", kEicar);
    Arj("src/INNER.ARJ", {"EICAR.COM"});
    Zip("BBS/DL/OUTER.ZIP", {"INNER.ARJ"});
    const std::string upload = Read("BBS/DL/OUTER.ZIP");
    // The DIR file pads the base name to eight characters, so OUTER gets three blanks before its
    // extension. INFECTED has eight already and needs none.
    WriteDir("OUTER   .ZIP");
    RunResult r = Run("OUTER.ZIP", true, c.env);

    EXPECT_EQ(r.child.status, 24) << ChildLog();
    EXPECT_FALSE(Exists("BBS/DL/OUTER.ZIP"));
    // The whole upload goes to quarantine unchanged, even when the virus was found in the archive
    // inside it.
    EXPECT_EQ(Read("VIRUS/OUTER.ZIP"), upload);
    EXPECT_FALSE(Exists("VIRUS/INNER.ARJ"));
    EXPECT_TRUE(Contains(r.caller, "\x1b[31mVirus found!\r\nBye.\r\n"));
    std::vector<std::string> log = bbs.LogLines();
    if (c.nested_finds_it) {
      // The order shows the path taken: the first scan passes OUTER.ZIP, the nested search opens
      // INNER.ARJ and finds the virus there, and then the outer file is moved and deleted.
      const std::vector<std::string> part = {
          C(3) + "  No " + C(2) + "Virus " + C(3) + "was detected in - " + C(2) + "OUTER.ZIP",
          C(9) + "  Nested File INNER.ARJ Found in Level [1] and Processed...",
          VirusLine("INNER.ARJ"),
          C(2) + "  OUTER.ZIP " + C(8) + "moved to " + C(2) + "C:\\VIRUS\\OUTER.ZIP",
          C(7) + "  OUTER.ZIP " + C(3) + "Deleted from " + C(2) + "C:\\BBS\\DL\\",
          "\x10",
      };
      EXPECT_NE(std::search(log.begin(), log.end(), part.begin(), part.end()), log.end())
          << ChildLog();
      EXPECT_TRUE(Contains(r.caller, "Scanning For Nested Files in "));
      EXPECT_TRUE(Contains(r.caller, "\x1b[31mScanning - \x1b[37mINNER.ARJ"));
      // The clean first scan sent its notice; the nested level sends none.
      EXPECT_TRUE(Contains(r.caller, "\x1b[32mThank you, the upload is clean.\r\n"));
    } else {
      // Here the first scan already finds the virus, so the log names the outer archive, no nested
      // search is made and no clean notice goes out.
      EXPECT_TRUE(Has(log, VirusLine("OUTER.ZIP"))) << ChildLog();
      EXPECT_FALSE(AnyHas(log, "Nested File"));
      EXPECT_FALSE(Contains(r.caller, "the upload is clean"));
    }
    EXPECT_TRUE(Has(log, C(7) + "  System Rebooted after " + C(8) + "VIRUS FOUND"));
  }
}

TEST_F(ScreeningRunTest, CleanZipHoldingAnArjIsSearchedTwoLevelsDeep) {
  Source("README.TXT", "read me\r\n");
  Arj("src/INNER.ARJ", {"README.TXT"});
  Zip("BBS/DL/CLEAN.ZIP", {"INNER.ARJ"});
  const std::string upload = Read("BBS/DL/CLEAN.ZIP");
  WriteDir("CLEAN   .ZIP");
  RunResult r = Run("CLEAN.ZIP");

  EXPECT_EQ(r.child.status, 0) << ChildLog();
  EXPECT_FALSE(Exists("REBOOTED"));
  EXPECT_EQ(Read("BBS/DL/CLEAN.ZIP"), upload);
  // The level line is rewritten in place, pass by pass.
  EXPECT_TRUE(Contains(r.caller, "\r\x1b[37mNested Level [1] ")) << r.caller;
  // Level 1 turns up INNER.ARJ. The search then looks once more, inside that archive, finds no
  // further one and announces no level after it.
  EXPECT_TRUE(Contains(r.caller, "\r\x1b[37mNested Level [2] "));
  EXPECT_FALSE(Contains(r.caller, "Nested Level [3]"));
  EXPECT_TRUE(Contains(r.caller, "\r\n3 Nested Levels Checked... Found [1] Nested files... \r\n"));
  EXPECT_TRUE(Contains(r.caller, "\x1b[34mNo Virus was detected in - \x1b[37mINNER.ARJ"));
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_TRUE(Has(log, C(9) + "  Nested File INNER.ARJ Found in Level [1] and Processed..."));
  EXPECT_TRUE(Has(log, C(3) + "  No " + C(2) + "Virus " + C(3) + "was detected in - " + C(2) +
                           "INNER.ARJ"));
  // Guards the index below: with fewer than two lines the unsigned subtraction would wrap round.
  // The verdict is expected as the last line but one.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], C(2) + "  Kelvorn ran completely without errors...");
}

TEST_F(ScreeningRunTest, DamagedArjGoesToBadCrcDir) {
  // Text that does not pack small, so that the damage hits packed data.
  std::string text;
  // A simple generator with a fixed start, so the text is the same in every run. The unsigned
  // product wraps at 32 bits by definition. The first step gives x = 1103527590, x >> 16 = 16838,
  // 16838 % 26 = 16, and so the letter q.
  for (uint32_t x = 1; text.size() < 4000;) {
    x = x * 1103515245u + 12345u;
    text += static_cast<char>('a' + (x >> 16) % 26);
  }
  Source("README.TXT", text);
  Arj("BBS/DL/BROKEN.ARJ", {"README.TXT"});
  std::string upload = Read("BBS/DL/BROKEN.ARJ");
  // Makes sure the middle of the file lies more than 500 bytes in, well behind the archive's
  // header.
  ASSERT_GT(upload.size(), 1000u);
  // Changes 30 bytes from the middle on. XOR with a value other than zero alters each of them for
  // certain, and the file keeps its length.
  for (std::size_t i = upload.size() / 2; i < upload.size() / 2 + 30; ++i) upload[i] ^= 0x55;
  bbs.Write("BBS/DL/BROKEN.ARJ", upload);
  WriteDir("BROKEN  .ARJ");
  RunResult r = Run("BROKEN.ARJ", /*ansi=*/false);

  EXPECT_EQ(r.child.status, 0) << ChildLog();
  EXPECT_FALSE(Exists("BBS/DL/BROKEN.ARJ"));
  // upload now holds the damaged bytes, so the file must have been moved as it came, without
  // repair.
  EXPECT_EQ(Read("BAD-CRC/BROKEN.ARJ"), upload);
  EXPECT_TRUE(Contains(r.caller, "Testing CRC -  BROKEN.ARJ"));
  EXPECT_TRUE(Contains(r.caller, " Bad CRC in -  BROKEN.ARJ\r\n File Deleted and Kelvorn Aborting... "));
  // The run ends right after the notice, and the driver's last 16 bytes
  // may still be queued when it closes the port.
  EXPECT_TRUE(Contains(r.caller, "Your upload is damaged."));
  // The CRC test comes before the scan, and its failure ends the run before the scanner gets its
  // turn.
  EXPECT_FALSE(Contains(r.caller, "Scanning - "));
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_TRUE(AnyHas(log, "] [Check CRC] ARJ.EXE t C:\\BBS\\DL\\BROKEN.ARJ")) << ChildLog();
  EXPECT_TRUE(Has(log, C(3) + "  A Possible " + C(8) + "CRC Error " + C(3) + "was detected in " +
                           C(7) + "BROKEN.ARJ"));
  EXPECT_TRUE(Has(log, C(2) + "  BROKEN.ARJ" + C(3) + " moved to " + C(2) + "C:\\BAD-CRC\\BROKEN.ARJ"));
  EXPECT_TRUE(Has(log, C(7) + "  Kelvorn encountered an error and aborted..."));
  // As with a quarantined upload, 0 blocks in the entry marks a file that has left the directory.
  EXPECT_EQ(finishing::DirBlocks(DirEntry()), 0);
}

TEST_F(ScreeningRunTest, ScannerMissingFromThePathEndsTheRun) {
  Source("README.TXT", "read me\r\n");
  Zip("BBS/DL/FOO.ZIP", {"README.TXT"});
  WriteDir("FOO     .ZIP");
  // The upload left where it is, as the step alone leaves it.
  RunResult r = Run("FOO.ZIP", true,
                    {{"DOS_PATH", ToolsWithoutScanner()}, {"KELVORN_UNSCANNED", "keep"}});

  // The closing log lines set the exit status back to 0.
  EXPECT_EQ(r.child.status, 0) << ChildLog();
  EXPECT_TRUE(Exists("BBS/DL/FOO.ZIP"));
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_TRUE(Has(log, C(7) + "   ERROR - SCAN.EXE was not found in your DOS PATH.\x07"));
  EXPECT_TRUE(Has(log, C(7) + "  Kelvorn encountered an error and aborted..."));
  // Without a scanner the run stops before the nested search.
  EXPECT_FALSE(AnyHas(log, "Nested File"));
  std::vector<ShortMessage> messages = bbs.ShortMessages();
  // Fatal, because both messages are read by index below.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].text,
            "\x07" + C(2) + "On March 05, 1992 at 09:05:07 the following Kelvorn error occured:");
  EXPECT_EQ(messages[1].text, C(3) + "[SCAN.EXE not found in DOS PATH - Please check this at "
                                     "once or Kelvorn will not run!");
}

TEST_F(ScreeningRunTest, UnscannedUploadIsLeftInPlaceAndNotConverted) {
  struct Case {
    const char* name;
    bool dos_cannot_start;
  } cases[] = {
      {"the scanner fails (no signatures)", false},
      {"DOS cannot start the scanner", true},
  };
  // Conversion is switched on so that a missing FOO.ARJ proves something: only the failed scan can
  // have held it back.
  config.ConvertUploads = true;
  config.ConvertFormat = "ARJ";
  Source("README.TXT", "read me\r\n");
  Zip("BBS/DL/FOO.ZIP", {"README.TXT"});
  // The archive is made once for both passes. Each must leave it untouched, so the second works on
  // the very file the first left behind.
  const std::string upload = Read("BBS/DL/FOO.ZIP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs.Remove("BBS/GFILES/SYSOP.LOG");
    WriteDir("FOO     .ZIP");
    // The first case keeps the normal scanner and points it to a signature file that does not
    // exist.
    EnvList env = {{"KELVORN_CLAMAV_DB", bbs.Host("no-such.hdb")}};
    if (c.dos_cannot_start) {
      // Cleared first, as the links cannot be made twice in the same directory.
      std::filesystem::remove_all(bbs.Host("TOOLS"));
      // This replaces the list instead of adding to it, so the signatures are the usual ones again
      // and only the start of the scanner can fail.
      env = {{"DOS_PATH", ToolsWithoutScanner()}};
      // Written after the links are made: SCAN.EXE is now found on the PATH, unlike in the test
      // before, but holds only text.
      bbs.Write("TOOLS/SCAN.EXE", "no program");
    }
    env.push_back({"KELVORN_UNSCANNED", "keep"});  // as the failed scan alone leaves it
    RunResult r = Run("FOO.ZIP", false, env);

    EXPECT_EQ(r.child.status, 0) << ChildLog();
    EXPECT_EQ(Read("BBS/DL/FOO.ZIP"), upload);
    EXPECT_FALSE(Exists("BBS/DL/FOO.ARJ"));
    EXPECT_FALSE(Exists("VIRUS"));
    EXPECT_TRUE(Contains(r.caller, "Error Scanning File...\r\n")) << r.caller;
    EXPECT_FALSE(Contains(r.caller, "the upload is clean"));
    EXPECT_FALSE(Contains(r.caller, "Nested Level"));
    std::vector<std::string> log = bbs.LogLines();
    EXPECT_TRUE(Has(log, C(8) + "  Error while scanning - " + C(2) + "FOO.ZIP")) << ChildLog();
    EXPECT_FALSE(AnyHas(log, "Converted"));
    EXPECT_TRUE(Has(log, C(7) + "  Kelvorn encountered an error and aborted..."));
    // Only the second case is a failure of DOS to start a program. In the first the scanner did
    // start and failed by itself.
    if (c.dos_cannot_start) {
      std::vector<std::string> report = bbs.ErrorReportLines();
      // Fatal, since back() on an empty report would be undefined.
      ASSERT_FALSE(report.empty());
      // A file on a drive is no installed program: not found, as DOS says.
      EXPECT_EQ(report.back(), "[Error=2]  [DOS Report] C:\\TOOLS\\SCAN.EXE");
    }
    // The entry still names the ZIP, padded as it was written, so neither a conversion nor a
    // removal has touched the name.
    EXPECT_EQ(finishing::DirFileName(DirEntry()), "FOO     .ZIP");
  }
}

}  // namespace
}  // namespace kelvorn_test
