// The installation checks answered from KELVORN_SHARE and
// KELVORN_MULTITASKER, read at every call.

#include "platform/machine_checks.h"

#include <cstdlib>
#include <string>

namespace platform {
namespace {

// KELVORN_MULTITASKER in lower case; "" when unset.
std::string Multitasker() {
  const char* value = std::getenv("KELVORN_MULTITASKER");
  std::string text = value != nullptr ? value : "";
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return text;
}

bool ShareLoaded() {
  const char* value = std::getenv("KELVORN_SHARE");
  return value == nullptr || std::string(value) != "0";
}

}  // namespace

uint8_t Int2fAl(uint16_t ax) {
  switch (ax) {
    case 0x1000: return ShareLoaded() ? 0xFF : 0x00;
    case 0x1600: return Multitasker() == "windows" ? 0x03 : 0x00;
    default: return 0x00;
  }
}

uint8_t SetDateAl(uint16_t cx, uint16_t dx) {
  if (cx == 0x4445 && dx == 0x5351 && Multitasker() == "desqview") return 0x00;
  return 0xFF;
}

}  // namespace platform
