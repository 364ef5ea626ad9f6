// Length-prefixed texts and little-endian numbers: how every text and number
// field of the DOS data files (KVORN695.DAT, STATUS.DAT, USER.LST, SHORTMSG.DAT,
// the DIR files) is stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace common {

// A text field of a record: capacity N characters stored as N+1 bytes at
// offset, a length byte followed by the characters (code page 437).
struct TextField {
  std::size_t offset;
  std::size_t capacity;
};

// The text of the field. A length byte above the capacity reads as the first
// capacity characters, so a damaged length never reads past the field.
// REQUIRES: field.offset + field.capacity < bytes.size().
std::string ReadPString(std::span<const uint8_t> bytes, TextField field);

// Stores text in the field: a text longer than the capacity is cut to it; the
// length byte and the characters are written, and the bytes after the text
// keep what they held, as the DOS programs leave them.
// REQUIRES: field.offset + field.capacity < bytes.size().
void WritePString(std::span<uint8_t> bytes, TextField field, std::string_view text);

// 16-bit values, low byte first. REQUIRES: offset + 2 <= bytes.size().
uint16_t ReadWord(std::span<const uint8_t> bytes, std::size_t offset);
int16_t ReadInt16(std::span<const uint8_t> bytes, std::size_t offset);
void WriteWord(std::span<uint8_t> bytes, std::size_t offset, uint16_t value);

// A boolean byte: 0 is no, any other value is yes.
bool ReadBool(std::span<const uint8_t> bytes, std::size_t offset);
// Writes 1 for yes and 0 for no, except that a byte that already says yes
// keeps its value, so an unchanged record is written back byte for byte.
void WriteBool(std::span<uint8_t> bytes, std::size_t offset, bool value);

}  // namespace common
