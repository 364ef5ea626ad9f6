// A picture of the text screen: one 4000-byte screen frame turned into an
// ImageMagick drawing (MVG), which `convert` renders to PNG. Letters come
// from a monospace font; the box-drawing, block and shade characters are
// drawn as shapes on the cell grid, so lines join from cell to cell as they
// do on a PC screen whatever the font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace demo {

struct FrameImageOptions {
  std::string font_file;  // a TrueType monospace font
  int cell_width = 12;
  int cell_height = 24;
  double font_size = 20;  // in pixels; the font's advance should fit a cell
};

// The 16 PC text colours as #RRGGBB.
std::string PcColour(int colour);

// The drawing of frame, 80 x 25 cells of character (code page 437) and
// attribute: the background of each cell (blink bit ignored), then its
// character in the foreground colour. REQUIRES: frame.size() == 4000.
std::string FrameMvg(std::string_view frame, const FrameImageOptions& options);

}  // namespace demo
