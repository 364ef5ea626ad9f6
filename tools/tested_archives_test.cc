#include "tools/tested_archives.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "platform/test_marks.h"
#include "platform/upload_budget.h"
#include "tools/test_support.h"

namespace tools {
namespace {

using testing::SampleText;
using testing::StoredZip;
using testing::StandInTest;

class TestedArchivesTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    setenv("TMPDIR", dir_.MakeDir("tmp").c_str(), 1);
    MakeDir("DL");
    ASSERT_EQ(platform::OpenTestMarks(), platform::kOk);
  }
  void TearDown() override {
    platform::CloseUploadBudget();
    platform::CloseTestMarks();
    unsetenv("TMPDIR");
  }
  // Lets the file system's clock move on, so that a change made next has
  // times of its own even where they are coarse.
  static void Later() { usleep(20000); }
};

TEST_F(TestedArchivesTest, AMarkHoldsForTheVersionTestedAndNoOther) {
  const std::string archive = Write("DL/UP.ARJ", "archive bytes");
  EXPECT_FALSE(FormatTestMark(ArchiveFormat::kArj, archive).PassedBefore());
  FormatTestMark(ArchiveFormat::kArj, archive).NotePassed();
  EXPECT_TRUE(FormatTestMark(ArchiveFormat::kArj, archive).PassedBefore());
  EXPECT_FALSE(FormatTestMark(ArchiveFormat::kLzh, archive).PassedBefore());

  struct Case {
    const char* what;
    void (*change)(const std::string& path);
  } cases[] = {
      {"rewritten with the same bytes",
       [](const std::string& p) { ASSERT_EQ(platform::HostRemoveFile(p), 0);
                                  ASSERT_EQ(platform::HostWriteNewFile(p, "archive bytes"), 0); }},
      {"changed in place", [](const std::string& p) { std::filesystem::resize_file(p, 13); }},
      {"grown", [](const std::string& p) { std::filesystem::resize_file(p, 14); }},
      {"replaced by a copy",
       [](const std::string& p) {
         ASSERT_EQ(platform::HostCopyFile(p, p + ".NEW"), 0);
         ASSERT_EQ(platform::HostRenameReplace(p + ".NEW", p), 0);
       }},
      {"a link in its place",
       [](const std::string& p) {
         ASSERT_EQ(platform::HostRenameReplace(p, p + ".OLD"), 0);
         std::filesystem::create_symlink(p + ".OLD", p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(archive);
    std::filesystem::remove(archive + ".OLD");
    ASSERT_EQ(platform::HostWriteNewFile(archive, "archive bytes"), 0);
    FormatTestMark(ArchiveFormat::kArj, archive).NotePassed();
    ASSERT_TRUE(FormatTestMark(ArchiveFormat::kArj, archive).PassedBefore());
    Later();
    c.change(archive);
    EXPECT_FALSE(FormatTestMark(ArchiveFormat::kArj, archive).PassedBefore());
  }
}

TEST_F(TestedArchivesTest, AnArchiveChangedDuringItsTestIsNotMarked) {
  const std::string archive = Write("DL/UP.ARJ", "archive bytes");
  const FormatTestMark mark(ArchiveFormat::kArj, archive);
  Later();
  std::filesystem::resize_file(archive, 5);
  mark.NotePassed();
  EXPECT_FALSE(mark.PassedBefore());
  EXPECT_FALSE(FormatTestMark(ArchiveFormat::kArj, archive).PassedBefore());
}

TEST_F(TestedArchivesTest, WithoutTheRunsDirectoryNothingIsMarked) {
  const std::string archive = Write("DL/UP.ARJ", "archive bytes");
  for (const char* dir : {"", "/dev/null/no-marks", "MARKS"}) {
    SCOPED_TRACE(dir);
    platform::CloseTestMarks();
    if (*dir != '\0') setenv("KELVORN_TESTED", dir, 1);
    FormatTestMark(ArchiveFormat::kArj, archive).NotePassed();
    EXPECT_FALSE(FormatTestMark(ArchiveFormat::kArj, archive).PassedBefore());
  }
  unsetenv("KELVORN_TESTED");
  EXPECT_EQ(Names("DL"), std::vector<std::string>{"UP.ARJ"});  // no mark beside it
}

TEST_F(TestedArchivesTest, TheMarksGoWithTheirDirectory) {
  const std::string archive = Write("DL/UP.ARJ", "archive bytes");
  const std::string dir = platform::TestMarksDir();
  ASSERT_FALSE(dir.empty());
  FormatTestMark(ArchiveFormat::kArj, archive).NotePassed();
  ASSERT_TRUE(FormatTestMark(ArchiveFormat::kArj, archive).PassedBefore());
  platform::CloseTestMarks();
  EXPECT_EQ(platform::HostLstatKind(dir), platform::HostKind::kMissing);
  ASSERT_EQ(platform::OpenTestMarks(), platform::kOk);
  EXPECT_FALSE(FormatTestMark(ArchiveFormat::kArj, archive).PassedBefore());
}

// Through the stand-ins, as kvorn695 runs them: the upload's test marks it,
// and its extractions (for the scan, within the upload's budget, and for
// the conversion, after it) run no second test, unless the upload changed
// in between or the run has no marks. Every run of the real arj's test is
// counted by a program in front of it.
TEST_F(TestedArchivesTest, TheExtractionOfAnArchiveTestedAlreadyRunsNoSecondTest) {
  std::string real_arj;
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    if (platform::HostLstatKind(std::string(dir) + "/arj") != platform::HostKind::kMissing) {
      real_arj = std::string(dir) + "/arj";
      break;
    }
  }
  if (real_arj.empty()) GTEST_SKIP() << "arj is not installed";
  const std::string tests = dir_.path() + "/arj-tests";
  const std::string wrapper = dir_.Write(
      "fakebin/arj", "#!/bin/sh\n[ \"$1\" = t ] && echo t >> '" + tests + "'\nexec " + real_arj +
                         " \"$@\"\n");
  ASSERT_TRUE(Tool({"chmod", "755", wrapper}));
  const std::string path = getenv("PATH");
  setenv("PATH", (dir_.path() + "/fakebin:" + path).c_str(), 1);
  auto count = [&]() {
    const std::string text = dir_.Read("arj-tests");
    return std::count(text.begin(), text.end(), 't');
  };

  Write("SRC/README.TXT", SampleText(3000, 1));
  Write("SRC/GAME.EXE", SampleText(5000, 2));
  ASSERT_TRUE(Tool({"arj", "a", "-e", "-y", C("DL/UP.ARJ"), C("SRC/README.TXT"), C("SRC/GAME.EXE")}));
  const std::string extract = " e -y C:\\DL\\UP.ARJ C:\\DL\\$VSCAN$\\";
  MakeDir("DL/$VSCAN$");
  ASSERT_EQ(platform::OpenUploadBudget(platform::BudgetFromEnvironment()), platform::kOk);
  EXPECT_EQ(Run("ARJ.EXE", " t C:\\DL\\UP.ARJ"), 0) << Log();
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(Run("ARJ.EXE", extract), 0) << Log();
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"GAME.EXE", "README.TXT"}));
  platform::CloseUploadBudget();
  MakeDir("DL/$CVT$");
  EXPECT_EQ(Run("ARJ.EXE", " e -y C:\\DL\\UP.ARJ C:\\DL\\$CVT$\\"), 0) << Log();
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(Names("DL/$CVT$"), (std::vector<std::string>{"GAME.EXE", "README.TXT"}));

  // Made anew with the same members: another archive, tested again.
  Later();
  std::filesystem::remove(C("DL/UP.ARJ"));
  ASSERT_TRUE(Tool({"arj", "a", "-e", "-y", C("DL/UP.ARJ"), C("SRC/README.TXT"), C("SRC/GAME.EXE")}));
  std::filesystem::remove_all(C("DL/$VSCAN$"));
  MakeDir("DL/$VSCAN$");
  EXPECT_EQ(Run("ARJ.EXE", extract), 0) << Log();
  EXPECT_EQ(count(), 2);

  // A run without marks tests at every extraction.
  platform::CloseTestMarks();
  std::filesystem::remove_all(C("DL/$VSCAN$"));
  MakeDir("DL/$VSCAN$");
  EXPECT_EQ(Run("ARJ.EXE", " t C:\\DL\\UP.ARJ"), 0) << Log();
  EXPECT_EQ(Run("ARJ.EXE", extract), 0) << Log();
  EXPECT_EQ(count(), 4);
  setenv("PATH", path.c_str(), 1);
}

// The ZIP extraction's own check of the local entries against the central
// directory is the first half of the ZIP test: a mark of a passed test
// stands for it. A gap before the central directory fails the check.
TEST_F(TestedArchivesTest, TheZipExtractionTakesAPassedTestForItsStructureCheck) {
  std::string zip = StoredZip({{"A.TXT", "a"}, {"B.TXT", "b"}});
  const std::size_t end = zip.rfind("PK\x05\x06");
  ASSERT_NE(end, std::string::npos);
  uint32_t directory = 0;
  for (int i = 3; i >= 0; --i) directory = directory << 8 | uint8_t(zip[end + 16 + std::size_t(i)]);
  zip.insert(directory, 10, 'x');
  directory += 10;
  for (int i = 0; i < 4; ++i) zip[end + 10 + 16 + std::size_t(i)] = char(directory >> (8 * i));
  Write("DL/GAP.ZIP", zip);
  const std::string extract = " -O C:\\DL\\GAP.ZIP C:\\DL\\$VSCAN$";
  MakeDir("DL/$VSCAN$");
  EXPECT_EQ(Run("Pkunzip.exe", extract), 1) << Log();
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"A.TXT", "B.TXT"}));

  FormatTestMark(ArchiveFormat::kZip, C("DL/GAP.ZIP")).NotePassed();  // as a passed test leaves it
  std::filesystem::remove_all(C("DL/$VSCAN$"));
  MakeDir("DL/$VSCAN$");
  EXPECT_EQ(Run("Pkunzip.exe", extract), 0) << Log();
  EXPECT_EQ(Names("DL/$VSCAN$"), (std::vector<std::string>{"A.TXT", "B.TXT"}));
}

}  // namespace
}  // namespace tools
