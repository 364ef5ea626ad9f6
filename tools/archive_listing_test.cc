// The buffered reading under the listings: SequentialReader, which the ZIP,
// ARJ and LZH header readers and the lsar listing read through, with input
// many times its 256 KiB window.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "tools/archive_listing.h"
#include "tools/file_io.h"
#include "tools/json.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

class BufferedReadingTest : public StandInTest {};

// Bytes that tell their own offset: byte i is a hash of i.
char ByteAt(int64_t i) { return char((uint64_t(i) * 2654435761u) >> 13); }

TEST_F(BufferedReadingTest, ReadsSkipsAndPeeksAcrossManyWindowsAtTheRightOffsets) {
  constexpr int64_t kSize = int64_t(6) << 20;  // 24 windows
  std::string bytes(std::size_t(kSize), '\0');
  for (int64_t i = 0; i < kSize; ++i) bytes[std::size_t(i)] = ByteAt(i);
  FileReader file;
  ASSERT_EQ(file.Open(Write("BYTES.BIN", bytes)), platform::kOk);

  for (int64_t start : {int64_t(0), int64_t(12345)}) {
    SCOPED_TRACE(start);
    SequentialReader in(file, start, kSize);
    int64_t at = start;
    uint32_t seed = 1;
    std::string got;
    while (at < kSize - (int64_t(1) << 20)) {
      seed = seed * 1103515245u + 12345u;
      const std::size_t n = (seed >> 8) % 300000;  // up to more than a window
      switch ((seed >> 4) % 4) {
        case 0:
          got.resize(n);
          ASSERT_TRUE(in.Read(got.data(), n));
          ASSERT_TRUE(got == bytes.substr(std::size_t(at), n)) << "read at " << at;
          at += int64_t(n);
          break;
        case 1:
          ASSERT_TRUE(in.Skip(int64_t(n)));
          at += int64_t(n);
          break;
        case 2:
          ASSERT_EQ(in.Peek(), static_cast<unsigned char>(ByteAt(at))) << at;
          ASSERT_EQ(in.Get(), static_cast<unsigned char>(ByteAt(at))) << at;
          ++at;
          break;
        default: ASSERT_TRUE(in.Skip(0)); break;
      }
      ASSERT_EQ(in.offset(), at);
    }
    // The end: what is left, then nothing.
    ASSERT_TRUE(in.Skip(kSize - at - 1));
    EXPECT_EQ(in.Get(), static_cast<unsigned char>(ByteAt(kSize - 1)));
    EXPECT_EQ(in.Get(), -1);
    char more;
    EXPECT_FALSE(in.Read(&more, 1));
    EXPECT_FALSE(in.failed());
  }
}

// A listing of many times the window, read piece by piece from its file:
// every entry in order, each with its own name.
TEST_F(BufferedReadingTest, AListingManyTimesTheWindowIsReadEntryByEntry) {
  constexpr int kEntries = 20000;
  std::string json = "{\"lsarFormatName\": \"ARC\", \"lsarContents\": [";
  for (int i = 0; i < kEntries; ++i) {
    if (i > 0) json += ",";
    json += "{\"XADIndex\": " + std::to_string(i) + ", \"XADFileName\": \"F" + std::to_string(i) +
            ".TXT\", \"XADFileSize\": " + std::to_string(i) + ", \"ARCCRC16\": 4660}";
  }
  json += "]}";
  ASSERT_GT(json.size(), std::size_t(6) << 18);  // six windows
  FileReader file;
  ASSERT_EQ(file.Open(Write("LISTING.JSON", json)), platform::kOk);
  SequentialReader in(file, 0, file.size());
  JsonReader reader(&in);
  ArchiveListing listing;
  ASSERT_EQ(ReadLsarListing(reader, kEntries, &listing), ListStatus::kListed);
  ASSERT_EQ(listing.members.size(), std::size_t(kEntries));
  for (int i = 0; i < kEntries; ++i) {
    ASSERT_EQ(listing.members[std::size_t(i)].name, "F" + std::to_string(i) + ".TXT");
    ASSERT_EQ(listing.members[std::size_t(i)].size, i);
  }
}

}  // namespace
}  // namespace tools::testing
