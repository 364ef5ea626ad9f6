// STATUS.DAT, T.A.G.'s system record: the fields both programs take from it
// (directories, names, the multi-node byte). The record keeps its raw bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/pstring.h"
#include "platform/files.h"

namespace common {

inline constexpr std::size_t kStatusRecordSize = 6253;

struct StatusRecord {
  std::array<uint8_t, kStatusRecordSize> bytes{};
};

// Fields of STATUS.DAT's record 0; each capacity is what the programs keep.
namespace status_field {
inline constexpr TextField kAltfilePath{0, 40};
inline constexpr TextField kSecondDataPath{762, 40};
inline constexpr TextField kGfilesPath{814, 40};
inline constexpr TextField kBbsName{858, 48};
inline constexpr TextField kSysOpName{909, 36};
inline constexpr TextField kTagVersion{1004, 20};
inline constexpr std::size_t kMultiNode = 3636;  // byte, non-zero: several nodes
}  // namespace status_field

// Reads record 0 of STATUS.DAT. REQUIRES: f open with kStatusRecordSize.
// Returns kOk or the I/O error of the seek or the read.
int ReadStatusRecord(platform::RecordFile& f, StatusRecord* record);

std::string StatusText(const StatusRecord& record, TextField field);

}  // namespace common
