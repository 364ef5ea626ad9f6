#include "platform/upload_budget.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

class UploadBudgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TMPDIR", dir_.path().c_str(), 1);
    unsetenv("KELVORN_BUDGET");
  }
  void TearDown() override {
    CloseUploadBudget();
    unsetenv("TMPDIR");
  }
  TempDir dir_;
};

TEST_F(UploadBudgetTest, TheTextRoundTripsAndOddTextIsRefused) {
  UploadBudget b{12, 3456, 789, "more than 3456 bytes"};
  UploadBudget back;
  ASSERT_TRUE(ParseBudgetText(BudgetText(b), &back));
  EXPECT_EQ(back.members, 12);
  EXPECT_EQ(back.bytes, 3456);
  EXPECT_EQ(back.deadline_ms, 789);
  EXPECT_EQ(back.spent, "more than 3456 bytes");
  // A reason cannot break the layout.
  b.spent = "two\nlines";
  ASSERT_TRUE(ParseBudgetText(BudgetText(b), &back));
  EXPECT_EQ(back.spent, "two lines");
  for (const char* odd : {"", "1 2 3", "1 2\n\n", "1 2 3 4\n\n", "a b c\n\n"}) {
    EXPECT_FALSE(ParseBudgetText(odd, &back)) << odd;
  }
}

TEST_F(UploadBudgetTest, TheSettingsGiveTheStartAndTheDefaultsStandForOddValues) {
  setenv("KELVORN_MAX_MEMBERS", "25", 1);
  setenv("KELVORN_MAX_BYTES", "4096", 1);
  setenv("KELVORN_MAX_SECONDS", "7", 1);
  const int64_t now = MonotonicMs();
  UploadBudget b = BudgetFromEnvironment();
  EXPECT_EQ(b.members, 25);
  EXPECT_EQ(b.bytes, 4096);
  EXPECT_GE(b.deadline_ms, now + 7000);
  EXPECT_LT(b.deadline_ms, now + 60000);
  setenv("KELVORN_MAX_MEMBERS", "-3", 1);
  setenv("KELVORN_MAX_BYTES", "lots", 1);
  setenv("KELVORN_MAX_SECONDS", "0", 1);
  b = BudgetFromEnvironment();
  EXPECT_EQ(b.members, kDefaultMaxMembers);
  EXPECT_EQ(b.bytes, kDefaultMaxBytes);
  EXPECT_GE(b.deadline_ms, now + kDefaultMaxSeconds * 1000);
  for (const char* name : {"KELVORN_MAX_MEMBERS", "KELVORN_MAX_BYTES", "KELVORN_MAX_SECONDS"}) {
    unsetenv(name);
  }
}

TEST_F(UploadBudgetTest, DrawsReachEveryProgramStartedLaterAndEndWithTheBudget) {
  UploadBudget left;
  EXPECT_EQ(ReadUploadBudget(&left), BudgetAccess::kNone);
  ASSERT_EQ(OpenUploadBudget({100, 5000, 42, ""}), kOk);
  const char* path = getenv("KELVORN_BUDGET");
  ASSERT_NE(path, nullptr);
  const std::string file = path;
  EXPECT_EQ(file.rfind(HostTempDir() + "/kvbudget", 0), 0u) << file;

  // A child process draws; the parent sees it.
  pid_t child = fork();
  if (child == 0) {
    BudgetAccess a = UpdateUploadBudget([](UploadBudget& b) {
      b.members -= 10;
      b.bytes -= 1000;
    });
    _exit(a == BudgetAccess::kDone ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(ReadUploadBudget(&left), BudgetAccess::kDone);
  EXPECT_EQ(left.members, 90);
  EXPECT_EQ(left.bytes, 4000);
  EXPECT_EQ(left.deadline_ms, 42);

  CloseUploadBudget();
  EXPECT_EQ(getenv("KELVORN_BUDGET"), nullptr);
  EXPECT_EQ(HostLstatKind(file), HostKind::kMissing);
  EXPECT_EQ(ReadUploadBudget(&left), BudgetAccess::kNone);
}

TEST_F(UploadBudgetTest, ABudgetThatCannotBeMadeOrReadRefusesRatherThanVanishes) {
  if (getuid() == 0) {
    // root makes files anywhere: spoil the one made instead.
    ASSERT_EQ(OpenUploadBudget({1, 1, 1, ""}), kOk);
    ASSERT_EQ(truncate(getenv("KELVORN_BUDGET"), 0), 0);
  } else {
    chmod(dir_.path().c_str(), 0500);
    EXPECT_NE(OpenUploadBudget({1, 1, 1, ""}), kOk);
    chmod(dir_.path().c_str(), 0700);
    EXPECT_STREQ(getenv("KELVORN_BUDGET"), "/dev/null/no-budget");
  }
  ASSERT_NE(getenv("KELVORN_BUDGET"), nullptr);
  UploadBudget left;
  EXPECT_EQ(ReadUploadBudget(&left), BudgetAccess::kUnreadable);
  EXPECT_EQ(UpdateUploadBudget([](UploadBudget&) {}), BudgetAccess::kUnreadable);
}

}  // namespace
}  // namespace platform
