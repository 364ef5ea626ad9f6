// For tests of both programs: the bytes of a T.A.G. STATUS.DAT holding the
// fields the programs read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/status_record.h"

namespace kelvorn_test {

// The fields of STATUS.DAT's record that the programs read; the other bytes
// hold fill.
struct StatusFields {
  std::string altfile_path = "C:\\BBS\\ALT\\";
  std::string second_data_path = "C:\\BBS\\DATA\\";
  std::string gfiles_path = "C:\\BBS\\GFILES\\";
  std::string bbs_name = "Kelvorn Test BBS";
  std::string sysop_name = "Test SysOp";
  std::string tag_version = "2.6d";
  uint8_t multi_node = 0;
  uint8_t fill = 0;
};

// The raw text field at offset with the length byte and characters of text,
// for fields longer than a program keeps.
inline void PutRawPString(uint8_t* bytes, std::size_t offset, std::string_view text) {
  bytes[offset] = static_cast<uint8_t>(text.size());
  std::copy(text.begin(), text.end(), bytes + offset + 1);
}

inline std::string StatusFileBytes(const StatusFields& s) {
  common::StatusRecord r;
  r.bytes.fill(s.fill);
  PutRawPString(r.bytes.data(), common::status_field::kAltfilePath.offset, s.altfile_path);
  PutRawPString(r.bytes.data(), common::status_field::kSecondDataPath.offset, s.second_data_path);
  PutRawPString(r.bytes.data(), common::status_field::kGfilesPath.offset, s.gfiles_path);
  PutRawPString(r.bytes.data(), common::status_field::kBbsName.offset, s.bbs_name);
  PutRawPString(r.bytes.data(), common::status_field::kSysOpName.offset, s.sysop_name);
  PutRawPString(r.bytes.data(), common::status_field::kTagVersion.offset, s.tag_version);
  r.bytes[common::status_field::kMultiNode] = s.multi_node;
  return std::string(r.bytes.begin(), r.bytes.end());
}

}  // namespace kelvorn_test
