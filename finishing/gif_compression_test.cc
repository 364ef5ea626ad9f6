#include "finishing/gif_compression.h"

#include <filesystem>
#include <algorithm>
#include <string>
#include <vector>

#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "platform/drives.h"
#include "services/run_state.h"
#include "tests/run_test_fixture.h"

namespace finishing {
namespace {

using kelvorn_test::C;
using kelvorn_test::Has;
using kelvorn_test::AnyHas;

using services::State;

// The GIF utility is a script at C:\UTILS\GIFLITE.EXE (the configured path
// ends in a blank, as a new configuration has it) that records its
// arguments in calls.txt and then does what a test asks with the picture,
// its last argument, in the directory it runs in.
class GifTest : public services::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("BBS/DL/PIC.GIF", std::string(1000, 'g'));
    State.CompressGifs = true;
    State.GifUtilityPath = "C:\\UTILS\\GIFLITE.EXE ";
    State.GifUtilitySwitches = "/o /t -9 -b";
    State.UploadKind = services::FileKind::GifPicture;
    State.UploadName = "PIC.GIF";
    Utility("truncate -s 600 \"$pic\"");
  }

  void Utility(std::string_view then, std::string_view name = "UTILS/GIFLITE.EXE") const {
    bbs.WriteScript(name, "printf '%s\\n' \"$*\" >> '" + bbs.Host("calls.txt") +
                              "'\nfor pic; do :; done\n" + std::string(then) + "\n");
  }
  std::string Calls() const { return kelvorn_test::ReadHostFile(bbs.Host("calls.txt")); }
};

TEST_F(GifTest, LogsHowMuchThePictureShrank) {
  GifStep();
  EXPECT_EQ(Calls(), "/o /t -9 -b PIC.GIF\n");
  EXPECT_EQ(bbs.LogLines(), (std::vector<std::string>{C(1) + "  GIF Compression Utility Executed on " + C(2) + "PIC.GIF",
                          "  " + C(2) + "PIC.GIF" + C(4) + " Compressed from " + C(4) + "  1000" +
                              C(0) + " bytes " + C(4) + "To " + C(2) + "   600" + C(0) +
                              " bytes"}));
  EXPECT_EQ(State.UploadName, "PIC.GIF");
  EXPECT_EQ(State.ActivityRow, 6);
  EXPECT_EQ(platform::CurrentDir(), "C:\\BBS\\DL");
  EXPECT_TRUE(State.KeepGoing);
}

TEST_F(GifTest, TheSizeLineTellsEveryOutcome) {
  struct Case {
    const char* what;
    int64_t before;
    std::string then, line;
  };
  const Case cases[] = {
      {"same size", 1000, ":",
       C(4) + "  Unable to Compress " + C(2) + "PIC.GIF" + C(4) + " File may already be compressed"},
      {"grew", 1000, "truncate -s 1200 \"$pic\"",
       C(4) + "  Unable to Compress " + C(2) + "PIC.GIF" + C(4) + " File may already be compressed"},
      {"emptied", 1000, "truncate -s 0 \"$pic\"",
       C(2) + "  PIC.GIF" + C(4) + " Not Compressed. It may not be a GIF."},
      {"large sizes in full", 1234567, "truncate -s 999999 \"$pic\"",
       "  " + C(2) + "PIC.GIF" + C(4) + " Compressed from " + C(4) + "1234567" + C(0) + " bytes " +
           C(4) + "To " + C(2) + "999999" + C(0) + " bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("BBS/DL/PIC.GIF", "");
    std::filesystem::resize_file(bbs.Host("BBS/DL/PIC.GIF"), c.before);
    Utility(c.then);
    GifStep();
    const std::vector<std::string> log = bbs.LogLines();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("Utility Executed"), std::string::npos);
    EXPECT_EQ(log[1], c.line);
  }
}

TEST_F(GifTest, SwitchesGetTheOptimiseSwitchUnlessTheyHoldASmallO) {
  struct Case {
    std::string switches;
    bool to_jpg;
    std::string after;
  };
  const Case cases[] = {
      {"/o /t -9 -b", false, "/o /t -9 -b"},
      {"/O /T", false, "/O /T -o"},
      {"", false, " -o"},
      {"/O", true, "/O"},
      {std::string(33, 'x'), false, std::string(33, 'x') + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switches);
    State.GifUtilitySwitches = c.switches;
    State.GifToJpg = c.to_jpg;
    State.UploadName = "PIC.GIF";
    GifStep();
    EXPECT_EQ(State.GifUtilitySwitches, c.after);
  }
}

TEST_F(GifTest, AJpegConverterRenamesTheUpload) {
  State.GifUtilityPath = "C:\\UTILS\\2JPG.EXE ";
  State.GifToJpg = true;
  State.GifUtilitySwitches = "";
  Utility("printf jpeg > \"${pic%.GIF}.JPG\"", "UTILS/2JPG.EXE");
  State.DirFilePath = "C:\\BBS\\DL\\DIR1";
  State.UploadNameAtStart = "PIC.GIF";
  bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0}, {"PIC     .GIF", "A picture", 8, 0}});
  GifStep();
  EXPECT_EQ(Calls(), "PIC.GIF\n");
  EXPECT_EQ(State.UploadName, "PIC.JPG");
  // The DIR entry names the picture's new name at once, not only at the
  // finish.
  std::vector<DirRecord> records = bbs.DirRecords("BBS/DL/DIR1");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(DirFileName(records[1]), "PIC     .JPG");
  EXPECT_EQ(DirBlocks(records[1]), 1);
  EXPECT_TRUE(State.KeepGoing);
  EXPECT_TRUE(Has(bbs.LogLines(), "  " + C(2) + "PIC.JPG" + C(4) + " Compressed from " +
                                       C(4) + "  1000" + C(0) + " bytes " + C(4) + "To " + C(2) +
                                       "     4" + C(0) + " bytes"));
}

TEST_F(GifTest, AJpegConverterThatLeavesNoJpegLogsNotCompressed) {
  State.GifToJpg = true;
  Utility(":");
  GifStep();
  EXPECT_EQ(State.UploadName, "PIC.JPG");
  EXPECT_TRUE(AnyHas(bbs.LogLines(), " Not Compressed. It may not be a GIF."));
}

TEST_F(GifTest, AUtilityErrorIsLoggedWithItsStatus) {
  Utility("exit 3");
  GifStep();
  EXPECT_EQ(bbs.LogLines(), (std::vector<std::string>{C(1) + "  GIF Compression Utility Executed on " + C(2) + "PIC.GIF",
                          C(8) + "  Your GifUtility returned an error [3]"}));
  EXPECT_EQ(State.ActivityRow, 6);
  EXPECT_FALSE(kelvorn_test::HostFileExists(bbs.Host("KELVORN/KELVORN.ERR")));
  EXPECT_TRUE(State.KeepGoing);
}

TEST_F(GifTest, AUtilityThatCannotStartIsReported) {
  State.GifUtilityPath = "C:\\UTILS\\NOPE.EXE";
  GifStep();
  EXPECT_EQ(bbs.LogLines(), (std::vector<std::string>{C(7) + "  GIF Compression Utility Failed to Executed on " +
                                          C(2) + "PIC.GIF"}));
  EXPECT_TRUE(Has(bbs.ErrorReportLines(), "[Error=2]  [C:\\UTILS\\NOPE.EXE]"));
  EXPECT_EQ(State.ActivityRow, 6);
  EXPECT_TRUE(State.KeepGoing);
}

TEST_F(GifTest, ArgumentsTooLongForTheirFieldAreNotRunCutShort) {
  State.UploadName = std::string(120, 'P') + ".GIF";
  bbs.Write("BBS/DL/" + State.UploadName, std::string(1000, 'g'));
  GifStep();
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(AnyHas(bbs.LogLines(), "Failed to Executed"));
  EXPECT_TRUE(AnyHas(bbs.ErrorReportLines(), "[Error=206]"));
}

TEST_F(GifTest, AProgramOfTheSameNameInTheUploadDirectoryIsNeverRun) {
  // A relative utility path names a program in the directory the step
  // starts in, never one an uploader left in the upload directory.
  State.GifUtilityPath = "GIFLITE.EXE";
  Utility("truncate -s 1 \"$pic\"", "BBS/DL/GIFLITE.EXE");
  GifStep();
  EXPECT_EQ(Calls(), "");
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BBS/DL/PIC.GIF")).size(), 1000u);
  EXPECT_EQ(bbs.LogLines().size(), 1u);
  EXPECT_TRUE(AnyHas(bbs.LogLines(), "Failed to Executed"));

  Utility("truncate -s 600 \"$pic\"", "KELVORN/GIFLITE.EXE");
  ASSERT_EQ(platform::ChangeDir("C:\\KELVORN"), 0);
  GifStep();
  EXPECT_EQ(Calls(), "/o /t -9 -b PIC.GIF\n");
  EXPECT_EQ(kelvorn_test::ReadHostFile(bbs.Host("BBS/DL/PIC.GIF")).size(), 600u);
}

TEST_F(GifTest, TooLittleFreeSpaceRefusesThePicture) {
  // A sparse picture larger than the whole file system.
  const auto space = std::filesystem::space(bbs.root());
  std::filesystem::resize_file(bbs.Host("BBS/DL/PIC.GIF"), space.capacity);
  GifStep();
  EXPECT_EQ(Calls(), "");
  const std::vector<std::string> log = bbs.LogLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], C(8) + "  Not enough drive space to Process " + C(2) + "PIC.GIF" + C(8) +
                        "at this time.");
  EXPECT_NE(log[1].find(C(2) + "  Current Drive Space="), std::string::npos);
  EXPECT_GT(log[1].size(), (C(2) + "  Current Drive Space=").size());
  EXPECT_EQ(State.RunExitCode, 31);
  EXPECT_EQ(State.ActivityRow, 4);
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
}

TEST_F(GifTest, OnlyGifUploadsWithTheSwitchOn) {
  struct Case {
    bool on;
    services::FileKind kind;
  };
  const Case cases[] = {{false, services::FileKind::GifPicture},
                        {true, services::FileKind::Archive},
                        {true, services::FileKind::Other}};
  for (const Case& c : cases) {
    State.CompressGifs = c.on;
    State.UploadKind = c.kind;
    GifStep();
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(bbs.LogLines().empty());
    EXPECT_EQ(State.ActivityRow, 4);
    EXPECT_EQ(State.GifUtilitySwitches, "/o /t -9 -b");
  }
}

}  // namespace
}  // namespace finishing
