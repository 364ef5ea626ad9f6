// GIFLITE.EXE and 2JPG.EXE, run in the upload directory with the switches and
// the bare file name, as the GIF step runs its utility.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/drives.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

class PicturesTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    MakeDir("UP");
    ASSERT_EQ(platform::ChangeDir("C:\\UP"), 0);
  }
  // Three identical frames: a picture that gifsicle can make much smaller.
  bool MakeGif(const std::string& name) {
    return Tool({"convert", "-size", "100x100", "gradient:red-blue", "(", "+clone", ")", "(",
                 "+clone", ")", "-loop", "0", "-colors", "64", C("UP/" + name)});
  }
};

TEST_F(PicturesTest, GifliteMakesAGifSmallerOrLeavesIt) {
  ASSERT_TRUE(MakeGif("PIC.GIF"));
  std::string before = Read("UP/PIC.GIF");
  EXPECT_EQ(Run("GIFLITE.EXE", " /o /t -9 -b PIC.GIF"), 0);
  std::string after = Read("UP/PIC.GIF");
  EXPECT_LT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, 4), "GIF8");
  std::string info;
  ASSERT_TRUE(Tool({"gifsicle", "--info", C("UP/PIC.GIF")}, "", &info));
  EXPECT_NE(info.find("3 images"), std::string::npos) << info;
  EXPECT_NE(info.find("100x100"), std::string::npos) << info;

  // Already as small as gifsicle makes it: left byte for byte. Switches
  // with values of their own do not hide the name at the end.
  EXPECT_EQ(Run("GIFLITE.EXE", " /o /t 9 -b PIC.GIF"), 0);
  EXPECT_EQ(Read("UP/PIC.GIF"), after);
  EXPECT_EQ(Names("UP"), (std::vector<std::string>{"PIC.GIF"}));
}

TEST_F(PicturesTest, GifliteLeavesWhatIsNoGif) {
  Write("UP/FAKE.GIF", "GIF89a but nothing after it");
  EXPECT_NE(Run("GIFLITE.EXE", " /o /t -9 -b FAKE.GIF"), 0);
  EXPECT_EQ(Read("UP/FAKE.GIF"), "GIF89a but nothing after it");
  EXPECT_EQ(Run("GIFLITE.EXE", " /o NONE.GIF"), 2);
  EXPECT_EQ(Run("GIFLITE.EXE", " /o"), 2);
  EXPECT_EQ(Names("UP"), (std::vector<std::string>{"FAKE.GIF"}));
}

TEST_F(PicturesTest, GifliteGivesUpOnAPictureTooLargeForMemory) {
  // 35 bytes that declare a 30000 x 30000 picture: gifsicle would take
  // gigabytes and half a minute over it.
  std::string bomb = "GIF89a";
  auto word = [&](int n) { bomb += char(n & 0xFF); bomb += char(n >> 8); };
  word(30000);
  word(30000);
  bomb += std::string("\x80\x00\x00\x00\x00\x00\xff\xff\xff,", 10);
  word(0);
  word(0);
  word(30000);
  word(30000);
  bomb += std::string("\x00\x02\x02\x4c\x01\x00;", 7);
  Write("UP/BOMB.GIF", bomb);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run("GIFLITE.EXE", " /o /t -9 -b BOMB.GIF"), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  EXPECT_EQ(Read("UP/BOMB.GIF"), bomb);
  EXPECT_EQ(Names("UP"), (std::vector<std::string>{"BOMB.GIF"}));
}

TEST_F(PicturesTest, ToJpgLeavesAJpegOfTheSameBaseName) {
  ASSERT_TRUE(MakeGif("PIC.GIF"));
  EXPECT_EQ(Run("2JPG.EXE", "  PIC.GIF"), 0);
  EXPECT_EQ(Names("UP"), (std::vector<std::string>{"PIC.JPG"}));
  EXPECT_EQ(Read("UP/PIC.JPG").substr(0, 3), "\xff\xd8\xff");

  ASSERT_TRUE(MakeGif("KEEP.GIF"));
  EXPECT_EQ(Run("2JPG.EXE", " /K KEEP.GIF"), 0);
  EXPECT_EQ(Names("UP"), (std::vector<std::string>{"KEEP.GIF", "KEEP.JPG", "PIC.JPG"}));
}

TEST_F(PicturesTest, ToJpgNeverOverwritesAJpegThatIsThere) {
  ASSERT_TRUE(MakeGif("PIC.GIF"));
  std::string gif = Read("UP/PIC.GIF");
  Write("UP/PIC.JPG", "another upload");
  EXPECT_NE(Run("2JPG.EXE", "  PIC.GIF"), 0);
  EXPECT_EQ(Read("UP/PIC.JPG"), "another upload");
  EXPECT_EQ(Read("UP/PIC.GIF"), gif);
  Write("UP/BAD.GIF", "not a picture");
  EXPECT_NE(Run("2JPG.EXE", "  BAD.GIF"), 0);
  EXPECT_EQ(Names("UP"), (std::vector<std::string>{"BAD.GIF", "PIC.GIF", "PIC.JPG"}));
}

TEST_F(PicturesTest, ToJpgReadsTheNamedFileAndNoOther) {
  // ImageMagick reads "%d" in a file name as a frame number, and a prefix-less
  // name by its contents: neither may turn the upload into another picture.
  ASSERT_TRUE(MakeGif("a0.gif"));
  std::string other = Read("UP/a0.gif");
  Write("UP/a%d.gif", "not a picture, but a0.gif is");
  EXPECT_EQ(Run("2JPG.EXE", "  A%D.GIF"), 1);
  EXPECT_EQ(Read("UP/a%d.gif"), "not a picture, but a0.gif is");
  EXPECT_EQ(Read("UP/a0.gif"), other);

  // A picture of another format named .GIF is no GIF.
  ASSERT_TRUE(Tool({"convert", "-size", "8x8", "xc:red", "png:" + C("UP/PNG.GIF")}));
  EXPECT_EQ(Run("2JPG.EXE", "  PNG.GIF"), 1);
  EXPECT_EQ(Names("UP"), (std::vector<std::string>{"PNG.GIF", "a%d.gif", "a0.gif"}));
}

}  // namespace
}  // namespace tools::testing
