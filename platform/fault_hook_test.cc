#include "platform/fault_hook.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_fs.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

// C: is a fresh directory holding the sub-directories VIRUS and DL.
class FaultHookTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    tmp.MakeDir("c/VIRUS");
    tmp.MakeDir("c/DL");
    tmp.Write("c/DL/FOO.ZIP", "upload");
    InitDrives("C=" + tmp / "c");
    ASSERT_EQ(ChangeDir("C:\\"), kOk);
  }
  void TearDown() override { SetFaultRulesForTest(""); }

  // Writes one line to a new text file at path; the status of the close.
  static int WriteOneLine(std::string_view path) {
    TextFile f;
    int error = CreateText(f, path);
    if (error != kOk) return error;
    error = WriteLine(f, "a line");
    // The line and its CR LF are 8 bytes, far below the 4096-byte buffer, so the one real write
    // happens in this close. That is why each call counts as one write against a rule, and why an
    // injected error shows up here.
    int closed = CloseText(f);
    return error != kOk ? error : closed;
  }

  TempDir tmp;
};

TEST_F(FaultHookTest, TheKthWriteToAMatchingFileFails) {
  ASSERT_EQ(SetFaultRulesForTest("write:*/VIRUS/*:2:ENOSPC"), 0);
  EXPECT_EQ(WriteOneLine("C:\\DL\\A.TXT"), kOk) << "another directory does not count";
  EXPECT_EQ(WriteOneLine("C:\\VIRUS\\A.TXT"), kOk) << "the first write";
  EXPECT_EQ(WriteOneLine("C:\\VIRUS\\B.TXT"), kWriteError) << "the second write";
  EXPECT_EQ(tmp.Read("c/VIRUS/B.TXT"), "") << "a failed text file is cut back";
  EXPECT_EQ(WriteOneLine("C:\\VIRUS\\C.TXT"), kOk) << "only the second";
}

TEST_F(FaultHookTest, AFullDiskStaysFull) {
  ASSERT_EQ(SetFaultRulesForTest("write:*/VIRUS/*:2+:EIO"), 0);
  RecordFile f;
  ASSERT_EQ(CreateFile(f, "C:\\VIRUS\\COPY.BIN", 4), kOk);
  // A value no call here would give, so the later checks prove that done was really set.
  std::size_t done = 9;
  EXPECT_EQ(WriteRecords(f, "abcd", 1, &done), kOk);
  EXPECT_EQ(WriteRecords(f, "efgh", 1, &done), kWriteError);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(WriteRecords(f, "ijkl", 1, &done), kWriteError);
  // Record writes are not buffered, so the close has nothing left to fail and reports success
  // after two failed writes.
  EXPECT_EQ(CloseFile(f), kOk);
  EXPECT_EQ(tmp.Read("c/VIRUS/COPY.BIN"), "abcd");
}

TEST_F(FaultHookTest, CreateRenameAndSpaceMeetTheirErrors) {
  // One query counts against both space rules: the first gives 4096 and also brings the "*" rule
  // to 1, so the second query is that rule's K = 2.
  ASSERT_EQ(SetFaultRulesForTest("create:*/NEW.TXT:1:EACCES;create:*/WORK:1:ENOSPC;"
                                 "rename:*/VIRUS/*:1:EXDEV;space:" +
                                 tmp.path() + "/c:1:4096;space:*:2:EIO"),
            0);
  TextFile text;
  EXPECT_EQ(CreateText(text, "C:\\DL\\NEW.TXT"), kAccessDenied);
  EXPECT_EQ(CreateText(text, "C:\\DL\\NEW.TXT"), kOk) << "only the first create";
  EXPECT_EQ(CloseText(text), kOk);
  EXPECT_EQ(MakeDir("C:\\WORK"), kAccessDenied);
  EXPECT_EQ(MakeDir("C:\\WORK"), kOk);

  EXPECT_EQ(RenameFile("C:\\DL\\FOO.ZIP", "C:\\VIRUS\\FOO.ZIP"), kNotSameDevice)
      << "a rule matches the rename's target";
  EXPECT_TRUE(HostLstatKind(tmp / "c/DL/FOO.ZIP") == HostKind::kRegular) << "nothing moved";
  EXPECT_EQ(RenameFile("C:\\DL\\FOO.ZIP", "C:\\VIRUS\\FOO.ZIP"), kOk);
  EXPECT_EQ(HostRenameNoReplace(tmp / "c/VIRUS/FOO.ZIP", tmp / "c/DL/FOO.ZIP"), kOk)
      << "the rule was for the first rename only";

  EXPECT_EQ(DiskFree(3), 4096);
  EXPECT_EQ(DiskFree(3), -1) << "the second query fails";
  EXPECT_GT(DiskFree(3), 0) << "the third is the file system's own";
}

TEST_F(FaultHookTest, HostWritesOfTheStandInsFailToo) {
  ASSERT_EQ(SetFaultRulesForTest("write:*/X.TMP:1:ENOSPC;rename:*/Y.TMP:1+:EIO"), 0);
  EXPECT_EQ(HostWriteNewFile(tmp / "c/X.TMP", "data"), kWriteError);
  EXPECT_TRUE(HostLstatKind(tmp / "c/X.TMP") == HostKind::kMissing) << "the failed file is removed";
  ASSERT_EQ(HostWriteNewFile(tmp / "c/X.TMP", "data"), kOk);
  EXPECT_EQ(HostRenameReplace(tmp / "c/X.TMP", tmp / "c/Y.TMP"), kAccessDenied);
  EXPECT_TRUE(HostLstatKind(tmp / "c/X.TMP") == HostKind::kRegular);
}

TEST_F(FaultHookTest, ANamedPointStopsTheProcess) {
  ASSERT_EQ(SetFaultRulesForTest("kill:Convert*:2"), 0);
  // The kill must hit a child, which inherits the armed rules, so that the test process survives
  // to read the status.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FaultPoint("ConvertStep");  // the first time: nothing
    // Does not match "Convert*", so the count stays at 1 until the next call makes it 2.
    FaultPoint("GifStep");
    FaultPoint("ConvertStep");  // the second: killed here
    // Reached only if the kill did not happen; the normal exit then fails the WIFSIGNALED check.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(FaultHookTest, RulesThatCannotBeUnderstoodAreLeftOut) {
  // Among the faults are a count of 0, a missing result, an unknown error name, negative free
  // bytes, a result on a kill and an empty target.
  const char* bad[] = {"write", "write:*:0:EIO", "write:*:1", "write:*:x:EIO",
                       "write:*:1:ENOTHING", "space:*:1:-5", "kill:P:1:EIO", "jump:*:1:EIO",
                       "write::1:EIO"};
  for (const char* rule : bad) {
    EXPECT_EQ(SetFaultRulesForTest(rule), 1) << rule;
    EXPECT_EQ(WriteOneLine("C:\\DL\\A.TXT"), kOk) << rule;
  }
  EXPECT_EQ(SetFaultRulesForTest("bogus;write:*/A.TXT:1+:EIO"), 1);
  EXPECT_EQ(WriteOneLine("C:\\DL\\A.TXT"), kWriteError) << "the good rule stays";
}

}  // namespace
}  // namespace platform
