// One record of a T.A.G. DIR file: the byte layout of the fields this program
// reads and writes. Every other byte is T.A.G.'s and goes back as it was read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/pstring.h"

namespace finishing {

inline constexpr std::size_t kDirRecordSize = 147;

namespace dir_field {
// The file name in its padded form (FOO     .ZIP).
inline constexpr common::TextField kFileName{0, 12};
// The uploader's description; this program takes at most its first 75
// characters, and writes it only where it was blank (finishing/diz.h).
inline constexpr common::TextField kDescription{13, 75};
// Size in 128-byte blocks, 16-bit, low byte first.
inline constexpr std::size_t kBlocks = 95;
// What a download costs.
inline constexpr std::size_t kFilePoints = 146;
}  // namespace dir_field

struct DirRecord {
  std::array<uint8_t, kDirRecordSize> bytes{};
};

inline std::string DirFileName(const DirRecord& r) {
  return common::ReadPString(r.bytes, dir_field::kFileName);
}
// Stores name (cut to 12 characters); the bytes after it stay as they were.
inline void SetDirFileName(DirRecord& r, std::string_view name) {
  common::WritePString(r.bytes, dir_field::kFileName, name);
}

inline std::string DirDescription(const DirRecord& r) {
  return common::ReadPString(r.bytes, dir_field::kDescription);
}

// Stores text (cut to 75 characters); the bytes after it stay as they were.
inline void SetDirDescription(DirRecord& r, std::string_view text) {
  common::WritePString(r.bytes, dir_field::kDescription, text);
}

inline uint16_t DirBlocks(const DirRecord& r) { return common::ReadWord(r.bytes, dir_field::kBlocks); }
inline void SetDirBlocks(DirRecord& r, uint16_t blocks) {
  common::WriteWord(r.bytes, dir_field::kBlocks, blocks);
}

inline uint8_t DirFilePoints(const DirRecord& r) { return r.bytes[dir_field::kFilePoints]; }
inline void SetDirFilePoints(DirRecord& r, uint8_t points) {
  r.bytes[dir_field::kFilePoints] = points;
}

}  // namespace finishing
