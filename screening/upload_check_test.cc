#include "screening/upload_check.h"

#include <unistd.h>

#include <filesystem>

#include "screening/screening_test_fixture.h"
#include "tests/upload_dir.h"
#include "tests/step_end.h"

namespace screening {
namespace {

using kelvorn_test::DirEntryFields;
using kelvorn_test::ReadHostFile;

class CheckUploadTest : public ScreeningTest {
 protected:
  void SetUp() override {
    ScreeningTest::SetUp();
    bbs.WriteDirFile("BBS/DL/DIR1", {{"HEADER", "T.A.G."}, {"FOO     .ZIP", "Foo", 7, 9}});
  }
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const std::string& line : bbs.ErrorReportLines()) {
      if (line.rfind("[Error=", 0) == 0) reports.push_back(line);
    }
    return reports;
  }
};

TEST_F(CheckUploadTest, TheKindComesFromTheArchiveType) {
  struct Case {
    const char* name;
    services::FileKind kind;
  } cases[] = {
      {"README.TXT", services::FileKind::Other},     {"PICTURE.GIF", services::FileKind::GifPicture},
      {"GAME.ICE", services::FileKind::Archive},     {"FOO.ZIP", services::FileKind::Archive},
      {"FOO.ARJ", services::FileKind::Archive},      {"FOO.LZH", services::FileKind::Archive},
      {"FOO.ARC", services::FileKind::Archive},      {"FOO.PAK", services::FileKind::Archive},
      {"FOO.ZOO", services::FileKind::Archive},      {"FOO.EXE", services::FileKind::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bbs.Write(std::string("BBS/DL/") + c.name, "data");
    services::State.UploadName = c.name;
    services::State.UploadKind = services::FileKind::Other;
    if (c.kind == services::FileKind::Other) services::State.UploadKind = services::FileKind::Archive;
    EXPECT_EQ(CheckUpload(), services::StepOutcome::kGoOn);
    EXPECT_EQ(services::State.UploadKind, c.kind);
    EXPECT_TRUE(services::State.KeepGoing);
  }
}

TEST_F(CheckUploadTest, AMissingUploadEndsTheRun) {
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(CheckUpload()), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(Logged(C(2) + "  FOO.ZIP Not Found Kelvorn Aborted"));
  EXPECT_TRUE(Logged(C(7) + "  Kelvorn encountered an error and aborted..."));
  EXPECT_EQ(Reports(), std::vector<std::string>{"[Error=2]  [C:\\BBS\\DL\\FOO.ZIP] File Not Found..."});
}

TEST_F(CheckUploadTest, AMissingUploadDirectoryIsReportedWithItsError) {
  services::State.UploadPath = "C:\\BBS\\NODIR\\";
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(CheckUpload()), testing::ExitedWithCode(0), "");
  EXPECT_EQ(Reports(),
            std::vector<std::string>{"[Error=3]  [C:\\BBS\\NODIR\\FOO.ZIP] File Not Found..."});
}

TEST_F(CheckUploadTest, AHiddenUploadIsNotFound) {
  bbs.Write("BBS/DL/FOO.ZIP", "data");
  if (!MakeHidden("C:\\BBS\\DL\\FOO.ZIP")) GTEST_SKIP() << "no DOS attributes here";
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(CheckUpload()), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(Logged(C(2) + "  FOO.ZIP Not Found Kelvorn Aborted"));
}

TEST(IsPlainDosNameTest, OnlyPlainEightThreeNamesPass) {
  struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"FOO.ZIP", true},
      {"GAMEDISK.ARJ", true},
      {"A", true},
      {"README", true},
      {"A.C", true},
      {"$VSCAN$", true},
      {"!#$%&'(.)-@", true},
      {"!#$%&'().{}~", true},
      {"-@^_`.~", true},
      {std::string("\x80\xE9.ZIP"), true},
      {"foo.zip", true},
      {"", false},
      {".ZIP", false},
      {"FOO.", false},
      {"NINECHARS.ZIP", false},
      {"FOO.ZIPX", false},
      {"A.B.C", false},
      {"..\\SECRET.ZIP", false},
      {"DL\\FOO.ZIP", false},
      {"C:FOO.ZIP", false},
      {"*.ZIP", false},
      {"FOO?.ZIP", false},
      {"FOO ZIP", false},
      {"FOO.ZIP ", false},
      {"FOO\t.ZIP", false},
      {std::string("FO\x01.ZIP"), false},
      {std::string("FO\x7F.ZIP"), false},
      {"FOO|X.ZIP", false},
      {"FOO>X", false},
      {"A+B.ZIP", false},
      {"A,B.ZIP", false},
      {"A;B.ZIP", false},
      {"A=B.ZIP", false},
      {"A[B].ZIP", false},
      {"A\"B.ZIP", false},
      {"A/B.ZIP", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlainDosName(c.name), c.plain) << c.name;
  }
}

TEST_F(CheckUploadTest, ANameReachingOutsideTheUploadDirectoryIsRefused) {
  bbs.Write("BBS/SECRET.ZIP", "not an upload");
  services::State.UploadName = "..\\SECRET.ZIP";
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(CheckUpload()), testing::ExitedWithCode(0), "");
  EXPECT_EQ(Reports(), std::vector<std::string>{
                           "[Error=2]  [C:\\BBS\\DL\\..\\SECRET.ZIP] Not A Plain DOS File Name..."});
  EXPECT_TRUE(Logged(C(2) + "  ..\\SECRET.ZIP Is No Valid File Name Kelvorn Aborted"));
  EXPECT_TRUE(Logged(C(7) + "  Kelvorn encountered an error and aborted..."));
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/SECRET.ZIP")), "not an upload");
}

TEST_F(CheckUploadTest, ARefusedNameLeavesTheDirFileAlone) {
  // FOO.ZIPX pads to the entry of FOO.ZIP; its update would give that entry
  // 0 blocks.
  bbs.Write("BBS/DL/FOO.ZIP", std::string(1000, 'z'));
  const std::string before = ReadHostFile(bbs.Host("BBS/DL/DIR1"));
  services::State.UploadName = "FOO.ZIPX";
  services::State.UploadNameAtStart = "FOO.ZIPX";
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(CheckUpload()), testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/DIR1")), before);
  EXPECT_TRUE(Logged(C(2) + "  FOO.ZIPX Is No Valid File Name Kelvorn Aborted"));
}

TEST_F(CheckUploadTest, ControlCharactersOfARefusedNameNeverReachTheLog) {
  services::State.UploadName = "A\r\nB.ZIP";
  EXPECT_EXIT(kelvorn_test::FinishIfEnded(CheckUpload()), testing::ExitedWithCode(0), "");
  EXPECT_TRUE(Logged(C(2) + "  A??B.ZIP Is No Valid File Name Kelvorn Aborted"));
}

// A link where the upload should be is no upload: the link goes, and the
// file it points to, outside the board, is neither read, copied nor deleted.
TEST_F(CheckUploadTest, ALinkInTheUploadsPlaceIsAMissingUploadAndIsRemoved) {
  bbs.Write("SECRET/PASSWD.TXT", std::string(3000, 's'));
  const std::string secret = bbs.Host("SECRET/PASSWD.TXT");
  services::State.UploadNameAtStart = "FOO.ZIP";
  for (const std::string& target : {secret, std::string("/nowhere/at/all")}) {
    SCOPED_TRACE(target);
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    ASSERT_EQ(symlink(target.c_str(), bbs.Host("BBS/DL/FOO.ZIP").c_str()), 0);
    EXPECT_EXIT(kelvorn_test::FinishIfEnded(CheckUpload()), testing::ExitedWithCode(0), "");
    EXPECT_TRUE(Logged(C(2) + "  FOO.ZIP Is A Link, Not A File - Link Removed"));
    EXPECT_TRUE(Logged(C(2) + "  FOO.ZIP Not Found Kelvorn Aborted"));
    EXPECT_FALSE(std::filesystem::is_symlink(bbs.Host("BBS/DL/FOO.ZIP")));
    EXPECT_EQ(ReadHostFile(secret), std::string(3000, 's'));
    // The DIR entry says what is there now: nothing.
    EXPECT_EQ(kelvorn_test::UploadDirBlocks(bbs), 0);
  }
}

TEST_F(CheckUploadTest, AFoundUploadShowsNothingAndChangesNothing) {
  bbs.Write("BBS/DL/FOO.ZIP", "data");
  services::State.RunExitCode = 7;
  EXPECT_EQ(CheckUpload(), services::StepOutcome::kGoOn);
  EXPECT_EQ(services::State.RunExitCode, 7);
  EXPECT_TRUE(Log().empty());
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
}

}  // namespace
}  // namespace screening
