#include "console/screen_images.h"

#include <cstring>
#include <string>

#include "gtest/gtest.h"
#include "platform/screen.h"

namespace console {
namespace {

uint8_t CharAt(const ScreenImage& image, int x, int y) {
  return image[((y - 1) * 80 + (x - 1)) * 2];
}
uint8_t AttrAt(const ScreenImage& image, int x, int y) {
  return image[((y - 1) * 80 + (x - 1)) * 2 + 1];
}
std::string TextAt(const ScreenImage& image, int x, int y, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>(CharAt(image, x + static_cast<int>(i), y));
  return text;
}

// A run of cells from (x, y): text, every character in attr.
struct Cells {
  const ScreenImage* image;
  int x, y;
  std::string text;
  uint8_t attr;
};

void ExpectCells(const std::vector<Cells>& cases) {
  for (const Cells& c : cases) {
    SCOPED_TRACE(testing::Message() << "column " << c.x << ", row " << c.y);
    EXPECT_EQ(TextAt(*c.image, c.x, c.y, c.text.size()), c.text);
    for (std::size_t i = 0; i < c.text.size(); ++i) {
      EXPECT_EQ(AttrAt(*c.image, c.x + static_cast<int>(i), c.y), c.attr) << "cell " << c.x + i;
    }
  }
}

std::string Repeat(char c, int n) { return std::string(n, c); }

const ScreenImage* S = &StatusScreen;
const ScreenImage* M = &ConfigMissingScreen;
const ScreenImage* B = &BadCommandLineScreen;

TEST(StatusScreenImageTest, ChosenCells) {
  const char shade = '\xB1';
  ExpectCells({
      // The shade background, the bottom row.
      {S, 1, 1, Repeat(shade, 80), 0x78},
      {S, 1, 24, Repeat(shade, 80), 0x78},
      {S, 30, 10, std::string(1, shade), 0x78},
      {S, 32, 20, std::string(1, shade), 0x78},
      {S, 80, 22, std::string(1, shade), 0x78},
      {S, 1, 25, Repeat(' ', 80), 0x0F},
      // The activity box: frame, separators, label cells.
      {S, 2, 3, "\xC9" + Repeat('\xCD', 26) + "\xBB", 0x1B},
      {S, 2, 4, "\xBA" + Repeat(' ', 26) + "\xBA", 0x1B},
      {S, 2, 5, "\xCC" + Repeat('\xCD', 26) + "\xB9", 0x1B},
      {S, 2, 17, "\xCC" + Repeat('\xCD', 26) + "\xB9", 0x1B},
      {S, 2, 18, "\xBA" + Repeat(' ', 26) + "\xBA", 0x1B},
      {S, 2, 19, "\xC8" + Repeat('\xCD', 26) + "\xBC", 0x1B},
      // The banner box and its text.
      {S, 31, 2, "\xC9" + Repeat('\xCD', 47) + "\xBB", 0x70},
      {S, 31, 3, "\xBA   ", 0x70},
      {S, 35, 3, "Kelvorn Version 6.95 ", 0x70},
      {S, 56, 3, "- ", 0x7F},
      {S, 58, 3, "Released 08", 0x71},
      {S, 69, 3, "/", 0x78},
      {S, 70, 3, "29", 0x71},
      {S, 72, 3, "/", 0x78},
      {S, 73, 3, "92", 0x71},
      {S, 32, 4, Repeat(' ', 47), 0x70},
      {S, 31, 5, "\xC8" + Repeat('\xCD', 47) + "\xBC", 0x70},
      // The info box, its separator and labels.
      {S, 31, 7, "\xC9\xCD", 0x3F},
      {S, 79, 7, "\xBB", 0x3F},
      {S, 32, 8, Repeat(' ', 47), 0x3F},
      {S, 31, 9, "\xCC" + Repeat('\xCD', 47) + "\xB9", 0x3F},
      {S, 33, 10, "Upload Directory -", 0x31},
      {S, 33, 11, "Current File -", 0x31},
      {S, 33, 12, "Uploaders Name -", 0x31},
      {S, 33, 13, "Uploaders SL", 0x31},
      {S, 45, 13, "/", 0x38},
      {S, 46, 13, "DSL -", 0x31},
      {S, 33, 14, "Transfer Speed -", 0x31},
      {S, 33, 15, "Free Drive Space -", 0x31},
      {S, 33, 16, "MultiTasker -", 0x31},
      {S, 31, 17, "\xC8\xCD", 0x3F},
      // The activity window title, joined to the message box below it.
      {S, 33, 19, "\xC9\xCD", 0x6F},
      {S, 79, 19, "\xBB", 0x6F},
      {S, 33, 20, "\xBA", 0x6F},
      {S, 45, 20, " Current Activity Window ", 0x0F},
      {S, 79, 20, "\xBA", 0x6F},
      {S, 2, 21, "\xC9" + Repeat('\xCD', 30) + "\xCA" + Repeat('\xCD', 45) + "\xB9", 0x6F},
      {S, 2, 22, "\xBA", 0x6F},
      {S, 3, 22, Repeat(' ', 76), 0x0F},
      {S, 79, 22, "\xBA", 0x6F},
      {S, 2, 23, "\xC8" + Repeat('\xCD', 76) + "\xBC", 0x6F},
  });
}

TEST(NoticeScreenImageTest, SharedFrame) {
  for (const ScreenImage* image : {M, B}) {
    ExpectCells({
        {image, 2, 1, "\xC9" + Repeat('\xCD', 26) + "\xBB", 0x1B},
        {image, 2, 2, "\xBA", 0x1B},
        {image, 2, 3, "\xCC", 0x1B},
        {image, 2, 19, "\xC8", 0x1B},
        {image, 31, 1, "\xC9", 0x70},
        {image, 35, 2, "Kelvorn Version 6.95 ", 0x70},
        {image, 56, 2, "- ", 0x7F},
        {image, 69, 2, "/", 0x78},
        {image, 31, 6, "\xC9", 0x30},
        {image, 79, 16, "\xBC", 0x30},
        {image, 31, 18, "\xC9", 0x4E},
        {image, 44, 19, "Current Activity Window ", 0x0F},
        {image, 31, 20, "\xCA", 0x4E},
        {image, 79, 20, "\xB9", 0x4E},
        {image, 3, 21, "   ", 0x0E},
        {image, 2, 22, "\xC8", 0x4E},
        // The notice panel, black, with its rule.
        {image, 10, 7, Repeat(' ', 61), 0x07},
        {image, 11, 9, Repeat('\xC4', 60), 0x09},
        {image, 10, 15, Repeat(' ', 61), 0x07},
    });
    // A black background outside the boxes.
    EXPECT_EQ(AttrAt(*image, 30, 10) & 0xF0, 0);
    EXPECT_EQ(AttrAt(*image, 1, 24) & 0xF0, 0);
  }
}

TEST(NoticeScreenImageTest, ConfigMissingTexts) {
  ExpectCells({
      {M, 14, 8, "The Kvorn", 0x0F},
      {M, 23, 8, "69", 0x8F},
      {M, 25, 8, "5.Dat file was not found in this directory.", 0x0F},
      {M, 12, 10, "You will need to run kelvcfg.Exe to create this file,", 0x0F},
      {M, 12, 11, "without it Kelvorn has no information to work with. Please", 0x0F},
      {M, 12, 12, "refer to the SysOp695.Doc for more information on setting", 0x0F},
      {M, 12, 13, "up Kelvorn with your BBS.", 0x0F},
  });
}

TEST(NoticeScreenImageTest, BadCommandLineTexts) {
  ExpectCells({
      {B, 12, 8, "Invalid Command Line in your PostUL.Bat file...", 0x04},
      {B, 12, 10, "Your ", 0x0E},
      {B, 17, 10, "PostUL.Bat ", 0x0B},
      {B, 28, 10, "file should contain the following lines:", 0x0E},
      {B, 13, 12, "E: ", 0x0B},
      {B, 16, 12, "<--- If Kelvorn is on a drive different than the BBS", 0x0F},
      {B, 13, 13, "Cd\\Kelvorn ", 0x0B},
      {B, 24, 13, "<--- Change to your Kelvorn Directory", 0x0F},
      {B, 13, 14, "Kvorn", 0x0B},
      {B, 18, 14, "### ", 0x09},
      {B, 22, 14, "%1 %2 %3 %4 %5 %6 ", 0x0B},
      {B, 40, 14, "<--- ", 0x0F},
      {B, 45, 14, "###", 0x09},
      {B, 48, 14, "=Current Version #", 0x0F},
  });
}

TEST(ShowScreenTest, CopiesTheImageIntoVideoMemory) {
  platform::ResetScreenForTest();
  platform::GotoXY(1, 24);
  for (const ScreenImage* image : {S, M, B}) {
    ShowScreen(*image);
    EXPECT_EQ(std::memcmp(platform::VideoMemory(), image->data(), image->size()), 0);
  }
  EXPECT_EQ(platform::WhereX(), 1);
  EXPECT_EQ(platform::WhereY(), 24);
}

}  // namespace
}  // namespace console
