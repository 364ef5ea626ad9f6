// For end-to-end tests: the contents of typical uploads that the real tools
// treat in a known way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvorn_test {

// The EICAR anti-virus test file, which the test signatures detect.
inline const std::string kEicar =
    "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";

// A GIF of six equal frames, which the GIF optimiser shrinks, and one of a
// single frame that it cannot make smaller.
inline std::string GifHead() {
  return {'G', 'I', 'F', '8', '9', 'a', 8, 0, 8, 0, '\xf0', 0, 0, '\xff', 0, 0, 0, 0, 0};
}
inline const std::string kGifFrame = {
    '\x2c', 0, 0, 0, 0, 8, 0, 8, 0, 0, 2, 7, '\x84', '\x8f', '\xa9', '\xcb', '\xed', '\x5d', 0};
inline std::string ShrinkableGif() {
  std::string gif =
      GifHead() + std::string{'\x21', '\xff', '\x0b'} + "NETSCAPE2.0" + std::string{3, 1, 0, 0, 0};
  for (int i = 0; i < 6; ++i) gif += std::string{'\x21', '\xf9', 4, 0, 0, 0, 0, 0} + kGifFrame;
  return gif + ";";
}
inline std::string OptimalGif() { return GifHead() + kGifFrame + ";"; }

// Text that packs, but not to nothing: damage to an archive of it hits
// packed data.
inline std::string PseudoText(std::size_t size, uint32_t seed) {
  std::string text;
  while (text.size() < size) {
    seed = seed * 1103515245u + 12345u;
    text += static_cast<char>('a' + (seed >> 16) % 26);
    if ((seed >> 8) % 9 == 0) text += ' ';
  }
  text.resize(size);
  return text;
}

}  // namespace kelvorn_test
