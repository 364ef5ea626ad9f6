#include "finishing/trashcan_fil.h"
#include "platform/drives.h"

#include "platform/screen.h"
#include "tests/run_test_fixture.h"

namespace finishing {
namespace {

using kelvorn_test::C;

using kelvorn_test::HostFileExists;
using kelvorn_test::ReadHostFile;
using services::State;

TEST(TrashCanMarkersTest, CaretsBecomeColourCodesAndTildesBells) {
  struct Case {
    std::string text, replaced;
  } cases[] = {
      {"Sorry, file already exists", "Sorry, file already exists"},
      {"~^3Sorry but file already exists here^9!",
       "\x07\x03" "3Sorry but file already exists here\x03" "9!"},
      {"^1a~b^^2~~", "\x03" "1a\x07" "b\x03\x03" "2\x07\x07"},
      {std::string(50, '^'), std::string(45, '\x03')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceTrashCanMarkers(c.text), c.replaced) << c.text;
  }
}

class TrashCanFilTest : public services::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    bbs.Write("BBS/GFILES/TRASHCAN.FIL", "OLDFILE    Not again\r\n");
    State.AddToTrashCanFil = true;
    State.TrashCanFilPath = "c:\\bbs\\gfiles\\trashcan.fil";
    State.TrashCanFilText = "~^3Sorry but file already exists here^9!";
  }
  std::string TrashCan() const { return ReadHostFile(bbs.Host("BBS/GFILES/TRASHCAN.FIL")); }
};

TEST_F(TrashCanFilTest, TheBaseNamePaddedAndTheTextAreAppended) {
  struct Case {
    const char* upload;
    const char* name;
  } cases[] = {
      {"GAME.ZIP", "GAME    "},
      {"LONGNAME.ARJ", "LONGNAME"},
      {"A.ZIP", "A       "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upload);
    bbs.Write("BBS/GFILES/TRASHCAN.FIL", "OLDFILE    Not again\r\n");
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    State.UploadName = c.upload;
    State.TrashCanFilText = "~^3Sorry but file already exists here^9!";
    State.ActivityRow = 4;
    TrashCanFilStep();
    EXPECT_EQ(TrashCan(), std::string("OLDFILE    Not again\r\n") + c.name +
                              "   \x07\x03" "3Sorry but file already exists here\x03" "9!\r\n");
    EXPECT_EQ(bbs.LogLines(), std::vector<std::string>{C(2) + "  " + c.name + ".???" + C(9) +
                                                       " added to c:\\bbs\\gfiles\\trashcan.fil"});
    EXPECT_EQ(State.ActivityRow, 6);
    std::string message = platform::RowText(22).substr(3);
    EXPECT_EQ(message.substr(0, message.find_last_not_of(' ') + 1),
              std::string(c.upload) + " added to c:\\bbs\\gfiles\\trashcan.fil");
  }
  // The replaced text is kept for the rest of the run.
  EXPECT_EQ(State.TrashCanFilText, "\x07\x03" "3Sorry but file already exists here\x03" "9!");
}

TEST_F(TrashCanFilTest, TheNewLineNeverRunsOnFromALastLineWithoutItsEnd) {
  const std::string added = std::string("GAME       \x07\x03") +
                            "3Sorry but file already exists here\x03" "9!\r\n";
  struct Case {
    std::string before, after;
  } cases[] = {
      {"OLDFILE    Not again", "OLDFILE    Not again\r\n" + added},
      {"OLDFILE    Not again\x1a", "OLDFILE    Not again\r\n" + added},
      {"OLDFILE    Not again\r\n\x1a", "OLDFILE    Not again\r\n" + added},
      {"OLDFILE    Not again\n", "OLDFILE    Not again\n" + added},
      {"", added},
      {"\x1a", added},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.before));
    bbs.Write("BBS/GFILES/TRASHCAN.FIL", c.before);
    State.UploadName = "GAME.ZIP";
    State.TrashCanFilText = "~^3Sorry but file already exists here^9!";
    TrashCanFilStep();
    EXPECT_EQ(TrashCan(), c.after);
  }
}

TEST_F(TrashCanFilTest, AMissingTrashCanIsLoggedAndNeverMade) {
  bbs.Remove("BBS/GFILES/TRASHCAN.FIL");
  State.UploadName = "GAME.ZIP";
  State.ActivityRow = 4;
  TrashCanFilStep();
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/GFILES/TRASHCAN.FIL")));
  EXPECT_EQ(bbs.LogLines(),
            std::vector<std::string>{C(7) + "  Error locating c:\\bbs\\gfiles\\trashcan.fil"});
  EXPECT_EQ(State.ActivityRow, 6);
  EXPECT_TRUE(State.KeepGoing);
}

TEST_F(TrashCanFilTest, NothingIsDoneWhenSwitchedOff) {
  State.AddToTrashCanFil = false;
  State.UploadName = "GAME.ZIP";
  State.ActivityRow = 4;
  TrashCanFilStep();
  EXPECT_EQ(TrashCan(), "OLDFILE    Not again\r\n");
  EXPECT_TRUE(bbs.LogLines().empty());
  EXPECT_EQ(State.ActivityRow, 4);
}

TEST_F(TrashCanFilTest, AFailedWriteEndsTheProgramWithARuntimeError) {
  State.UploadName = "GAME.ZIP";
  platform::InitDrives("C=" + bbs.root() + ";V=/dev");
  State.TrashCanFilPath = "V:\\FULL";
  EXPECT_EXIT(TrashCanFilStep(), testing::ExitedWithCode(101), "Runtime error 101");
  EXPECT_TRUE(bbs.LogLines().empty());
}

}  // namespace
}  // namespace finishing
