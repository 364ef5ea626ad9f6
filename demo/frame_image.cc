#include "demo/frame_image.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/renderer.h"

namespace demo {

namespace {

// How a box-drawing character's arm leaves the cell's centre.
enum Arm : uint8_t { kNone = 0, kSingle = 1, kDouble = 2 };

struct BoxArms {
  Arm up, down, left, right;
};

// The arms of code page 437's box-drawing characters B3h to DAh, in order.
constexpr std::array<BoxArms, 0xDA - 0xB3 + 1> kBoxArms = {{
    {kSingle, kSingle, kNone, kNone},      // B3
    {kSingle, kSingle, kSingle, kNone},    // B4
    {kSingle, kSingle, kDouble, kNone},    // B5
    {kDouble, kDouble, kSingle, kNone},    // B6
    {kNone, kDouble, kSingle, kNone},      // B7
    {kNone, kSingle, kDouble, kNone},      // B8
    {kDouble, kDouble, kDouble, kNone},    // B9
    {kDouble, kDouble, kNone, kNone},      // BA
    {kNone, kDouble, kDouble, kNone},      // BB
    {kDouble, kNone, kDouble, kNone},      // BC
    {kDouble, kNone, kSingle, kNone},      // BD
    {kSingle, kNone, kDouble, kNone},      // BE
    {kNone, kSingle, kSingle, kNone},      // BF
    {kSingle, kNone, kNone, kSingle},      // C0
    {kSingle, kNone, kSingle, kSingle},    // C1
    {kNone, kSingle, kSingle, kSingle},    // C2
    {kSingle, kSingle, kNone, kSingle},    // C3
    {kNone, kNone, kSingle, kSingle},      // C4
    {kSingle, kSingle, kSingle, kSingle},  // C5
    {kSingle, kSingle, kNone, kDouble},    // C6
    {kDouble, kDouble, kNone, kSingle},    // C7
    {kDouble, kNone, kNone, kDouble},      // C8
    {kNone, kDouble, kNone, kDouble},      // C9
    {kDouble, kNone, kDouble, kDouble},    // CA
    {kNone, kDouble, kDouble, kDouble},    // CB
    {kDouble, kDouble, kNone, kDouble},    // CC
    {kNone, kNone, kDouble, kDouble},      // CD
    {kDouble, kDouble, kDouble, kDouble},  // CE
    {kSingle, kNone, kDouble, kDouble},    // CF
    {kDouble, kNone, kSingle, kSingle},    // D0
    {kNone, kSingle, kDouble, kDouble},    // D1
    {kNone, kDouble, kSingle, kSingle},    // D2
    {kDouble, kNone, kNone, kSingle},      // D3
    {kSingle, kNone, kNone, kDouble},      // D4
    {kNone, kSingle, kNone, kDouble},      // D5
    {kNone, kDouble, kNone, kSingle},      // D6
    {kDouble, kDouble, kSingle, kSingle},  // D7
    {kSingle, kSingle, kDouble, kDouble},  // D8
    {kSingle, kNone, kSingle, kNone},      // D9
    {kNone, kSingle, kNone, kSingle},      // DA
}};

struct Rgb {
  int r, g, b;
};

constexpr std::array<Rgb, 16> kPalette = {{{0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA},
                                           {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
                                           {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA},
                                           {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
                                           {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF},
                                           {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
                                           {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF},
                                           {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}}};

std::string Hex(Rgb c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.r, c.g, c.b);
  return text;
}

// fg laid over bg with the given share of fg: the shade characters.
Rgb Mix(Rgb fg, Rgb bg, double share) {
  auto mix = [share](int f, int b) {
    return static_cast<int>(std::lround(f * share + b * (1 - share)));
  };
  return {mix(fg.r, bg.r), mix(fg.g, bg.g), mix(fg.b, bg.b)};
}

// Collects the drawing, setting the fill colour only when it changes.
class Drawing {
 public:
  void Fill(const std::string& colour) {
    if (colour == fill_) return;
    fill_ = colour;
    out_ += "fill '" + colour + "'\n";
  }
  // The pixels x0 <= x < x1, y0 <= y < y1.
  void Rect(int x0, int y0, int x1, int y1) {
    if (x1 <= x0 || y1 <= y0) return;
    out_ += "rectangle " + std::to_string(x0) + "," + std::to_string(y0) + " " +
            std::to_string(x1 - 1) + "," + std::to_string(y1 - 1) + "\n";
  }
  void Text(int x, int y, const std::string& utf8) {
    std::string quoted;
    for (char ch : utf8) {
      if (ch == '"' || ch == '\\') quoted += '\\';
      quoted += ch;
    }
    out_ += "text " + std::to_string(x) + "," + std::to_string(y) + " \"" + quoted + "\"\n";
  }
  void Raw(const std::string& line) { out_ += line + "\n"; }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
  std::string fill_;
};

// Draws a box-drawing character in the cell at (x, y) of w x h pixels. The
// arms are drawn as bands; a double arm is a band with its middle taken out
// again, so corners, tees and crossings of double lines come out right.
void DrawBox(Drawing& d, const BoxArms& arms, int x, int y, int w, int h, const std::string& fg,
             const std::string& bg) {
  const int t = std::max(2, w / 6);       // line thickness
  const int off = std::max(t + 1, w / 4);  // distance of a double line from the centre
  const int cx = x + w / 2, cy = y + h / 2;
  const int half = t / 2;
  const bool vertical_double = arms.up == kDouble || arms.down == kDouble;
  const bool horizontal_double = arms.left == kDouble || arms.right == kDouble;
  const bool vertical_through = arms.up == kDouble && arms.down == kDouble;
  const bool horizontal_through = arms.left == kDouble && arms.right == kDouble;

  // An arm from the cell's edge in direction dir to `reach` pixels past the
  // centre, from spread_low before the centre line to spread_high after it.
  auto band = [&](char dir, int reach, int spread_low, int spread_high) {
    switch (dir) {
      case 'U': d.Rect(cx - spread_low, y, cx + spread_high, cy + reach); break;
      case 'D': d.Rect(cx - spread_low, cy - reach, cx + spread_high, y + h); break;
      case 'L': d.Rect(x, cy - spread_low, cx + reach, cy + spread_high); break;
      case 'R': d.Rect(cx - reach, cy - spread_low, x + w, cy + spread_high); break;
    }
  };
  struct Each {
    char dir;
    Arm arm;
    bool across_double;   // the perpendicular axis has a double arm
    bool across_through;  // ... on both sides
    bool opposite;        // this axis has an arm on the other side
  };
  const Each each[4] = {
      {'U', arms.up, horizontal_double, horizontal_through, arms.down != kNone},
      {'D', arms.down, horizontal_double, horizontal_through, arms.up != kNone},
      {'L', arms.left, vertical_double, vertical_through, arms.right != kNone},
      {'R', arms.right, vertical_double, vertical_through, arms.left != kNone},
  };
  const int outer_low = off + half, outer_high = off + (t - half);
  const int inner_low = off - (t - half), inner_high = off - half;

  d.Fill(fg);
  for (const Each& e : each) {
    if (e.arm != kDouble) continue;
    band(e.dir, e.across_double ? off + (t - half) : t - half, outer_low, outer_high);
  }
  d.Fill(bg);
  for (const Each& e : each) {
    if (e.arm != kDouble) continue;
    band(e.dir, e.across_double ? off - half : t - half, inner_low, inner_high);
  }
  d.Fill(fg);
  for (const Each& e : each) {
    if (e.arm != kSingle) continue;
    int reach = t - half;
    if (e.across_through && !e.opposite) {
      reach = -(off - (t - half));  // stop at the near line of a double line
    } else if (e.across_double && !e.across_through) {
      reach = off + (t - half);  // reach the far line of a double corner
    }
    band(e.dir, reach, half, t - half);
  }
}

}  // namespace

std::string PcColour(int colour) { return Hex(kPalette[static_cast<std::size_t>(colour & 15)]); }

std::string FrameMvg(std::string_view frame, const FrameImageOptions& o) {
  const int w = o.cell_width, h = o.cell_height;
  Drawing d;
  d.Raw("viewbox 0 0 " + std::to_string(80 * w) + " " + std::to_string(25 * h));
  d.Raw("stroke none");
  d.Raw("font '" + o.font_file + "'");
  char size[32];
  std::snprintf(size, sizeof size, "font-size %.2f", o.font_size);
  d.Raw(size);
  d.Raw("text-antialias 1");

  auto cell = [&](int col, int row) {
    const std::size_t at = static_cast<std::size_t>(row * 80 + col) * 2;
    return std::pair<uint8_t, uint8_t>(static_cast<uint8_t>(frame[at]),
                                       static_cast<uint8_t>(frame[at + 1]));
  };
  // Backgrounds: one rectangle for each run of cells of one colour.
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80;) {
      const int bg = (cell(col, row).second >> 4) & 7;
      int end = col + 1;
      while (end < 80 && ((cell(end, row).second >> 4) & 7) == bg) ++end;
      d.Fill(PcColour(bg));
      d.Rect(col * w, row * h, end * w, (row + 1) * h);
      col = end;
    }
  }
  const int baseline = static_cast<int>(std::lround(h * 0.74));
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const auto [ch, attr] = cell(col, row);
      const Rgb fg = kPalette[attr & 15], bg = kPalette[(attr >> 4) & 7];
      const int x = col * w, y = row * h;
      if (ch >= 0xB3 && ch <= 0xDA) {
        DrawBox(d, kBoxArms[ch - 0xB3], x, y, w, h, Hex(fg), Hex(bg));
        continue;
      }
      switch (ch) {
        case 0x00: case 0x20: case 0xFF:
          continue;
        case 0xB0: d.Fill(Hex(Mix(fg, bg, 0.25))); d.Rect(x, y, x + w, y + h); continue;
        case 0xB1: d.Fill(Hex(Mix(fg, bg, 0.5))); d.Rect(x, y, x + w, y + h); continue;
        case 0xB2: d.Fill(Hex(Mix(fg, bg, 0.75))); d.Rect(x, y, x + w, y + h); continue;
        case 0xDB: d.Fill(Hex(fg)); d.Rect(x, y, x + w, y + h); continue;
        case 0xDC: d.Fill(Hex(fg)); d.Rect(x, y + h / 2, x + w, y + h); continue;
        case 0xDD: d.Fill(Hex(fg)); d.Rect(x, y, x + w / 2, y + h); continue;
        case 0xDE: d.Fill(Hex(fg)); d.Rect(x + w / 2, y, x + w, y + h); continue;
        case 0xDF: d.Fill(Hex(fg)); d.Rect(x, y, x + w, y + h / 2); continue;
        case 0xFE:
          d.Fill(Hex(fg));
          d.Rect(x + w / 4, y + h / 2 - w / 4, x + w - w / 4, y + h / 2 + w / 4);
          continue;
        default:
          break;
      }
      std::string glyph;
      platform::AppendUtf8(glyph, platform::Cp437ToUnicode(ch));
      d.Fill(Hex(fg));
      d.Text(x, y + baseline, glyph);
    }
  }
  return d.text();
}

}  // namespace demo
