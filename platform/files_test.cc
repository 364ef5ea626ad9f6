#include "platform/files.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "gtest/gtest.h"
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
    ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
    tmp.MakeDir("c/SUB");
    InitDrives("C=" + tmp / "c" + ";D=/dev");
    ASSERT_EQ(ChangeDir("C:\\"), kOk);
    SetFileMode(2);
  }
  void TearDown() override {
    if (rec.fd >= 0) CloseFile(rec);
    if (text.fd >= 0) CloseText(text);
  }

  std::string Content(const char* name) { return tmp.Read(std::string("c/") + name); }

  TempDir tmp;
  RecordFile rec;
  TextFile text;
};

TEST_F(FilesTest, OpenErrors) {
  struct Case {
    const char* what;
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
         SetFileMode(3);
         return OpenFile(rec, "C:\\DATA.BIN", 1);
       },
       kInvalidAccess},
  };
  for (const Case& k : cases) {
    SetFileMode(2);
    EXPECT_EQ(k.open(), k.error) << k.what;
    if (rec.fd >= 0) CloseFile(rec);
    if (text.fd >= 0) CloseText(text);
  }
  EXPECT_EQ(Content("RO.TXT"), "keep\r\n");  // never truncated
}

TEST_F(FilesTest, WritingNeverFollowsALink) {
  ASSERT_EQ(symlink((tmp / "c/DATA.BIN").c_str(), (tmp / "c/LINK.BIN").c_str()), 0);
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

TEST_F(FilesTest, RecordsReadWriteSeek) {
  ASSERT_EQ(CreateFile(rec, "C:\\Recs.Dat", 4), kOk);
  EXPECT_TRUE(std::filesystem::exists(tmp / "c/Recs.Dat"));  // created as given
  ASSERT_EQ(WriteRecords(rec, "AAAABBBBCCCC", 3), kOk);
  int64_t n = 0;
  ASSERT_EQ(FileSizeRecords(rec, &n), kOk);
  EXPECT_EQ(n, 3);
  ASSERT_EQ(SeekRecord(rec, 1), kOk);
  char buf[9] = {};
  ASSERT_EQ(ReadRecords(rec, buf, 2), kOk);
  EXPECT_STREQ(buf, "BBBBCCCC");
  ASSERT_EQ(FilePosRecords(rec, &n), kOk);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(SeekRecord(rec, 3), kOk);  // the end itself, for appending
  EXPECT_EQ(SeekRecord(rec, 4), kReadError);
  ASSERT_EQ(SeekRecord(rec, 1), kOk);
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
  std::size_t done = 99;
  EXPECT_EQ(ReadRecords(rec, buf, 3, &done), kReadError);
  EXPECT_EQ(done, 2u);
  int64_t pos = 0;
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
  CloseFile(rec);
  SetFileMode(0x41);  // write only
  ASSERT_EQ(OpenFile(rec, "C:\\DATA.BIN", 1), kOk);
  char ch;
  EXPECT_EQ(ReadRecords(rec, &ch), kAccessDenied);
  EXPECT_EQ(WriteRecords(rec, "x"), kOk);
  CloseFile(rec);
  EXPECT_EQ(Content("DATA.BIN"), "x123456789");
  EXPECT_EQ(FileMode(), 0x41);
}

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
    EXPECT_EQ(WriteLine(text, "later"), kWriteError);
    EXPECT_EQ(CloseText(text), kWriteError);
  }
  EXPECT_EQ(Content("LOG.TXT"), "old\r\n\x1A");

  {
    FileSizeLimit limit(3000);
    ASSERT_EQ(CreateText(text, "C:\\NEW.TXT"), kOk);
    EXPECT_EQ(WriteLine(text, std::string(2000, 'a')), kOk);
    EXPECT_EQ(WriteLine(text, std::string(2100, 'b')), kWriteError);
    EXPECT_EQ(CloseText(text), kWriteError);
  }
  EXPECT_EQ(Content("NEW.TXT"), "");
}

TEST_F(FilesTest, TextLineRules) {
  std::string x300(300, 'x'), y5000(5000, 'y');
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
  EXPECT_EQ(WriteText(text, "sec"), kOk);
  EXPECT_EQ(WriteLine(text, "ond"), kOk);
  std::string line;
  EXPECT_EQ(ReadLine(text, &line), kFileNotOpenForInput);
  EXPECT_EQ(CloseText(text), kOk);
  EXPECT_EQ(Content("OUT.TXT"), "first\r\nsecond\r\n");

  ASSERT_EQ(OpenTextRead(text, "C:\\OUT.TXT"), kOk);
  EXPECT_EQ(WriteLine(text, "no"), kFileNotOpenForOutput);
  EXPECT_EQ(CloseText(text), kOk);
  EXPECT_EQ(CloseText(text), kFileNotOpen);
  EXPECT_EQ(WriteLine(text, "no"), kFileNotOpen);
  EXPECT_EQ(ReadLine(text, &line), kFileNotOpen);

  ASSERT_EQ(CreateText(text, "C:\\OUT.TXT"), kOk);  // truncates
  EXPECT_EQ(CloseText(text), kOk);
  EXPECT_EQ(Content("OUT.TXT"), "");
}

TEST_F(FilesTest, AppendWritesOverTheEndMark) {
  struct Case {
    std::string before, after;
  } cases[] = {
      {"old\r\n\x1A", "old\r\nnew\r\n"},
      {"old\r\n", "old\r\nnew\r\n"},
      {"", "new\r\n"},
      {"\x1A", "new\r\n"},
      {"a\x1A" "b\r\n", "a\x1A" "b\r\nnew\r\n"},  // a mark inside stays
  };
  for (const Case& k : cases) {
    tmp.Write("c/LOG.TXT", k.before);
    ASSERT_EQ(AppendText(text, "c:\\log.txt"), kOk);
    EXPECT_EQ(WriteLine(text, "new"), kOk);
    EXPECT_EQ(CloseText(text), kOk);
    EXPECT_EQ(Content("LOG.TXT"), k.after) << testing::PrintToString(k.before);
  }
  // Opened and closed without a write: the mark stays.
  tmp.Write("c/LOG.TXT", "old\x1A");
  ASSERT_EQ(AppendText(text, "C:\\LOG.TXT"), kOk);
  EXPECT_EQ(CloseText(text), kOk);
  EXPECT_EQ(Content("LOG.TXT"), "old\x1A");
}

void PrintHandlerRan() { std::fprintf(stderr, "handler ran\n"); }
void PrintTeardown() { std::fprintf(stderr, "teardown\n"); }

TEST_F(FilesTest, LastLineUnendedSeesALastLineWithoutItsLineEnd) {
  const std::pair<const char*, bool> cases[] = {
      {"a\r\nb", true},   {"a\r\n", false}, {"a\n", false},     {"a\r\nb\x1a", true},
      {"a\r\n\x1a", false}, {"", false},      {"\x1a", false},  {"a\r", true}};
  for (const auto& [content, unended] : cases) {
    tmp.Write("c/LIST.TXT", content);
    EXPECT_EQ(LastLineUnended("C:\\LIST.TXT"), unended) << testing::PrintToString(content);
  }
  EXPECT_FALSE(LastLineUnended("C:\\MISSING.TXT"));
  EXPECT_FALSE(LastLineUnended("C:\\SUB"));
}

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
