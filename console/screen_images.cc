#include "console/screen_images.h"

#include <cstring>
#include <string_view>

#include "platform/screen.h"

namespace console {

namespace {

// Code page 437 frame and shade characters.
constexpr uint8_t kTopLeft = 201, kTopRight = 187, kBottomLeft = 200, kBottomRight = 188;
constexpr uint8_t kHorizontal = 205, kVertical = 186;
constexpr uint8_t kTeeRight = 204, kTeeLeft = 185, kTeeUp = 202;
constexpr uint8_t kMediumShade = 177, kThinRule = 196;

// Attributes: text colour on background.
constexpr uint8_t Attr(int text, int background) {
  return static_cast<uint8_t>((background << 4) | text);
}
constexpr int kBlack = 0, kBlue = 1, kCyan = 3, kRed = 4, kBrown = 6, kLightGrey = 7,
              kDarkGrey = 8, kLightBlue = 9, kLightCyan = 11, kYellow = 14, kWhite = 15;
constexpr int kBlink = 128;

// Paints a screen image at compile time; rows and columns from 1.
class Painter {
 public:
  constexpr explicit Painter(uint8_t attr) { Fill(1, 1, 80, 25, ' ', attr); }

  constexpr void Put(int x, int y, uint8_t ch, uint8_t attr) {
    const int at = ((y - 1) * 80 + (x - 1)) * 2;
    image_[at] = ch;
    image_[at + 1] = attr;
  }
  constexpr void Fill(int x1, int y1, int x2, int y2, uint8_t ch, uint8_t attr) {
    for (int y = y1; y <= y2; ++y) {
      for (int x = x1; x <= x2; ++x) Put(x, y, ch, attr);
    }
  }
  // Writes text from column x on; returns the column after it.
  constexpr int Text(int x, int y, std::string_view text, uint8_t attr) {
    for (char c : text) Put(x++, y, static_cast<uint8_t>(c), attr);
    return x;
  }
  // A double-line frame with blank insides.
  constexpr void Box(int x1, int y1, int x2, int y2, uint8_t frame, uint8_t inside) {
    Fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, ' ', inside);
    Fill(x1 + 1, y1, x2 - 1, y1, kHorizontal, frame);
    Fill(x1 + 1, y2, x2 - 1, y2, kHorizontal, frame);
    Fill(x1, y1 + 1, x1, y2 - 1, kVertical, frame);
    Fill(x2, y1 + 1, x2, y2 - 1, kVertical, frame);
    Put(x1, y1, kTopLeft, frame);
    Put(x2, y1, kTopRight, frame);
    Put(x1, y2, kBottomLeft, frame);
    Put(x2, y2, kBottomRight, frame);
  }
  // A separator across a frame: its two tees and the line between.
  constexpr void Separator(int x1, int x2, int y, uint8_t frame) {
    Put(x1, y, kTeeRight, frame);
    Fill(x1 + 1, y, x2 - 1, y, kHorizontal, frame);
    Put(x2, y, kTeeLeft, frame);
  }

  constexpr const ScreenImage& image() const { return image_; }

 private:
  ScreenImage image_{};
};

// The activity list: a box of eight label cells with separators between.
constexpr void ActivityBox(Painter& p, int top, int bottom) {
  const uint8_t attr = Attr(kLightCyan, kBlue);
  p.Box(2, top, 29, bottom, attr, attr);
  for (int y = top + 2; y < bottom; y += 2) p.Separator(2, 29, y, attr);
}

// "Kelvorn Version 6.95 - Released 08/29/92" on light grey, from column 35.
constexpr void BannerText(Painter& p, int y) {
  int x = p.Text(35, y, "Kelvorn Version 6.95 ", Attr(kBlack, kLightGrey));
  x = p.Text(x, y, "- ", Attr(kWhite, kLightGrey));
  for (char c : std::string_view("Released 08/29/92")) {
    p.Put(x++, y, static_cast<uint8_t>(c), Attr(c == '/' ? kDarkGrey : kBlue, kLightGrey));
  }
}

constexpr ScreenImage PaintStatusScreen() {
  Painter p(Attr(kDarkGrey, kLightGrey));
  p.Fill(1, 1, 80, 24, kMediumShade, Attr(kDarkGrey, kLightGrey));
  p.Fill(1, 25, 80, 25, ' ', Attr(kWhite, kBlack));

  ActivityBox(p, 3, 19);

  const uint8_t banner = Attr(kBlack, kLightGrey);
  p.Box(31, 2, 79, 5, banner, banner);
  BannerText(p, 3);

  const uint8_t info = Attr(kWhite, kCyan);
  const uint8_t label = Attr(kBlue, kCyan);
  p.Box(31, 7, 79, 17, info, info);
  p.Separator(31, 79, 9, info);
  p.Text(33, 10, "Upload Directory -", label);
  p.Text(33, 11, "Current File -", label);
  p.Text(33, 12, "Uploaders Name -", label);
  int x = p.Text(33, 13, "Uploaders SL", label);
  x = p.Text(x, 13, "/", Attr(kDarkGrey, kCyan));
  p.Text(x, 13, "DSL -", label);
  p.Text(33, 14, "Transfer Speed -", label);
  p.Text(33, 15, "Free Drive Space -", label);
  p.Text(33, 16, "MultiTasker -", label);

  const uint8_t brown = Attr(kWhite, kBrown);
  const uint8_t plain = Attr(kWhite, kBlack);
  p.Box(33, 19, 79, 21, brown, plain);
  p.Text(45, 20, " Current Activity Window ", plain);
  p.Box(2, 21, 79, 23, brown, plain);
  p.Put(33, 21, kTeeUp, brown);
  p.Put(79, 21, kTeeLeft, brown);
  return p.image();
}

// The frame the two failure notices share, on black, with the notice panel
// cleared for its texts.
constexpr Painter NoticeFrame() {
  Painter p(Attr(kLightGrey, kBlack));
  ActivityBox(p, 1, 19);

  const uint8_t banner = Attr(kBlack, kLightGrey);
  p.Box(31, 1, 79, 4, banner, banner);
  BannerText(p, 2);

  const uint8_t info = Attr(kBlack, kCyan);
  p.Box(31, 6, 79, 16, info, info);

  const uint8_t red = Attr(kYellow, kRed);
  p.Box(31, 18, 79, 20, red, Attr(kWhite, kBlack));
  p.Text(44, 19, "Current Activity Window ", Attr(kWhite, kBlack));
  p.Box(2, 20, 79, 22, red, Attr(kYellow, kBlack));
  p.Put(31, 20, kTeeUp, red);
  p.Put(79, 20, kTeeLeft, red);

  p.Fill(10, 7, 70, 15, ' ', Attr(kLightGrey, kBlack));
  p.Fill(11, 9, 70, 9, kThinRule, Attr(kLightBlue, kBlack));
  return p;
}

constexpr ScreenImage PaintConfigMissingScreen() {
  Painter p = NoticeFrame();
  const uint8_t white = Attr(kWhite, kBlack);
  int x = p.Text(14, 8, "The Kvorn", white);
  x = p.Text(x, 8, "69", Attr(kWhite | kBlink, kBlack));
  p.Text(x, 8, "5.Dat file was not found in this directory.", white);
  p.Text(12, 10, "You will need to run kelvcfg.Exe to create this file,", white);
  p.Text(12, 11, "without it Kelvorn has no information to work with. Please", white);
  p.Text(12, 12, "refer to the SysOp695.Doc for more information on setting", white);
  p.Text(12, 13, "up Kelvorn with your BBS.", white);
  return p.image();
}

constexpr ScreenImage PaintBadCommandLineScreen() {
  Painter p = NoticeFrame();
  const uint8_t yellow = Attr(kYellow, kBlack);
  const uint8_t cyan = Attr(kLightCyan, kBlack);
  const uint8_t white = Attr(kWhite, kBlack);
  const uint8_t blue = Attr(kLightBlue, kBlack);
  p.Text(12, 8, "Invalid Command Line in your PostUL.Bat file...", Attr(kRed, kBlack));
  int x = p.Text(12, 10, "Your ", yellow);
  x = p.Text(x, 10, "PostUL.Bat ", cyan);
  p.Text(x, 10, "file should contain the following lines:", yellow);
  p.Text(13, 12, "E: ", cyan);
  p.Text(16, 12, "<--- If Kelvorn is on a drive different than the BBS", white);
  p.Text(13, 13, "Cd\\Kelvorn ", cyan);
  p.Text(24, 13, "<--- Change to your Kelvorn Directory", white);
  x = p.Text(13, 14, "Kvorn", cyan);
  x = p.Text(x, 14, "### ", blue);
  x = p.Text(x, 14, "%1 %2 %3 %4 %5 %6 ", cyan);
  x = p.Text(x, 14, "<--- ", white);
  x = p.Text(x, 14, "###", blue);
  p.Text(x, 14, "=Current Version #", white);
  return p.image();
}

}  // namespace

constexpr ScreenImage StatusScreen = PaintStatusScreen();
constexpr ScreenImage ConfigMissingScreen = PaintConfigMissingScreen();
constexpr ScreenImage BadCommandLineScreen = PaintBadCommandLineScreen();

void ShowScreen(const ScreenImage& image) {
  std::memcpy(platform::VideoMemory(), image.data(), image.size());
  platform::FlushScreen();
}

}  // namespace console
