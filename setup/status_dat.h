// T.A.G.'s STATUS.DAT as the setup utility reads it: record 0 of 6253 bytes,
// of which it takes the BBS's names, directories, version and node mode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/pstring.h"
#include "platform/files.h"

namespace setup {

inline constexpr std::size_t kStatusRecordSize = 6253;

struct StatusRecord {
  std::array<uint8_t, kStatusRecordSize> bytes{};
};

// Fields of record 0 that kelvcfg takes.
namespace status_field {
inline constexpr common::TextField kAltfilePath{0, 40};
inline constexpr common::TextField kGfilesPath{814, 40};
inline constexpr common::TextField kBbsName{858, 48};
inline constexpr common::TextField kSysOpName{909, 36};
inline constexpr common::TextField kTagVersion{1004, 20};
inline constexpr std::size_t kMultiNode = 3636;  // byte, non-zero: several nodes
}  // namespace status_field

// Reads record 0. REQUIRES: f open with kStatusRecordSize. Returns kOk or the
// I/O error of the seek or the read.
int ReadStatusRecord(platform::RecordFile& f, StatusRecord* record);

}  // namespace setup
