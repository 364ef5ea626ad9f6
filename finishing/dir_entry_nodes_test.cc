// Two nodes rewriting one DIR entry at once: the entry is rewritten under a
// lock of its record and read again within it, so what another node wrote
// meanwhile is never overwritten with what was read before.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "finishing/dir_file.h"
#include "finishing/dir_record.h"
#include "platform/dos_error.h"
#include "platform/files.h"
#include "tests/run_test_fixture.h"

namespace finishing {
namespace {

using services::State;

class DirEntryNodesTest : public services::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    State.DirFilePath = "C:\\BBS\\DL\\DIR1";
    State.UploadNameAtStart = "FOO.ZIP";
    bbs.Write("BBS/DL/FOO.ZIP", std::string(1000, 'z'));
    bbs.WriteDirFile("BBS/DL/DIR1", {{"HEADER", "", 0, 0, 0x11},
                                     {"FOO     .ZIP", "A fine archive", 99, 0, 0x5A}});
  }
  void TearDown() override {
    if (node_ > 0) waitpid(node_, nullptr, 0);
    RunTest::TearDown();
  }

  // Another node: takes the lock of record 1, says so, and after hold_ms
  // writes it back renamed to new_name (its own conversion), then ends.
  void OtherNodeRenames(const std::string& new_name, int hold_ms) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    node_ = fork();
    ASSERT_GE(node_, 0);
    if (node_ == 0) {
      platform::RecordFile file;
      DirRecord record;
      int status = platform::OpenFile(file, State.DirFilePath, kDirRecordSize);
      if (status == platform::kOk) status = platform::LockRecords(file, 1, 1);
      if (status == platform::kOk) status = platform::SeekRecord(file, 1);
      if (status == platform::kOk) status = platform::ReadRecords(file, record.bytes.data());
      const char said = status == platform::kOk ? 'L' : 'X';
      if (write(ready[1], &said, 1) != 1) _exit(2);
      std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
      SetDirFileName(record, new_name);
      if (status == platform::kOk) status = platform::SeekRecord(file, 1);
      if (status == platform::kOk) status = platform::WriteRecords(file, record.bytes.data());
      if (status == platform::kOk) status = platform::CloseFile(file);  // the lock ends
      _exit(status == platform::kOk ? 0 : 1);
    }
    close(ready[1]);
    char said = 0;
    ASSERT_EQ(read(ready[0], &said, 1), 1);
    close(ready[0]);
    ASSERT_EQ(said, 'L');
  }
  int OtherNodeEnded() {
    int status = -1;
    waitpid(node_, &status, 0);
    node_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  DirRecord Entry() const { return bbs.DirRecords("BBS/DL/DIR1").at(1); }
  bool Update() { return UpdateDirEntry(State.UploadPath, State.UploadName, State.DirFilePath); }

  pid_t node_ = 0;
};

// This run found FOO.ZIP's entry before the other node's rename; it waits
// for the lock, finds the entry changed, and leaves it as the other wrote it.
TEST_F(DirEntryNodesTest, AnEntryAnotherNodeChangedMeanwhileIsLeftAsItWrote) {
  OtherNodeRenames("FOO     .ARJ", 300);
  EXPECT_FALSE(Update());
  EXPECT_EQ(OtherNodeEnded(), 0);
  const DirRecord entry = Entry();
  EXPECT_EQ(DirFileName(entry), "FOO     .ARJ");
  EXPECT_EQ(DirBlocks(entry), 99);
  EXPECT_TRUE(State.KeepGoing);  // no failure: the entry is simply no longer this upload's
  EXPECT_EQ(State.DirEntryName, "");
}

// The other node rewrote the entry under the same name: this run waited for
// it, and its own update, read again, comes after it.
TEST_F(DirEntryNodesTest, AnUpdateWaitsForTheOtherNodesLockAndComesAfterIt) {
  OtherNodeRenames("FOO     .ZIP", 300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Update());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  EXPECT_EQ(OtherNodeEnded(), 0);
  EXPECT_EQ(DirFileName(Entry()), "FOO     .ZIP");
  EXPECT_EQ(DirBlocks(Entry()), BlocksOfSize(1000));
}

}  // namespace
}  // namespace finishing
