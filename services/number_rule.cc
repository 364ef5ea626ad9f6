/*
 * Reads a text in one pass over blanks, sign, base mark and digits, and stores the number only
 * once the last digit has proved valid.
 */
#include "services/number_rule.h"

namespace services {

namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  return v < base ? v : -1;
}

}  // namespace

bool ConvertNumber(std::string_view text, int16_t* value) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  }
  if (i == text.size()) return false;
  // Only the low 16 bits are kept, so the sum is taken modulo 65536 as it goes.
  uint32_t sum = 0;
  for (; i < text.size(); ++i) {
    int digit = DigitValue(text[i], base);
    if (digit < 0) return false;
    sum = (sum * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit)) & 0xFFFF;
  }
  // Two's complement within 16 bits: "-1" gives 65536 - 1 = 65535, stored as -1. The mask turns
  // the 65536 of a zero sum back into 0.
  if (negative) sum = (0x10000 - sum) & 0xFFFF;
  *value = static_cast<int16_t>(static_cast<uint16_t>(sum));
  return true;
}

}  // namespace services
