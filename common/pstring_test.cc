#include "common/pstring.h"

#include <array>

#include "gtest/gtest.h"

namespace common {
namespace {

TEST(PStringTest, ReadTakesTheLengthByteAndStopsAtTheCapacity) {
  std::array<uint8_t, 8> bytes = {3, 'A', 'B', 'C', 'D', 'E', 'F', 'G'};
  EXPECT_EQ(ReadPString(bytes, {0, 5}), "ABC");
  bytes[0] = 200;  // a damaged length never reads past the field
  EXPECT_EQ(ReadPString(bytes, {0, 5}), "ABCDE");
  bytes[0] = 0;
  EXPECT_EQ(ReadPString(bytes, {0, 5}), "");
}

TEST(PStringTest, WriteKeepsTheBytesAfterTheText) {
  std::array<uint8_t, 8> bytes = {5, 'O', 'L', 'D', 'E', 'R', 'x', 'y'};
  WritePString(bytes, {0, 5}, "NEW");
  EXPECT_EQ(bytes, (std::array<uint8_t, 8>{3, 'N', 'E', 'W', 'E', 'R', 'x', 'y'}));
}

TEST(PStringTest, WriteCutsALongerTextToTheCapacity) {
  std::array<uint8_t, 8> bytes{};
  bytes[6] = 0xEE;  // the next field
  WritePString(bytes, {0, 5}, "ABCDEFGHIJ");
  EXPECT_EQ(bytes, (std::array<uint8_t, 8>{5, 'A', 'B', 'C', 'D', 'E', 0xEE, 0}));
  EXPECT_EQ(ReadPString(bytes, {0, 5}), "ABCDE");
}

TEST(PStringTest, WordsAreLowByteFirst) {
  std::array<uint8_t, 4> bytes{};
  WriteWord(bytes, 1, 0x1234);
  EXPECT_EQ(bytes, (std::array<uint8_t, 4>{0, 0x34, 0x12, 0}));
  EXPECT_EQ(ReadWord(bytes, 1), 0x1234);
  WriteWord(bytes, 0, 0xFFFE);
  EXPECT_EQ(ReadInt16(bytes, 0), -2);
  EXPECT_EQ(ReadWord(bytes, 0), 0xFFFE);
}

TEST(PStringTest, BooleansKeepAnyYesByte) {
  std::array<uint8_t, 1> bytes = {0x5A};
  EXPECT_TRUE(ReadBool(bytes, 0));
  WriteBool(bytes, 0, true);
  EXPECT_EQ(bytes[0], 0x5A);
  WriteBool(bytes, 0, false);
  EXPECT_EQ(bytes[0], 0);
  WriteBool(bytes, 0, true);
  EXPECT_EQ(bytes[0], 1);
}

}  // namespace
}  // namespace common
