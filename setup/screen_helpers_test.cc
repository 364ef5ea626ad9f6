/*
 * Checks the drawn title through row text and cell attributes, then the text helpers on plain
 * strings. The title tests reset the screen and set an attribute before calling ScreenHeader,
 * because the header keeps the background it finds and changes the foreground.
 */
#include "setup/screen_helpers.h"

#include <gtest/gtest.h>

#include "platform/screen.h"

namespace setup {
namespace {

TEST(ScreenHeaderTest, DrawsTheBoxedTitleInItsFourColours) {
  platform::ResetScreenForTest();
  platform::SetTextAttr(0x07);
  // Old text on row 10 shows that the clearing reaches beyond the rows the header writes.
  platform::WriteAt(1, 10, "old", 0x07);
  ScreenHeader();
  EXPECT_EQ(platform::RowText(10), std::string(80, ' '));  // cleared first
  const std::string rule(48, '\xC4');
  EXPECT_EQ(platform::RowText(1), std::string(12, ' ') + "\xDA" + rule + "\xBF" + std::string(18, ' '));
  EXPECT_EQ(platform::RowText(2), std::string(12, ' ') +
                                      "\xB3 [[>> Kelvorn Version 6.95 Setup Utility!  <<]] \xB3" +
                                      std::string(18, ' '));
  EXPECT_EQ(platform::RowText(3), std::string(12, ' ') + "\xC0" + rule + "\xD9" + std::string(18, ' '));
  EXPECT_EQ(platform::RowText(4), std::string(80, ' '));
  // Column by column: the box light blue, the arrows yellow, the name magenta.
  auto attr_of = [](int x) {
    // Column 61 is the space before the right border, written after the colour is back to light
    // blue, so it counts with the box.
    if (x == 13 || x >= 61) return 0x09;
    if (x <= 18) return 0x0E;     // " [[>>"
    if (x <= 56) return 0x05;     // " Kelvorn Version 6.95 Setup Utility!  "
    return 0x0E;                  // "<<]]"
  };
  for (int x = 13; x <= 62; ++x) EXPECT_EQ(platform::CellAttr(x, 2), attr_of(x)) << "column " << x;
  for (int x = 13; x <= 62; ++x) EXPECT_EQ(platform::CellAttr(x, 1), 0x09) << "column " << x;
  EXPECT_EQ(platform::TextAttr(), 0x0F);
  EXPECT_EQ(platform::WhereX(), 1);
  EXPECT_EQ(platform::WhereY(), 5);
}

TEST(ScreenHeaderTest, KeepsTheBackgroundInForce) {
  platform::ResetScreenForTest();
  platform::SetTextAttr(0x17);
  ScreenHeader();
  // The high digit is the background and stays 1: 17h for cleared cells, 19h for the box, 1Fh for
  // text that follows.
  EXPECT_EQ(platform::CellAttr(1, 10), 0x17);
  EXPECT_EQ(platform::CellAttr(13, 1), 0x19);
  EXPECT_EQ(platform::TextAttr(), 0x1F);
}

TEST(TextHelpersTest, StripTrailingBackslashTakesThemAll) {
  EXPECT_EQ(StripTrailingBackslash("C:\\BBS\\\\\\"), "C:\\BBS");
  EXPECT_EQ(StripTrailingBackslash("C:\\"), "C:");
  EXPECT_EQ(StripTrailingBackslash("\\\\"), "");
  EXPECT_EQ(StripTrailingBackslash("A\\B"), "A\\B");
  EXPECT_EQ(StripTrailingBackslash(""), "");
}

TEST(TextHelpersTest, UpcaseTextAndIntText) {
  // Byte 82h lies outside a to z and passes through unchanged.
  EXPECT_EQ(UpcaseText("c:\\bbs\x82z"), "C:\\BBS\x82Z");
  EXPECT_EQ(IntText(0), "0");
  EXPECT_EQ(IntText(65535), "65535");
  EXPECT_EQ(IntText(-5), "-5");
}

}  // namespace
}  // namespace setup
