/*
 * Exercises the record and text file operations against real files, checking both the DOS status
 * each call returns and the bytes it leaves on the host. The FilesTest cases share one record
 * handle and one text handle, which are opened through DOS paths, while results are read back by
 * host path without going through those operations. Text writes are buffered, so contents are
 * compared after CloseText. Disk-full failures come from /dev/full or from a lowered file-size
 * limit, and locking is tested with forked processes. The file mode is global to the process, so
 * the fixture and the table loop set it again before relying on it.
 */
#include "platform/files.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/process.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

// C: is a fresh directory holding DATA.BIN, a read-only RO.TXT and a
// sub-directory SUB; D: is the host's /dev, so D:\FULL is a full disk.
class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    tmp.Write("c/DATA.BIN", "0123456789");
    std::string ro = tmp.Write("c/RO.TXT", "keep\r\n");
    // Mode 0444 clears the owner write bit, which is what the open calls go by, so the refusals
    // expected later hold for a root user too.
    ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
    tmp.MakeDir("c/SUB");
    InitDrives("C=" + tmp / "c" + ";D=/dev");
    ASSERT_EQ(ChangeDir("C:\\"), kOk);
    // The mode outlives a test (AccessOfTheFileMode leaves 0x41 behind), so each test has to start
    // from 2 explicitly.
    SetFileMode(2);
  }
  // An ASSERT that fails returns from the test at once and can leave a handle open. The fd checks
  // skip handles the test has already closed.
  void TearDown() override {
    if (rec.fd >= 0) (void)CloseFile(rec);
    if (text.fd >= 0) (void)CloseText(text);
  }

  // Takes a host name with its exact letter case and forward slashes, such as SUB/New.Bin, not a
  // DOS path. A missing file is expected to read as an empty string, which RecordsReadWriteSeek
  // uses to show that RECS.DAT does not exist beside Recs.Dat.
  std::string Content(const char* name) { return tmp.Read(std::string("c/") + name); }

  TempDir tmp;
  RecordFile rec;
  TextFile text;
};

TEST_F(FilesTest, OpenErrors) {
  struct Case {
    const char* what;
    // The calls are stored and run later, one per turn of the loop, so a row can set its own file
    // mode just before it opens.
    std::function<int()> open;
    int error;
  } cases[] = {
      {"missing file", [&] { return OpenFile(rec, "C:\\NONE.DAT", 1); }, kFileNotFound},
      {"missing text", [&] { return OpenTextRead(text, "C:\\NONE.TXT"); }, kFileNotFound},
      {"append missing", [&] { return AppendText(text, "C:\\NONE.TXT"); }, kFileNotFound},
      {"missing directory", [&] { return OpenFile(rec, "C:\\NODIR\\A.DAT", 1); }, kPathNotFound},
      {"create in missing directory", [&] { return CreateFile(rec, "C:\\NODIR\\A.DAT", 1); },
       kPathNotFound},
      {"text in missing directory", [&] { return CreateText(text, "C:\\NODIR\\A.TXT"); },
       kPathNotFound},
      {"unmapped drive", [&] { return OpenTextRead(text, "Q:\\A.TXT"); }, kPathNotFound},
      {"directory", [&] { return OpenFile(rec, "C:\\SUB", 1); }, kAccessDenied},
      {"directory as text", [&] { return OpenTextRead(text, "C:\\SUB"); }, kAccessDenied},
      {"read-only for reading and writing", [&] { return OpenFile(rec, "C:\\RO.TXT", 1); },
       kAccessDenied},
      {"read-only for writing",
       [&] {
         SetFileMode(1);
         return OpenFile(rec, "C:\\RO.TXT", 1);
       },
       kAccessDenied},
      {"read-only for reading",
       [&] {
         SetFileMode(0);
         return OpenFile(rec, "C:\\RO.TXT", 1);
       },
       kOk},
      {"read-only truncated", [&] { return CreateFile(rec, "C:\\RO.TXT", 1); }, kAccessDenied},
      {"read-only rewritten", [&] { return CreateText(text, "C:\\RO.TXT"); }, kAccessDenied},
      {"read-only appended", [&] { return AppendText(text, "C:\\RO.TXT"); }, kAccessDenied},
      {"read-only read as text", [&] { return OpenTextRead(text, "C:\\RO.TXT"); }, kOk},
      {"bad access code",
       [&] {
         // 3 is the lowest access code above the valid 0 to 2. DATA.BIN exists and is writable, so
         // the code alone can cause the error.
         SetFileMode(3);
         return OpenFile(rec, "C:\\DATA.BIN", 1);
       },
       kInvalidAccess},
  };
  for (const Case& k : cases) {
    // Some rows leave mode 0, 1 or 3 behind; without this reset the next row would be judged under
    // the wrong access.
    SetFileMode(2);
    EXPECT_EQ(k.open(), k.error) << k.what;
    // Rows that expect kOk leave a handle open, and it must not carry over into the next row.
    if (rec.fd >= 0) (void)CloseFile(rec);
    if (text.fd >= 0) (void)CloseText(text);
  }
  EXPECT_EQ(Content("RO.TXT"), "keep\r\n");  // never truncated
}

TEST_F(FilesTest, WritingNeverFollowsALink) {
  ASSERT_EQ(symlink((tmp / "c/DATA.BIN").c_str(), (tmp / "c/LINK.BIN").c_str()), 0);
  // The target does not exist, so a create that followed this link would make GONE.BIN; the exists
  // check below would catch that.
  ASSERT_EQ(symlink((tmp / "c/GONE.BIN").c_str(), (tmp / "c/DANGLE.BIN").c_str()), 0);
  EXPECT_EQ(CreateFile(rec, "C:\\LINK.BIN", 1), kAccessDenied);
  EXPECT_EQ(CreateText(text, "C:\\LINK.BIN"), kAccessDenied);
  EXPECT_EQ(AppendText(text, "C:\\LINK.BIN"), kAccessDenied);
  EXPECT_EQ(OpenFile(rec, "C:\\LINK.BIN", 1), kAccessDenied);  // file mode 2
  EXPECT_EQ(CreateFile(rec, "C:\\DANGLE.BIN", 1), kAccessDenied);
  EXPECT_EQ(CreateText(text, "C:\\DANGLE.BIN"), kAccessDenied);
  EXPECT_FALSE(std::filesystem::exists(tmp / "c/GONE.BIN"));
  EXPECT_EQ(Content("DATA.BIN"), "0123456789");

  SetFileMode(0);  // reading may go through a link
  ASSERT_EQ(OpenFile(rec, "C:\\LINK.BIN", 1), kOk);
  EXPECT_EQ(CloseFile(rec), kOk);
}

// Create-new takes only a name that nothing has: whatever has it (a file,
// a read-only one, a directory, a link to a file or to nothing, another
// letter case) stays as it was.
TEST_F(FilesTest, CreateNewFileTakesOnlyAFreeName) {
  ASSERT_EQ(symlink((tmp / "c/DATA.BIN").c_str(), (tmp / "c/LINK.BIN").c_str()), 0);
  ASSERT_EQ(symlink((tmp / "c/GONE.BIN").c_str(), (tmp / "c/DANGLE.BIN").c_str()), 0);
  struct Case {
    const char* path;
    int error;
  } cases[] = {
      {"C:\\DATA.BIN", kFileExists},
      {"C:\\data.bin", kFileExists},
      {"C:\\RO.TXT", kFileExists},
      {"C:\\SUB", kFileExists},
      {"C:\\LINK.BIN", kFileExists},
      {"C:\\DANGLE.BIN", kFileExists},
      {"C:\\NODIR\\NEW.BIN", kPathNotFound},
      {"Q:\\NEW.BIN", kPathNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateNewFile(rec, c.path, 1), c.error) << c.path;
    // A refused create must leave the handle closed, with nothing for the caller to release.
    EXPECT_LT(rec.fd, 0) << c.path;
  }
  EXPECT_EQ(Content("DATA.BIN"), "0123456789");
  EXPECT_EQ(Content("RO.TXT"), "keep\r\n");
  EXPECT_FALSE(std::filesystem::exists(tmp / "c/GONE.BIN"));

  ASSERT_EQ(CreateNewFile(rec, "C:\\SUB\\New.Bin", 2), kOk);
  ASSERT_EQ(WriteRecords(rec, "abcd", 2), kOk);
  // With 2-byte records, record 1 starts at byte 2, so the read below must give "cd" out of
  // "abcd".
  ASSERT_EQ(SeekRecord(rec, 1), kOk);
  char back[2] = {};
  ASSERT_EQ(ReadRecords(rec, back, 1), kOk);  // open for reading and writing
  EXPECT_EQ(std::string(back, 2), "cd");
  EXPECT_EQ(CloseFile(rec), kOk);
  EXPECT_EQ(Content("SUB/New.Bin"), "abcd");
  // Once made, the name is taken for the next creator too.
  EXPECT_EQ(CreateNewFile(rec, "C:\\SUB\\NEW.BIN", 2), kFileExists);
  EXPECT_EQ(Content("SUB/New.Bin"), "abcd");
}

TEST_F(FilesTest, RecordsReadWriteSeek) {
  ASSERT_EQ(CreateFile(rec, "C:\\Recs.Dat", 4), kOk);
  EXPECT_TRUE(std::filesystem::exists(tmp / "c/Recs.Dat"));  // created as given
  ASSERT_EQ(WriteRecords(rec, "AAAABBBBCCCC", 3), kOk);
  int64_t n = 0;
  ASSERT_EQ(FileSizeRecords(rec, &n), kOk);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(SeekRecord(rec, 1), kOk);
  // Two 4-byte records and a zero byte, which EXPECT_STREQ needs to find the end.
  char buf[9] = {};
  ASSERT_EQ(ReadRecords(rec, buf, 2), kOk);
  EXPECT_STREQ(buf, "BBBBCCCC");
  ASSERT_EQ(FilePosRecords(rec, &n), kOk);
  // The read began at record 1 and took two records, so the position is 1 + 2 = 3.
  EXPECT_EQ(n, 3);
  EXPECT_EQ(SeekRecord(rec, 3), kOk);  // the end itself, for appending
  EXPECT_EQ(SeekRecord(rec, 4), kReadError);
  ASSERT_EQ(SeekRecord(rec, 1), kOk);
  // The count defaults to 1: only bytes 4 to 7 are replaced, and CCCC behind them must survive.
  ASSERT_EQ(WriteRecords(rec, "XXXX"), kOk);
  EXPECT_EQ(CloseFile(rec), kOk);
  EXPECT_EQ(Content("RECS.DAT"), "");  // a new name is its own file
  EXPECT_EQ(Content("Recs.Dat"), "AAAAXXXXCCCC");
  EXPECT_EQ(CloseFile(rec), kFileNotOpen);
  EXPECT_EQ(ReadRecords(rec, buf), kFileNotOpen);
  EXPECT_EQ(WriteRecords(rec, buf), kFileNotOpen);
  EXPECT_EQ(SeekRecord(rec, 0), kFileNotOpen);
}

TEST_F(FilesTest, ShortReadGivesTheWholeRecords) {
  ASSERT_EQ(OpenFile(rec, "C:\\DATA.BIN", 4), kOk);  // 10 bytes: 2.5 records
  char buf[12] = {};
  // 99 is a value no call here can produce, so the checks on done also prove that it was set.
  std::size_t done = 99;
  EXPECT_EQ(ReadRecords(rec, buf, 3, &done), kReadError);
  EXPECT_EQ(done, 2u);
  int64_t pos = 0;
  // Two whole records are 8 of the 10 bytes. The position must be just after them, not at byte 10
  // where the short read ran out, so that the next read meets the same half record again.
  ASSERT_EQ(FilePosRecords(rec, &pos), kOk);
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(ReadRecords(rec, buf, 1, &done), kReadError);  // only half a record
  EXPECT_EQ(done, 0u);
}

TEST_F(FilesTest, AccessOfTheFileMode) {
  SetFileMode(0x40);  // read only, deny none: the sharing mode is recorded
  ASSERT_EQ(OpenFile(rec, "C:\\DATA.BIN", 1), kOk);
  EXPECT_EQ(rec.mode, 0x40);
  EXPECT_EQ(WriteRecords(rec, "x"), kAccessDenied);
  (void)CloseFile(rec);
  SetFileMode(0x41);  // write only
  ASSERT_EQ(OpenFile(rec, "C:\\DATA.BIN", 1), kOk);
  char ch;
  EXPECT_EQ(ReadRecords(rec, &ch), kAccessDenied);
  EXPECT_EQ(WriteRecords(rec, "x"), kOk);
  (void)CloseFile(rec);
  // Opening for writing does not truncate, and the refused read did not move the position, so the
  // x replaces just the first byte.
  EXPECT_EQ(Content("DATA.BIN"), "x123456789");
  EXPECT_EQ(FileMode(), 0x41);
}

// Every write to /dev/full fails for lack of space. Records are not buffered, so WriteRecords
// itself reports the error and the close succeeds; the short text line waits in the buffer, so
// there the error first shows in CloseText.
TEST_F(FilesTest, FullDiskIsWriteError) {
  ASSERT_EQ(CreateFile(rec, "D:\\FULL", 1), kOk);
  std::size_t done = 99;
  EXPECT_EQ(WriteRecords(rec, "abc", 3, &done), kWriteError);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(CloseFile(rec), kOk);

  ASSERT_EQ(CreateText(text, "D:\\FULL"), kOk);
  EXPECT_EQ(WriteLine(text, "buffered"), kOk);
  EXPECT_EQ(CloseText(text), kWriteError);
}

// A real short write on a regular file: a file-size limit stops a write in
// the middle, as a full disk does.
class FileSizeLimit {
 public:
  // SIGXFSZ would by default kill the process on a write at the limit; ignored, it lets the write
  // come back short or fail. Only the soft limit is lowered, so the destructor can raise it again
  // without privileges. The limit holds for every regular file the process writes, so keep the
  // object's scope small.
  explicit FileSizeLimit(rlim_t bytes) {
    signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

 private:
  rlimit saved_{};
};

// With 100-byte records and a limit of 250 bytes, two records and half of the third fit; the half
// is cut off, which leaves 200 bytes. The second write starts at 200, gets 50 bytes in and is cut
// back to 200 again, the length before that call.
TEST_F(FilesTest, ShortWriteCutsBackToWholeRecords) {
  ASSERT_EQ(CreateFile(rec, "C:\\RECS.DAT", 100), kOk);
  std::string records(300, 'r');
  std::size_t done = 99;
  {
    FileSizeLimit limit(250);
    EXPECT_EQ(WriteRecords(rec, records.data(), 3, &done), kWriteError);
  }
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(std::filesystem::file_size(tmp / "c/RECS.DAT"), 200u);
  int64_t pos = 0;
  ASSERT_EQ(FilePosRecords(rec, &pos), kOk);
  EXPECT_EQ(pos, 2);
  {
    FileSizeLimit limit(250);
    EXPECT_EQ(WriteRecords(rec, records.data(), 1, &done), kWriteError);
  }
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(std::filesystem::file_size(tmp / "c/RECS.DAT"), 200u);
}

TEST_F(FilesTest, ShortWriteLeavesATextFileAsItWas) {
  tmp.Write("c/LOG.TXT", "old\r\n\x1A");
  std::string line(5000, 'n');
  {
    FileSizeLimit limit(3000);
    ASSERT_EQ(AppendText(text, "C:\\LOG.TXT"), kOk);
    EXPECT_EQ(WriteLine(text, line), kWriteError);  // the buffer overflows here
    // This line would fit under the limit, but after a failed write the file takes nothing more,
    // so no later line can land behind a lost one.
    EXPECT_EQ(WriteLine(text, "later"), kWriteError);
    EXPECT_EQ(CloseText(text), kWriteError);
  }
  EXPECT_EQ(Content("LOG.TXT"), "old\r\n\x1A");

  {
    FileSizeLimit limit(3000);
    ASSERT_EQ(CreateText(text, "C:\\NEW.TXT"), kOk);
    EXPECT_EQ(WriteLine(text, std::string(2000, 'a')), kOk);
    // The first line is 2002 bytes with its line end and stays under the limit; this one brings
    // the total to 4104, over 3000. The file was empty at open, so cutting back removes the first
    // line too, although its write returned kOk.
    EXPECT_EQ(WriteLine(text, std::string(2100, 'b')), kWriteError);
    EXPECT_EQ(CloseText(text), kWriteError);
  }
  EXPECT_EQ(Content("NEW.TXT"), "");
}

TEST_F(FilesTest, TextLineRules) {
  std::string x300(300, 'x'), y5000(5000, 'y');
  // The literals are split after \x1A because a hex escape takes every hex digit that follows, and
  // the a of "after" is one. Note the two CR rows: a CR inside a line is kept, but one that is the
  // last byte of the file is dropped.
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  } cases[] = {
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo", {"one", "two"}},
      {"a\rb\r\n", {"a\rb"}},
      {"\r\n\r\n", {"", ""}},
      {"end\r", {"end"}},
      {x300 + "\r\nnext\r\n", {std::string(255, 'x'), "next"}},
      {std::string(255, 'z') + "\r\n", {std::string(255, 'z')}},
      {y5000 + "\nz", {std::string(255, 'y'), "z"}},
      {"one\r\n\x1A" "after\r\n", {"one"}},
      {"one\x1A" "after", {"one"}},
      {"\x1A", {}},
      {"", {}},
  };
  for (const Case& k : cases) {
    tmp.Write("c/T.TXT", k.content);
    ASSERT_EQ(OpenTextRead(text, "C:\\T.TXT"), kOk);
    std::vector<std::string> lines;
    std::string line;
    // TextEof has to report a 1A mark as well as the real end; otherwise ReadLine would fail the
    // ASSERT on the rows that expect no lines.
    while (!TextEof(text)) {
      ASSERT_EQ(ReadLine(text, &line), kOk);
      lines.push_back(line);
    }
    EXPECT_EQ(lines, k.lines) << testing::PrintToString(k.content.substr(0, 40));
    EXPECT_EQ(ReadLine(text, &line), kReadError);
    EXPECT_EQ(CloseText(text), kOk);
  }
}

TEST_F(FilesTest, TextWritingAndModes) {
  ASSERT_EQ(CreateText(text, "C:\\OUT.TXT"), kOk);
  EXPECT_EQ(WriteLine(text, "first"), kOk);
  // WriteText adds no line end, so this and the next call together make the one line "second".
  EXPECT_EQ(WriteText(text, "sec"), kOk);
  EXPECT_EQ(WriteLine(text, "ond"), kOk);
  std::string line;
  EXPECT_EQ(ReadLine(text, &line), kFileNotOpenForInput);
  EXPECT_EQ(CloseText(text), kOk);
  EXPECT_EQ(Content("OUT.TXT"), "first\r\nsecond\r\n");

  ASSERT_EQ(OpenTextRead(text, "C:\\OUT.TXT"), kOk);
  // An open file used in the wrong direction has its own status, distinct from the kFileNotOpen
  // that the same calls give after the close.
  EXPECT_EQ(WriteLine(text, "no"), kFileNotOpenForOutput);
  EXPECT_EQ(CloseText(text), kOk);
  EXPECT_EQ(CloseText(text), kFileNotOpen);
  EXPECT_EQ(WriteLine(text, "no"), kFileNotOpen);
  EXPECT_EQ(ReadLine(text, &line), kFileNotOpen);

  ASSERT_EQ(CreateText(text, "C:\\OUT.TXT"), kOk);  // truncates
  EXPECT_EQ(CloseText(text), kOk);
  EXPECT_EQ(Content("OUT.TXT"), "");
}

TEST_F(FilesTest, AppendStartsAtTheFirstEndMarkOfTheLast128Bytes) {
  // 127 bytes behind a mark put it exactly on the first of the last 128 bytes, the furthest back
  // it is still found. With 200 behind it the mark is out of reach, so the text goes to the end of
  // the file and the mark stays.
  const std::string y127(127, 'y'), y200(200, 'y');
  struct Case {
    std::string before, after;
    bool starts_line;  // what is written begins a line of its own
  } cases[] = {
      {"old\r\n\x1A", "old\r\nnew\r\n", true},
      {"old\r\n", "old\r\nnew\r\n", true},
      {"", "new\r\n", true},
      {"\x1A", "new\r\n", true},
      {"old", "oldnew\r\n", false},
      {"old\r\n\x1A\x1A\x1A\x1A\x1A\x1A\x1A\x1A", "old\r\nnew\r\n", true},
      // What stood behind the mark was never read by anyone.
      {"a\x1A"
       "b\r\n",
       "anew\r\n", false},
      {"old\r\n\x1A"
       "junk after the mark\r\n\x1A",
       "old\r\nnew\r\n", true},
      // Only the last 128 bytes are searched.
      {"\x1A" + y127, "new\r\n", true},
      {"a\x1A" + y127, "anew\r\n", false},
      {"a\x1A" + y200, "a\x1A" + y200 + "new\r\n", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.before.substr(0, 30)));
    tmp.Write("c/LOG.TXT", k.before);
    ASSERT_EQ(AppendText(text, "c:\\log.txt"), kOk);
    // Must be asked before the first write, since it looks at what stands right before the place
    // of writing.
    EXPECT_EQ(AppendStartsLine(text), k.starts_line);
    EXPECT_EQ(WriteLine(text, "new"), kOk);
    EXPECT_EQ(CloseText(text), kOk);
    EXPECT_EQ(Content("LOG.TXT"), k.after);
  }
  // Opened and closed without a write: the file stays as it was.
  tmp.Write("c/LOG.TXT",
            "old\x1A\x1A"
            "x");
  ASSERT_EQ(AppendText(text, "C:\\LOG.TXT"), kOk);
  EXPECT_EQ(CloseText(text), kOk);
  EXPECT_EQ(Content("LOG.TXT"),
            "old\x1A\x1A"
            "x");
}

TEST_F(FilesTest, AFailedAppendPutsBackWhatStoodBehindTheMark) {
  // Writing starts at byte 5, over the two marks and the unread line. Cutting back to the old
  // length would not restore those 10 bytes, so they have to be written back.
  const std::string before =
      "old\r\n\x1A\x1A"
      "unread\r\n";
  tmp.Write("c/LOG.TXT", before);
  {
    FileSizeLimit limit(3000);
    ASSERT_EQ(AppendText(text, "C:\\LOG.TXT"), kOk);
    EXPECT_EQ(WriteLine(text, std::string(5000, 'n')), kWriteError);
    EXPECT_EQ(CloseText(text), kWriteError);
  }
  EXPECT_EQ(Content("LOG.TXT"), before);
}

// Runs body in count processes at once; true when every one ended with 0.
bool InProcesses(int count, const std::function<int(int)>& body) {
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    pid_t pid = fork();
    // _exit ends the child without running the parent's exit handlers or flushing its copied
    // output buffers a second time.
    if (pid == 0) _exit(body(i));
    children.push_back(pid);
  }
  bool all_well = true;
  for (pid_t pid : children) {
    int status = 0;
    // waitpid stands first and all_well last, so every child is still reaped after an earlier one
    // has failed.
    all_well = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
               all_well;
  }
  return all_well;
}

TEST_F(FilesTest, AppendsOfManyProcessesAtOnceAreWholeAndAllThere) {
  tmp.Write("c/SHARED.LOG", "first\r\n\x1A");
  constexpr int kProcesses = 8, kLines = 150;
  // Every line is a separate open, write and close, so the processes compete for the lock 1200
  // times. A child reports through its exit code, 1 for the open and 2 for the write or close,
  // because a failed expectation inside it would not reach the parent.
  ASSERT_TRUE(InProcesses(kProcesses, [](int p) {
    for (int n = 0; n < kLines; ++n) {
      TextFile f;
      if (AppendText(f, "C:\\SHARED.LOG") != kOk) return 1;
      // Every tenth line is longer than the buffer, so it goes out in parts.
      std::string line = "p" + std::to_string(p) + " n" + std::to_string(n) + " ";
      line += std::string(n % 10 == 0 ? 5000 : 40, char('a' + p));
      if (WriteLine(f, line) != kOk || CloseText(f) != kOk) return 2;
    }
    return 0;
  }));
  std::vector<std::string> lines;
  std::string content = Content("SHARED.LOG");
  for (std::size_t at = 0, end; (end = content.find("\r\n", at)) != std::string::npos;
       at = end + 2) {
    lines.push_back(content.substr(at, end - at));
  }
  ASSERT_EQ(lines.size(), std::size_t(1 + kProcesses * kLines));
  EXPECT_EQ(lines[0], "first");
  // The order among processes is open, so both lists are sorted before they are compared; only the
  // original first line must keep its place.
  std::sort(lines.begin() + 1, lines.end());
  std::vector<std::string> expected;
  for (int p = 0; p < kProcesses; ++p) {
    for (int n = 0; n < kLines; ++n) {
      expected.push_back("p" + std::to_string(p) + " n" + std::to_string(n) + " " +
                         std::string(n % 10 == 0 ? 5000 : 40, char('a' + p)));
    }
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_TRUE(std::equal(lines.begin() + 1, lines.end(), expected.begin(), expected.end()));
}

TEST_F(FilesTest, OneOfManyCreatorsMakesTheFileAndItsHeaderComesFirst) {
  constexpr int kProcesses = 8;
  ASSERT_TRUE(InProcesses(kProcesses, [](int p) {
    TextFile f;
    bool created = false;
    if (AppendOrCreateText(f, "C:\\NEW.ERR", &created) != kOk) return 1;
    // The header goes out under the same open that made the file. The lock is held from the
    // creation to CloseText, so no other process can get its report in first.
    if (created && WriteLine(f, "HEADER") != kOk) return 2;
    if (WriteLine(f, "report " + std::to_string(p)) != kOk || CloseText(f) != kOk) return 3;
    return 0;
  }));
  std::string content = Content("NEW.ERR");
  // rfind with position 0 can match only at the very start, so this tests for a prefix. The next
  // check searches from position 1 and so finds any second header.
  EXPECT_EQ(content.rfind("HEADER\r\nreport ", 0), 0u) << content;
  EXPECT_EQ(content.find("HEADER", 1), std::string::npos) << content;
  for (int p = 0; p < kProcesses; ++p) {
    EXPECT_NE(content.find("report " + std::to_string(p) + "\r\n"), std::string::npos);
  }

  // Starts as true so that the check below proves the call sets it to false for an existing file.
  bool created = true;
  ASSERT_EQ(AppendOrCreateText(text, "C:\\NEW.ERR", &created), kOk);
  EXPECT_FALSE(created);
  EXPECT_EQ(CloseText(text), kOk);
  EXPECT_EQ(AppendOrCreateText(text, "C:\\NODIR\\NEW.ERR", &created), kPathNotFound);
  EXPECT_EQ(AppendOrCreateText(text, "C:\\SUB", &created), kAccessDenied);
}

TEST_F(FilesTest, RecordLocksWaitForTheirHolderAndEndWithIt) {
  tmp.Write("c/RECS.DAT", std::string(400, 'r'));
  ASSERT_EQ(OpenFile(rec, "C:\\RECS.DAT", 100), kOk);
  // The child writes to ready once it holds its lock, and ends when it reads from release. Without
  // the first signal the parent could lock before the child does and the wait would not be tested.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t holder = fork();
  if (holder == 0) {
    RecordFile mine;
    char c = 0;
    if (OpenFile(mine, "C:\\RECS.DAT", 100) != kOk || LockRecords(mine, 1, 2) != kOk) _exit(1);
    if (write(ready[1], "x", 1) != 1 || read(release[0], &c, 1) != 1) _exit(2);
    _exit(0);  // the lock ends with the process
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(LockRecords(rec, 0, 1), kOk);  // record 0 is not the holder's
  EXPECT_EQ(UnlockRecords(rec, 0, 1), kOk);
  // LockRecords blocks this thread, so another one has to let the holder go.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(write(release[1], "x", 1), 1);
  });
  const int64_t start = MonotonicMs();
  // A count of 0 reaches from record 2 to the end and beyond, which overlaps the holder's records
  // 1 and 2 in record 2.
  EXPECT_EQ(LockRecords(rec, 2, 0), kOk);  // waits for the holder's end
  // The clock is read after the thread has started, so part of its 300 ms sleep may already be
  // over; 250 allows for that.
  EXPECT_GE(MonotonicMs() - start, 250);
  releaser.join();
  int status = 0;
  waitpid(holder, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  EXPECT_EQ(CloseFile(rec), kOk);
  EXPECT_EQ(LockRecords(rec, 0, 1), kFileNotOpen);
}

// These print to standard error because that is the stream EXPECT_EXIT matches its pattern
// against.
void PrintHandlerRan() { std::fprintf(stderr, "handler ran\n"); }
void PrintTeardown() { std::fprintf(stderr, "teardown\n"); }

TEST_F(FilesTest, LastLineUnendedSeesALastLineWithoutItsLineEnd) {
  // Only what stands before the first mark counts: in the last row that is a lone "a", and the
  // line end behind the mark does not help. A CR without an LF does not end a line either.
  const std::pair<const char*, bool> cases[] = {{"a\r\nb", true},
                                                {"a\r\n", false},
                                                {"a\n", false},
                                                {"a\r\nb\x1a", true},
                                                {"a\r\n\x1a", false},
                                                {"", false},
                                                {"\x1a", false},
                                                {"a\r", true},
                                                {"a\r\n\x1a\x1a\x1a", false},
                                                {"a\x1a"
                                                 "b\r\n",
                                                 true}};
  for (const auto& [content, unended] : cases) {
    tmp.Write("c/LIST.TXT", content);
    EXPECT_EQ(LastLineUnended("C:\\LIST.TXT"), unended) << testing::PrintToString(content);
  }
  EXPECT_FALSE(LastLineUnended("C:\\MISSING.TXT"));
  EXPECT_FALSE(LastLineUnended("C:\\SUB"));
}

// EXPECT_EXIT runs its block in a child process, so the handlers added there do not stay
// registered here. The pattern is anchored at both ends and fixes the whole order: exit handler,
// teardown, message, although the teardown was added first.
TEST(IoCheckDeathTest, HaltsWithTheStatusThroughTheExitHandlers) {
  IoCheck(kOk);  // returns
  EXPECT_EXIT(
      {
        AddMachineTeardown(PrintTeardown);
        AddExitHandler(PrintHandlerRan);
        IoCheck(kWriteError);
      },
      testing::ExitedWithCode(101), "^handler ran\nteardown\nRuntime error 101\n$");
}

}  // namespace
}  // namespace platform
