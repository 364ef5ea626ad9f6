// For end-to-end tests: the DIR file DIR1 of the upload directory
// C:\BBS\DL\ of a TagBbs, with record 0 as T.A.G. keeps it and the upload's
// entry in record 1.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "tests/bbs_fixture.h"

namespace kelvorn_test {

// Writes DIR1: a record 0 of zero bytes, then the entry of padded_name
// ("GAME    .ARJ"), described as "A fine upload", of blocks blocks. Every
// other byte of the entry, its file points too, holds the pattern 0x5A.
inline void WriteUploadDir(const TagBbs& bbs, const std::string& padded_name, uint16_t blocks) {
  bbs.WriteDirFile("BBS/DL/DIR1",
                   {{"", "", 0, 0, 0}, {padded_name, "A fine upload", blocks, 0x5A, 0x5A}});
}

// Record 1 of DIR1, which must hold exactly two records; a zero record if
// it holds fewer.
inline finishing::DirRecord UploadDirEntry(const TagBbs& bbs) {
  finishing::DirRecord r;
  std::string bytes = ReadHostFile(bbs.Host("BBS/DL/DIR1"));
  EXPECT_EQ(bytes.size(), 2 * finishing::kDirRecordSize);
  if (bytes.size() >= 2 * finishing::kDirRecordSize) {
    std::copy_n(bytes.begin() + finishing::kDirRecordSize, finishing::kDirRecordSize,
                r.bytes.begin());
  }
  return r;
}

// The blocks the upload's entry (record 1 of DIR1) gives.
inline uint16_t UploadDirBlocks(const TagBbs& bbs) {
  return finishing::DirBlocks(UploadDirEntry(bbs));
}

}  // namespace kelvorn_test
