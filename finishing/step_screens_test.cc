// What the steps that rename or move the upload show on the status screen:
// their own labels in the activity list and their own messages, one after
// another on the message line, whatever they do to the DIR file meanwhile.
#include <stdlib.h>

#include <string>
#include <vector>

#include "console/status_screen.h"
#include "finishing/conversion.h"
#include "finishing/gif_compression.h"
#include "gtest/gtest.h"
#include "platform/screen.h"
#include "screening/quarantine.h"
#include "services/run_state.h"
#include "tests/run_test_fixture.h"

namespace finishing {
namespace {

using services::State;

constexpr uint8_t kDoneAttr = 0x17;  // light grey on blue

// The 25 label cells of an activity row (columns 4 to 28).
std::string LabelAt(int row) { return platform::RowText(row).substr(3, 25); }
uint8_t LabelAttrAt(int row) { return platform::VideoMemory()[((row - 1) * 80 + 3) * 2 + 1]; }

class StepScreenTest : public services::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    State.DirFilePath = "C:\\BBS\\DL\\DIR1";
    console::RecordMessagesForTest(&messages);
  }
  void TearDown() override {
    console::RecordMessagesForTest(nullptr);
    RunTest::TearDown();
  }

  // The activity list's eight rows.
  static std::vector<std::string> Labels() {
    std::vector<std::string> rows;
    for (int row = 4; row <= 18; row += 2) rows.push_back(LabelAt(row));
    return rows;
  }
  static std::vector<std::string> Expected(std::string first) {
    std::vector<std::string> rows(8, std::string(25, ' '));
    first.resize(25, ' ');
    rows[0] = first;
    return rows;
  }

  std::vector<std::string> messages;  // each message the step showed
};

TEST_F(StepScreenTest, AConversionShowsItsOwnLabelAndMessagesOnly) {
  setenv("DOS_PATH", "C:\\BIN", 1);
  bbs.Write("BBS/DL/GAME.ARJ", "the upload");
  bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0}, {"GAME    .ARJ", "A game", 40, 0}});
  bbs.WriteScript("BIN/ARJ.EXE", "echo member > '" + bbs.Host("BBS/DL/$CVT$/MEMBER.TXT") + "'\n");
  bbs.WriteScript("BIN/PKZIP.EXE", "echo packed > GAME.ZIP\n");
  State.ConvertUploads = true;
  State.ConvertFormat = "ZIP";
  State.WorkDir2 = "C:\\BBS\\DL\\$CVT$";
  State.UploadKind = services::FileKind::Archive;
  State.UploadName = "GAME.ARJ";
  State.UploadNameAtStart = "GAME.ARJ";

  ConvertStep();

  ASSERT_EQ(State.UploadName, "GAME.ZIP");
  EXPECT_EQ(Labels(), Expected(" Converting File Formats "));
  EXPECT_EQ(LabelAttrAt(4), kDoneAttr);
  EXPECT_EQ(State.ActivityRow, 6);
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "C:\\BBS\\DL\\$CVT$ created...",
                          "Converting GAME.ARJ to GAME.ZIP format,",
                          "UnCompressing C:\\BBS\\DL\\GAME.ARJ All Done!",
                          "ReCompressing GAME.ZIP",
                          "File C:\\BBS\\DL\\GAME.ARJ deleted... All Done!",
                          "Directory C:\\BBS\\DL\\$CVT$ Successfully Removed",
                      }));
  // The DIR entry was written all the same.
  EXPECT_EQ(DirFileName(bbs.DirRecords("BBS/DL/DIR1")[1]), "GAME    .ZIP");
}

TEST_F(StepScreenTest, AGifToJpegRunShowsItsOwnLabelAndMessagesOnly) {
  bbs.Write("BBS/DL/PIC.GIF", std::string(1000, 'g'));
  bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0}, {"PIC     .GIF", "A picture", 7, 0}});
  bbs.WriteScript("UTILS/2JPG.EXE", "for pic; do :; done\nhead -c 300 \"$pic\" > PIC.JPG && rm \"$pic\"\n");
  State.CompressGifs = true;
  State.GifUtilityPath = "C:\\UTILS\\2JPG.EXE";
  State.GifUtilitySwitches = "";
  State.GifToJpg = true;
  State.UploadKind = services::FileKind::GifPicture;
  State.UploadName = "PIC.GIF";
  State.UploadNameAtStart = "PIC.GIF";

  GifStep();

  ASSERT_EQ(State.UploadName, "PIC.JPG");
  EXPECT_EQ(Labels(), Expected("Compressing GIF Upload!"));
  EXPECT_EQ(LabelAttrAt(4), kDoneAttr);
  EXPECT_EQ(State.ActivityRow, 6);
  console::RefreshStatus();  // to see the step's last message too
  EXPECT_EQ(messages,
            (std::vector<std::string>{"Compressing PIC.GIF Please Wait...", " All Done!"}));
  EXPECT_EQ(DirFileName(bbs.DirRecords("BBS/DL/DIR1")[1]), "PIC     .JPG");
}

// A quarantine shows the copy's message, as a copy into VirusDir always
// did, also when one rename on the same file system does the work.
TEST_F(StepScreenTest, AQuarantineByRenameStillShowsTheCopy) {
  bbs.Write("BBS/DL/FOO.ZIP", std::string(1234, 'z'));
  const screening::Removal removal = screening::TakeUploadOffOffer(State.VirusDir);
  ASSERT_EQ(removal.kind, screening::Removal::Kind::Moved);
  console::RefreshStatus();
  EXPECT_EQ(messages,
            (std::vector<std::string>{"C:\\VIRUS created...", "Copying FOO.ZIP 1234 bytes..."}));
  EXPECT_TRUE(kelvorn_test::HostFileExists(bbs.Host("VIRUS/FOO.ZIP")));
}

}  // namespace
}  // namespace finishing
