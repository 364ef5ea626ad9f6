#include "screening/extraction.h"

#include <filesystem>

#include "platform/drives.h"
#include "platform/screen.h"
#include "services/programs.h"
#include "screening/screening_test_fixture.h"
#include "tests/message_line.h"

namespace screening {
namespace {

using kelvorn_test::HostFileExists;
using kelvorn_test::MessageText;

class ExtractArchiveTest : public ScreeningTest {
 protected:
  // Every archiver records its name and its arguments, one per line.
  void InstallArchivers(int code = 0) {
    for (const char* name :
         {"PKUNZIP.EXE", "ARJ.EXE", "LHA.EXE", "PKXARC.COM", "PAK.EXE", "ZOO.EXE"}) {
      InstallProgram(name, std::string("printf '%s\\n' ") + name +
                               " \"$@\" >> \"$ROOT/CALLS.TXT\"\nexit " + std::to_string(code));
    }
  }
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const std::string& line : bbs.ErrorReportLines()) {
      if (line.rfind("[Error=", 0) == 0) reports.push_back(line);
    }
    return reports;
  }
};

TEST_F(ExtractArchiveTest, EachArchiveTypeHasItsArchiverAndCommandTail) {
  InstallArchivers();
  struct Case {
    const char* archive;
    std::vector<std::string> call;
  } cases[] = {
      {"FOO.ZIP", {"PKUNZIP.EXE", "-O", "C:\\BBS\\DL\\FOO.ZIP", "C:\\BBS\\DL\\$VSCAN$"}},
      {"FOO.ARJ", {"ARJ.EXE", "e", "-y", "C:\\BBS\\DL\\FOO.ARJ", "C:\\BBS\\DL\\$VSCAN$\\"}},
      {"FOO.LZH", {"LHA.EXE", "e", "C:\\BBS\\DL\\FOO.LZH", "C:\\BBS\\DL\\$VSCAN$\\"}},
      {"GAME.ICE", {"LHA.EXE", "e", "C:\\BBS\\DL\\GAME.ICE", "C:\\BBS\\DL\\$VSCAN$\\"}},
      {"FOO.ARC", {"PKXARC.COM", "-r", "C:\\BBS\\DL\\FOO.ARC", "C:\\BBS\\DL\\$VSCAN$"}},
      {"FOO.PAK", {"PAK.EXE", "e", "/WA", "C:\\BBS\\DL\\FOO.PAK", "C:\\BBS\\DL\\$VSCAN$"}},
      {"FOO.ZOO", {"ZOO.EXE", "-extract", "C:\\BBS\\DL\\FOO.ZOO", "C:\\BBS\\DL\\$VSCAN$"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    bbs.Remove("CALLS.TXT");
    const std::string archive = std::string("C:\\BBS\\DL\\") + c.archive;
    bbs.Write(std::string("BBS/DL/") + c.archive, "archive");
    services::State.RunExitCode = 7;
    ExtractArchive(archive, "C:\\BBS\\DL\\$VSCAN$");
    EXPECT_EQ(Calls(), c.call);
    EXPECT_EQ(services::State.RunExitCode, 0);
    EXPECT_TRUE(services::State.KeepGoing);
    EXPECT_EQ(MessageText(), "UnCompressing " + archive + " All Done!");
  }
  EXPECT_TRUE(Reports().empty());
}

// The nested search goes on extracting after a failed level has cleared
// KeepGoing; an archiver that then works is no failure of its own.
TEST_F(ExtractArchiveTest, AnEarlierFailureIsNotCountedAgainstAWorkingArchiver) {
  InstallArchivers();
  bbs.Write("BBS/DL/FOO.ZIP", "archive");
  services::State.KeepGoing = false;
  ExtractArchive("C:\\BBS\\DL\\FOO.ZIP", "C:\\BBS\\DL\\$VSCAN$");
  EXPECT_EQ(MessageText(), "UnCompressing C:\\BBS\\DL\\FOO.ZIP All Done!");
  EXPECT_FALSE(services::State.KeepGoing);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ExtractArchiveTest, AnArchiverErrorIsReportedWithTheWholeCommand) {
  InstallArchivers(3);
  struct Case {
    const char* archive;
    std::string report;
  } cases[] = {
      {"FOO.ZIP",
       "[Error=3]  [UnCompressing Pkunzip.exe  -O C:\\BBS\\DL\\FOO.ZIP C:\\BBS\\DL\\$VSCAN$]"},
      {"FOO.ARJ",
       "[Error=3]  [UnCompressing ARJ.EXE  e -y C:\\BBS\\DL\\FOO.ARJ C:\\BBS\\DL\\$VSCAN$\\]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    bbs.Remove("KELVORN/KELVORN.ERR");
    services::State.KeepGoing = true;
    const std::string archive = std::string("C:\\BBS\\DL\\") + c.archive;
    ExtractArchive(archive, "C:\\BBS\\DL\\$VSCAN$");
    std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 2u);  // RunProgram's own, then the extraction's
    EXPECT_EQ(reports[1], c.report);
    EXPECT_EQ(services::State.RunExitCode, 3);
    EXPECT_FALSE(services::State.KeepGoing);
    EXPECT_EQ(MessageText(), "UnCompressing " + archive + " Error Uncompressing!");
  }
}

TEST_F(ExtractArchiveTest, OnlyArchiveUploadsAreExtracted) {
  InstallArchivers();
  for (services::FileKind kind : {services::FileKind::Other, services::FileKind::GifPicture}) {
    services::State.UploadKind = kind;
    services::State.RunExitCode = 7;
    ExtractArchive("C:\\BBS\\DL\\FOO.ZIP", "C:\\BBS\\DL\\$VSCAN$");
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(services::State.RunExitCode, 7);
    EXPECT_EQ(MessageText(), "");
  }
}

// Also after an earlier nested level has cleared KeepGoing, a missing
// archiver is a failed extraction, never " All Done!".
TEST_F(ExtractArchiveTest, AnArchiverMissingFromThePathFailsTheExtraction) {
  for (bool going : {true, false}) {
    SCOPED_TRACE(going);
    bbs.Remove("KELVORN/KELVORN.ERR");
    platform::ResetScreenForTest();
    services::State.KeepGoing = going;
    services::State.RunExitCode = 7;
    ExtractArchive("C:\\BBS\\DL\\FOO.ZIP", "C:\\BBS\\DL\\$VSCAN$");
    EXPECT_FALSE(services::State.KeepGoing);
    EXPECT_EQ(services::State.RunExitCode, 0);
    EXPECT_EQ(MessageText(), "Unable to locate Pkunzip.exe Error Uncompressing!");
    EXPECT_EQ(Reports(),
              std::vector<std::string>{"[Error=2] Pkunzip.exe not found in your DOS Path."});
  }
}

TEST_F(ExtractArchiveTest, AnArchiverDosCannotStartFailsTheExtraction) {
  InstallArchivers();
  std::filesystem::permissions(bbs.Host("BIN/ARJ.EXE"), std::filesystem::perms(0644));
  ExtractArchive("C:\\BBS\\DL\\FOO.ARJ", "C:\\BBS\\DL\\$VSCAN$");
  EXPECT_FALSE(services::State.KeepGoing);
  EXPECT_EQ(services::State.RunExitCode, 5);
  EXPECT_EQ(MessageText(), "UnCompressing C:\\BBS\\DL\\FOO.ARJ Error Uncompressing!");
  EXPECT_EQ(Reports(), std::vector<std::string>{"[Error=5]  [DOS Report] Access denied: ARJ.EXE"});
}

TEST_F(ExtractArchiveTest, ACommandTooLongForItsFieldIsNotRunCutShort) {
  InstallArchivers();
  const std::string dir = "BBS/" + std::string(100, 'L');
  bbs.Write(dir + "/FOO.ZIP", "zip");
  const std::string dos_dir = "C:\\BBS\\" + std::string(100, 'L');
  ExtractArchive(dos_dir + "\\FOO.ZIP", dos_dir + "\\$VSCAN$");
  EXPECT_TRUE(Calls().empty());
  EXPECT_FALSE(services::State.KeepGoing);
  EXPECT_EQ(services::State.RunExitCode, services::kCommandTooLong);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "[Error=206]  [Program Not Run] Command Line Too Long: Pkunzip.exe");
}

TEST_F(ExtractArchiveTest, ShortSpaceIsLoggedAndTheExtractionStillRuns) {
  InstallArchivers();
  const int64_t free = platform::DiskFree(3);
  ASSERT_GT(free, 0);
  bbs.Write("BBS/DL/FOO.ZIP", "");
  std::error_code ec;
  std::filesystem::resize_file(bbs.Host("BBS/DL/FOO.ZIP"), static_cast<uintmax_t>(free / 2),
                               ec);
  if (ec) GTEST_SKIP() << "no sparse file here";
  ExtractArchive("C:\\BBS\\DL\\FOO.ZIP", "C:\\BBS\\DL\\$VSCAN$");
  EXPECT_TRUE(Logged(C(7) + "  Not Enough Space to UnCompress FOO.ZIP"));
  EXPECT_EQ(Calls().size(), 4u);  // the archiver ran all the same
  EXPECT_TRUE(services::State.KeepGoing);
}

}  // namespace
}  // namespace screening
