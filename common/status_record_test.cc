#include "common/status_record.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace common {
namespace {

TEST(StatusRecordTest, FieldsSitAtTheirOffsets) {
  StatusRecord r;
  auto put = [&](std::size_t offset, std::string_view text) {
    r.bytes[offset] = static_cast<uint8_t>(text.size());
    std::copy(text.begin(), text.end(), r.bytes.begin() + offset + 1);
  };
  put(0, "C:\\ALT\\");
  put(762, "C:\\DATA\\");
  put(814, "C:\\GFILES\\");
  put(858, "BBS");
  put(909, "SYSOP");
  put(1004, "2.6");
  EXPECT_EQ(StatusText(r, status_field::kAltfilePath), "C:\\ALT\\");
  EXPECT_EQ(StatusText(r, status_field::kSecondDataPath), "C:\\DATA\\");
  EXPECT_EQ(StatusText(r, status_field::kGfilesPath), "C:\\GFILES\\");
  EXPECT_EQ(StatusText(r, status_field::kBbsName), "BBS");
  EXPECT_EQ(StatusText(r, status_field::kSysOpName), "SYSOP");
  EXPECT_EQ(StatusText(r, status_field::kTagVersion), "2.6");
}

}  // namespace
}  // namespace common
