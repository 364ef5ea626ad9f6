// The upload's budget across stand-in runs, as kvorn695 opens it for one
// upload's screening and runs the stand-ins under it.

#include "tools/budget.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/upload_budget.h"
#include "tools/exit_codes.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

class BudgetTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    setenv("TMPDIR", dir_.MakeDir("tmp").c_str(), 1);
    setenv("KELVORN_CLAMAV_DB", KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb", 1);
    MakeDir("WORK");
    MakeDir("DL");
  }
  void TearDown() override {
    platform::CloseUploadBudget();
    unsetenv("TMPDIR");
    unsetenv("KELVORN_CLAMAV_DB");
  }
  void Open(int64_t members, int64_t bytes, int64_t seconds_from_now) {
    ASSERT_EQ(platform::OpenUploadBudget(
                  {members, bytes, platform::MonotonicMs() + seconds_from_now * 1000, ""}),
              0);
  }
  platform::UploadBudget Left() {
    platform::UploadBudget left;
    EXPECT_EQ(platform::ReadUploadBudget(&left), platform::BudgetAccess::kDone);
    return left;
  }
  // C:\DL\name: a ZIP of count members of size bytes each.
  void PutZip(const std::string& name, int count, std::size_t size) {
    std::vector<ZipMember> members;
    for (int i = 0; i < count; ++i) {
      members.push_back({name.substr(0, 1) + std::to_string(i) + ".TXT", SampleText(size, i)});
    }
    Write("DL/" + name, StoredZip(members));
  }
  int Extract(const std::string& name) {
    return Run("Pkunzip.exe", " -O C:\\DL\\" + name + " C:\\WORK");
  }
};

TEST_F(BudgetTest, TheBytesOfEveryExtractionComeFromOneBudget) {
  PutZip("A.ZIP", 2, 300);
  PutZip("B.ZIP", 2, 300);
  PutZip("C.ZIP", 1, 10);
  Open(100, 1000, 600);
  EXPECT_EQ(Extract("A.ZIP"), kDone) << Log();
  EXPECT_EQ(Left().bytes, 400);
  EXPECT_EQ(Left().members, 98);
  // Within the per-extraction limits, over what is left: refused, nothing
  // of it kept, and nothing more is done for the upload.
  EXPECT_EQ(Extract("B.ZIP"), kOverLimit) << Log();
  EXPECT_EQ(Names("WORK"), (std::vector<std::string>{"A0.TXT", "A1.TXT"}));
  EXPECT_FALSE(Left().spent.empty());
  EXPECT_EQ(Extract("C.ZIP"), kCannotCheck);
  EXPECT_EQ(Run("PKUNZIP.EXE", " -t C:\\DL\\C.ZIP"), kCannotCheck);
  EXPECT_EQ(Run("SCAN.EXE", " /a /Nomem /Nopause C:\\WORK"), kScanFailed);
  EXPECT_NE(Log().find("nothing more is done for this upload"), std::string::npos) << Log();
}

TEST_F(BudgetTest, TheMembersOfEveryExtractionComeFromOneBudget) {
  PutZip("A.ZIP", 3, 10);
  PutZip("B.ZIP", 3, 10);
  Open(5, 1 << 20, 600);
  EXPECT_EQ(Extract("A.ZIP"), kDone) << Log();
  EXPECT_EQ(Left().members, 2);
  EXPECT_EQ(Extract("B.ZIP"), kOverLimit) << Log();
}

TEST_F(BudgetTest, WithoutABudgetEachExtractionHasItsOwnLimits) {
  PutZip("A.ZIP", 2, 300);
  PutZip("B.ZIP", 2, 300);
  setenv("KELVORN_MAX_BYTES", "1000", 1);
  EXPECT_EQ(Extract("A.ZIP"), kDone) << Log();
  EXPECT_EQ(Extract("B.ZIP"), kDone) << Log();
  unsetenv("KELVORN_MAX_BYTES");
}

TEST_F(BudgetTest, WhenTheTimeIsOverNothingRunsAndWhatRunsIsStopped) {
  PutZip("A.ZIP", 1, 10);
  Open(100, 1 << 20, -1);
  EXPECT_EQ(Run("PKUNZIP.EXE", " -t C:\\DL\\A.ZIP"), kCannotCheck);
  EXPECT_EQ(Run("SCAN.EXE", " /a /Nomem /Nopause C:\\WORK"), kScanFailed);
  EXPECT_NE(Left().spent.find("time"), std::string::npos);
  platform::CloseUploadBudget();

  // An unzip that would take half a minute is stopped at the deadline.
  Write("SLOW/unzip", "#!/bin/sh\nsleep 30\n");
  ASSERT_TRUE(Tool({"chmod", "755", C("SLOW/unzip")}));
  const std::string path = getenv("PATH");
  setenv("PATH", (C("SLOW") + ":" + path).c_str(), 1);
  Open(100, 1 << 20, 2);
  const int64_t start = platform::MonotonicMs();
  const int code = Run("PKUNZIP.EXE", " -t C:\\DL\\A.ZIP");
  const int64_t took = platform::MonotonicMs() - start;
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(code, kCannotCheck) << Log();
  EXPECT_LT(took, 20000);
  EXPECT_NE(Left().spent.find("time"), std::string::npos);
}

TEST_F(BudgetTest, ABudgetThatCannotBeReadRefusesEverything) {
  PutZip("A.ZIP", 1, 10);
  setenv("KELVORN_BUDGET", "/dev/null/no-budget", 1);
  EXPECT_EQ(Extract("A.ZIP"), kCannotCheck);
  EXPECT_EQ(Run("SCAN.EXE", " /a /Nomem /Nopause C:\\WORK"), kScanFailed);
  EXPECT_TRUE(Names("WORK").empty());
  unsetenv("KELVORN_BUDGET");
}

}  // namespace
}  // namespace tools::testing
