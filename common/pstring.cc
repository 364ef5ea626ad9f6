#include "common/pstring.h"

#include <algorithm>
#include <cassert>

namespace common {

std::string ReadPString(std::span<const uint8_t> bytes, TextField field) {
  assert(field.offset + field.capacity < bytes.size());
  std::size_t length = std::min<std::size_t>(bytes[field.offset], field.capacity);
  const uint8_t* text = bytes.data() + field.offset + 1;
  return std::string(reinterpret_cast<const char*>(text), length);
}

void WritePString(std::span<uint8_t> bytes, TextField field, std::string_view text) {
  assert(field.offset + field.capacity < bytes.size());
  std::size_t length = std::min(text.size(), field.capacity);
  bytes[field.offset] = static_cast<uint8_t>(length);
  std::copy_n(text.begin(), length, bytes.begin() + field.offset + 1);
}

uint16_t ReadWord(std::span<const uint8_t> bytes, std::size_t offset) {
  assert(offset + 2 <= bytes.size());
  return static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

int16_t ReadInt16(std::span<const uint8_t> bytes, std::size_t offset) {
  return static_cast<int16_t>(ReadWord(bytes, offset));
}

void WriteWord(std::span<uint8_t> bytes, std::size_t offset, uint16_t value) {
  assert(offset + 2 <= bytes.size());
  bytes[offset] = static_cast<uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
}

bool ReadBool(std::span<const uint8_t> bytes, std::size_t offset) {
  return bytes[offset] != 0;
}

void WriteBool(std::span<uint8_t> bytes, std::size_t offset, bool value) {
  if (value == ReadBool(bytes, offset)) return;
  bytes[offset] = value ? 1 : 0;
}

}  // namespace common
