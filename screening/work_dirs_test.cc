#include "screening/work_dirs.h"

#include <filesystem>

#include "platform/screen.h"
#include "screening/extraction.h"
#include "screening/screening_test_fixture.h"
#include "tests/message_line.h"

namespace screening {
namespace {

using kelvorn_test::HostFileExists;
using kelvorn_test::MessageText;
using kelvorn_test::ReadHostFile;

class WorkDirTest : public ScreeningTest {
 protected:
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const std::string& line : bbs.ErrorReportLines()) {
      if (line.rfind("[Error=", 0) == 0) reports.push_back(line);
    }
    return reports;
  }
  bool IsDir(const std::string& name) const {
    return std::filesystem::is_directory(bbs.Host(name));
  }
};

TEST_F(WorkDirTest, CreateDirMakesTheDirectory) {
  services::State.RunExitCode = 7;
  CreateDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_TRUE(IsDir("BBS/DL/$VSCAN$"));
  EXPECT_EQ(MessageText(), "C:\\BBS\\DL\\$VSCAN$ created...");
  EXPECT_EQ(services::State.RunExitCode, 7);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(WorkDirTest, ALeftOverWorkDirectoryIsEmptiedAndMadeAgain) {
  bbs.Write("BBS/DL/$VSCAN$/OLD.EXE", "left over");
  bbs.Write("BBS/DL/$VSCAN$/LOCKED.TXT", "read-only");
  std::filesystem::permissions(bbs.Host("BBS/DL/$VSCAN$/LOCKED.TXT"), std::filesystem::perms(0444));
  services::State.RunExitCode = 7;
  CreateDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_TRUE(IsDir("BBS/DL/$VSCAN$"));
  EXPECT_TRUE(Files("BBS/DL/$VSCAN$").empty());
  EXPECT_EQ(services::State.RunExitCode, 0);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(MessageText(), "C:\\BBS\\DL\\$VSCAN$ created...");
}

TEST_F(WorkDirTest, ALeftOverDirectoryWithASubDirectoryIsEmptiedAndExtractedInto) {
  bbs.Write("BBS/DL/$VSCAN$/OLD.EXE", "left over");
  bbs.MakeDir("BBS/DL/$VSCAN$/SUB");
  bbs.Write("BBS/DL/FOO.ZIP", "zip");
  CreateDir(services::State.WorkDir1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "[Error=5]  [C:\\BBS\\DL\\$VSCAN$] Error Deleting Directory",
                           "[Error=5]  [C:\\BBS\\DL\\$VSCAN$] Error Creating Directory...",
                       }));
  EXPECT_EQ(services::State.RunExitCode, 5);
  EXPECT_EQ(Files("BBS/DL/$VSCAN$"), std::vector<std::string>{"SUB"});
  EXPECT_TRUE(services::State.KeepGoing);

  InstallProgram("PKUNZIP.EXE", "echo member > \"$(host \"$3\")/MEMBER.TXT\"");
  ExtractArchive("C:\\BBS\\DL\\FOO.ZIP", services::State.WorkDir1);
  EXPECT_EQ(Files("BBS/DL/$VSCAN$"), (std::vector<std::string>{"MEMBER.TXT", "SUB"}));
  EXPECT_TRUE(services::State.KeepGoing);
}

TEST_F(WorkDirTest, TheQuarantineDirectoriesKeepWhatTheyHold) {
  for (const char* dir : {"VIRUS", "BAD-CRC"}) {
    SCOPED_TRACE(dir);
    bbs.Write(std::string(dir) + "/FOO.ZIP", "kept");
    services::State.RunExitCode = 7;
    platform::ResetScreenForTest();
    CreateDir(std::string("C:\\") + dir);
    EXPECT_EQ(ReadHostFile(bbs.Host(std::string(dir) + "/FOO.ZIP")), "kept");
    EXPECT_EQ(services::State.RunExitCode, 7);
    EXPECT_EQ(MessageText(), "");
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(WorkDirTest, ADirectoryThatCannotBeMadeIsReportedAfterOneMoreAttempt) {
  CreateDir("C:\\NODIR\\WORK");
  EXPECT_EQ(Reports(),
            std::vector<std::string>{"[Error=3]  [C:\\NODIR\\WORK] Error Creating Directory..."});
  EXPECT_EQ(services::State.RunExitCode, 3);
  EXPECT_TRUE(services::State.KeepGoing);
}

TEST_F(WorkDirTest, RemoveDirDeletesTheFilesAndTheDirectory) {
  bbs.Write("BBS/DL/$VSCAN$/A.EXE", "a");
  bbs.Write("BBS/DL/$VSCAN$/B.TXT", "b");
  std::filesystem::permissions(bbs.Host("BBS/DL/$VSCAN$/B.TXT"), std::filesystem::perms(0444));
  services::State.RunExitCode = 7;
  RemoveDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_EQ(MessageText(), "Directory C:\\BBS\\DL\\$VSCAN$ Successfully Removed");
  EXPECT_EQ(services::State.RunExitCode, 7);
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
}

TEST_F(WorkDirTest, RemoveDirOfAMissingDirectoryDoesNothing) {
  services::State.RunExitCode = 7;
  RemoveDir("C:\\BBS\\DL\\$CVT$");
  EXPECT_EQ(services::State.RunExitCode, 7);
  EXPECT_EQ(MessageText(), "");
  EXPECT_TRUE(Reports().empty());
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
}

TEST_F(WorkDirTest, RemoveDirPutsBackTheCurrentDriveAndDirectory) {
  platform::TempDir other;
  platform::InitDrives("C=" + bbs.root() + ";D=" + other.path());
  other.MakeDir("HERE");
  ASSERT_EQ(platform::ChangeDir("D:\\HERE"), 0);
  bbs.Write("BBS/DL/$VSCAN$/A.EXE", "a");
  RemoveDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_EQ(platform::CurrentDrive(), 4);
  EXPECT_EQ(platform::CurrentDir(), "D:\\HERE");
}

TEST_F(WorkDirTest, RemoveDirIsNotRecursiveAndLeavesHiddenFiles) {
  bbs.Write("BBS/DL/$VSCAN$/SUB/INNER.TXT", "inner");
  bbs.Write("BBS/DL/$VSCAN$/A.EXE", "a");
  RemoveDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_EQ(Files("BBS/DL/$VSCAN$"), std::vector<std::string>{"SUB"});
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/$VSCAN$/SUB/INNER.TXT")), "inner");
  EXPECT_EQ(services::State.RunExitCode, 5);
  EXPECT_EQ(Reports(),
            std::vector<std::string>{"[Error=5]  [C:\\BBS\\DL\\$VSCAN$] Error Deleting Directory"});

  bbs.Write("BBS/DL/$CVT$/H.TXT", "hidden");
  if (MakeHidden("C:\\BBS\\DL\\$CVT$\\H.TXT")) {
    RemoveDir("C:\\BBS\\DL\\$CVT$");
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/$CVT$/H.TXT")), "hidden");
  }
}

TEST_F(WorkDirTest, ALinkInAWorkDirectoryIsRemovedWithoutTouchingItsTarget) {
  bbs.Write("BBS/DL/KEEP.ZIP", "an upload");
  bbs.MakeDir("BBS/DL/$VSCAN$");
  std::filesystem::create_symlink(bbs.Host("BBS/DL/KEEP.ZIP"), bbs.Host("BBS/DL/$VSCAN$/LINK.ZIP"));
  RemoveDir("C:\\BBS\\DL\\$VSCAN$");
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/KEEP.ZIP")), "an upload");
}

}  // namespace
}  // namespace screening
