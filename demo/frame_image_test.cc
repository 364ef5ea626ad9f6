#include "demo/frame_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/test_temp_dir.h"

namespace demo {
namespace {

constexpr int kW = 12, kH = 24;  // the default cell

std::string Frame(uint8_t attr) {
  std::string frame;
  for (int i = 0; i < 2000; ++i) {
    frame += ' ';
    frame += static_cast<char>(attr);
  }
  return frame;
}

void Put(std::string& frame, int col, int row, std::string_view text, uint8_t attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = (static_cast<std::size_t>(row) * 80 + col + i) * 2;
    frame[at] = text[i];
    frame[at + 1] = static_cast<char>(attr);
  }
}

std::string FontFile() {
  for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
                        "/usr/share/fonts/truetype/noto/NotoSansMono-Regular.ttf"}) {
    if (std::filesystem::exists(f)) return f;
  }
  return "";
}

// The frame drawn by ImageMagick, as 8-bit RGB pixels row by row.
class Picture {
 public:
  explicit Picture(const std::string& frame) {
    FrameImageOptions options;
    options.font_file = FontFile();
    const std::string mvg = dir_.Write("frame.mvg", FrameMvg(frame, options));
    const std::string command = "convert 'mvg:" + mvg + "' -depth 8 'rgb:" + (dir_ / "frame.rgb") +
                                "' 2>/dev/null";
    if (std::system(command.c_str()) == 0) rgb_ = dir_.Read("frame.rgb");
  }
  bool drawn() const { return rgb_.size() == std::size_t(80 * kW) * (25 * kH) * 3; }
  // The colour at pixel (x, y) as #RRGGBB.
  std::string At(int x, int y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * 80 * kW + x) * 3;
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<uint8_t>(rgb_[at]),
                  static_cast<uint8_t>(rgb_[at + 1]), static_cast<uint8_t>(rgb_[at + 2]));
    return text;
  }
  // How many pixels of the cell (col, row) have the colour (or, with
  // other, have any other colour).
  int CountIn(int col, int row, const std::string& colour, bool other = false) const {
    int n = 0;
    for (int y = row * kH; y < (row + 1) * kH; ++y) {
      for (int x = col * kW; x < (col + 1) * kW; ++x) n += (At(x, y) == colour) != other;
    }
    return n;
  }

 private:
  platform::TempDir dir_;
  std::string rgb_;
};

const std::string kWhite = "#FFFFFF", kBlue = "#0000AA", kYellow = "#FFFF55";

TEST(FrameImageTest, BackgroundsFillTheirCells) {
  std::string frame = Frame(0x17);
  Put(frame, 79, 24, " ", 0x47);  // one red cell in the corner
  Picture p(frame);
  ASSERT_TRUE(p.drawn());
  EXPECT_EQ(p.At(0, 0), kBlue);
  EXPECT_EQ(p.At(79 * kW - 1, 25 * kH - 1), kBlue);
  EXPECT_EQ(p.At(79 * kW, 24 * kH), "#AA0000");
  EXPECT_EQ(p.At(80 * kW - 1, 25 * kH - 1), "#AA0000");
}

// Lines must run on from cell to cell without a gap, as on the PC screen.
TEST(FrameImageTest, BoxLinesJoinAcrossCells) {
  std::string frame = Frame(0x1F);
  Put(frame, 10, 5, "\xc9\xcd\xcd\xbb", 0x1F);  // ╔══╗
  Put(frame, 10, 6, "\xba", 0x1F);              // ║
  Put(frame, 10, 7, "\xc8", 0x1F);              // ╚
  Put(frame, 20, 5, "\xc4\xc4\xc2\xc4", 0x1F);  // ──┬─
  Put(frame, 22, 6, "\xb3", 0x1F);              // │
  Picture p(frame);
  ASSERT_TRUE(p.drawn());

  // The two lines of ═ across the whole of both cells, the gap between them.
  const int top = 5 * kH + kH / 2;
  for (int x = 11 * kW; x < 13 * kW; ++x) {
    SCOPED_TRACE(x);
    EXPECT_EQ(p.At(x, top - 3), kWhite);
    EXPECT_EQ(p.At(x, top), kBlue);
    EXPECT_EQ(p.At(x, top + 2), kWhite);
  }
  // ║ from the top of its cell to the bottom, on from the inner corner of ╔
  // above to that of ╚ below.
  const int left = 10 * kW + kW / 2;
  for (int y = 5 * kH + kH / 2 + 2; y < 7 * kH + kH / 2 - 2; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(p.At(left - 3, y), kWhite);
    EXPECT_EQ(p.At(left, y), kBlue);
    EXPECT_EQ(p.At(left + 2, y), kWhite);
  }
  // The corner ╔: its outer lines meet without a gap, its inner ones too,
  // and it is open towards its inside.
  for (int y = top - 3; y < 6 * kH; ++y) EXPECT_EQ(p.At(left - 3, y), kWhite) << y;
  for (int x = left - 3; x < 11 * kW; ++x) EXPECT_EQ(p.At(x, top - 3), kWhite) << x;
  for (int y = top + 2; y < 6 * kH; ++y) EXPECT_EQ(p.At(left + 2, y), kWhite) << y;
  for (int x = left + 2; x < 11 * kW; ++x) EXPECT_EQ(p.At(x, top + 2), kWhite) << x;
  EXPECT_EQ(p.At(left + 4, top + 4), kBlue);
  EXPECT_EQ(p.At(left - 5, top - 5), kBlue);

  // ─ runs through ┬ without a gap, and │ hangs from it.
  const int middle = 5 * kH + kH / 2;
  for (int x = 20 * kW; x < 24 * kW; ++x) EXPECT_EQ(p.At(x, middle), kWhite) << x;
  for (int y = middle; y < 7 * kH; ++y) EXPECT_EQ(p.At(22 * kW + kW / 2, y), kWhite) << y;
  EXPECT_EQ(p.At(22 * kW + kW / 2, middle - 4), kBlue);
}

TEST(FrameImageTest, ShadesMixForegroundAndBackground) {
  std::string frame = Frame(0x07);
  Put(frame, 0, 0, "\xb1\xdb\xdf", 0x1E);  // ▒ █ ▀ in yellow on blue
  Picture p(frame);
  ASSERT_TRUE(p.drawn());
  EXPECT_EQ(p.At(kW / 2, kH / 2), "#808080");
  EXPECT_EQ(p.CountIn(1, 0, kYellow), kW * kH);
  EXPECT_EQ(p.At(2 * kW + 1, 1), kYellow);
  EXPECT_EQ(p.At(2 * kW + 1, kH - 1), kBlue);
}

TEST(FrameImageTest, LettersAreDrawnInsideTheirCells) {
  if (FontFile().empty()) GTEST_SKIP() << "no monospace font installed";
  std::string frame = Frame(0x17);
  // Quotes and backslashes must not end the drawing's text early.
  Put(frame, 5, 3, "\"A\\%'", 0x1E);
  Put(frame, 5, 4, "W", 0x1E);
  Picture p(frame);
  ASSERT_TRUE(p.drawn());
  for (int col = 5; col < 10; ++col) EXPECT_GT(p.CountIn(col, 3, kBlue, true), 0) << col;
  EXPECT_GT(p.CountIn(5, 4, kYellow), 10);
  // Nothing of a letter lands in the neighbouring cells.
  EXPECT_EQ(p.CountIn(4, 4, kYellow), 0);
  EXPECT_EQ(p.CountIn(6, 4, kYellow), 0);
  EXPECT_EQ(p.CountIn(5, 5, kYellow), 0);
}

TEST(FrameImageTest, PaletteIsThePcTextColours) {
  EXPECT_EQ(PcColour(0), "#000000");
  EXPECT_EQ(PcColour(1), "#0000AA");
  EXPECT_EQ(PcColour(6), "#AA5500");
  EXPECT_EQ(PcColour(14), "#FFFF55");
  EXPECT_EQ(PcColour(15 + 16), "#FFFFFF");
}

}  // namespace
}  // namespace demo
