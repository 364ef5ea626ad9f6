#include "common/config_record.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/drives.h"
#include "platform/test_temp_dir.h"

namespace common {
namespace {

// Every text field at the offset and with the capacity KVORN695.DAT has.
struct TextCase {
  const char* name;
  std::size_t offset, capacity;
  std::string Config::*field;
};
const TextCase kTextFields[] = {
    {"VersionText", 0, 25, &Config::VersionText},
    {"SysOpName", 26, 36, &Config::SysOpName},
    {"BbsName", 63, 48, &Config::BbsName},
    {"BbsPath", 143, 80, &Config::BbsPath},
    {"GfilesPath", 224, 40, &Config::GfilesPath},
    {"AltfilePath", 265, 40, &Config::AltfilePath},
    {"LogFileName", 306, 128, &Config::LogFileName},
    {"ConvertFormat", 440, 3, &Config::ConvertFormat},
    {"GifUtilityPath", 445, 128, &Config::GifUtilityPath},
    {"GifUtilitySwitches", 574, 34, &Config::GifUtilitySwitches},
    {"ZipCommentProgram", 610, 128, &Config::ZipCommentProgram},
    {"ZipCommentSwitches", 739, 34, &Config::ZipCommentSwitches},
    {"ArjCommentFile", 775, 128, &Config::ArjCommentFile},
    {"VirusBulletinFile", 904, 128, &Config::VirusBulletinFile},
    {"TrashCanFilPath", 1034, 128, &Config::TrashCanFilPath},
    {"TrashCanFilText", 1163, 45, &Config::TrashCanFilText},
    {"LogUserMsgFile", 1294, 255, &Config::LogUserMsgFile},
    {"WorkDir1", 1563, 128, &Config::WorkDir1},
    {"WorkDir2", 1692, 128, &Config::WorkDir2},
    {"VirusDir", 1824, 79, &Config::VirusDir},
    {"BadCrcDir", 1904, 79, &Config::BadCrcDir},
};

struct BoolCase {
  const char* name;
  std::size_t offset;
  Flag Config::*field;
};
const BoolCase kBoolFields[] = {
    {"CheckCrc", 435, &Config::CheckCrc},
    {"NestingSearch", 436, &Config::NestingSearch},
    {"ConvertUploads", 439, &Config::ConvertUploads},
    {"CompressGifs", 444, &Config::CompressGifs},
    {"AddZipComments", 609, &Config::AddZipComments},
    {"AddArjComments", 774, &Config::AddArjComments},
    {"AddToTrashCanFil", 1033, &Config::AddToTrashCanFil},
    {"UseVirusBulletin", 1292, &Config::UseVirusBulletin},
    {"LogToUserMsg", 1293, &Config::LogToUserMsg},
    {"ChangeSecurity", 1556, &Config::ChangeSecurity},
    {"UseNoScan", 1821, &Config::UseNoScan},
    {"UseTrashDel", 1822, &Config::UseTrashDel},
    {"UseTrashCan", 1823, &Config::UseTrashCan},
};

std::string TextOfLength(std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) text += static_cast<char>('A' + i % 26);
  return text;
}

TEST(ConfigRecordTest, TextFieldsSitAtTheirOffsets) {
  for (const TextCase& c : kTextFields) {
    SCOPED_TRACE(c.name);
    ConfigRecord record;
    record.bytes[c.offset] = 3;
    record.bytes[c.offset + 1] = 'x';
    record.bytes[c.offset + 2] = 'Y';
    record.bytes[c.offset + 3] = 'z';
    EXPECT_EQ(DecodeConfig(record).*c.field, "xYz");

    // A text longer than the field is cut to it and changes nothing else.
    ConfigRecord base;
    base.bytes.fill(0xEE);
    EncodeConfig(Config{}, &base);
    Config config;
    config.*c.field = TextOfLength(c.capacity + 7);
    ConfigRecord written = base;
    EncodeConfig(config, &written);
    EXPECT_EQ(written.bytes[c.offset], c.capacity);
    EXPECT_EQ(std::string(written.bytes.begin() + c.offset + 1,
                          written.bytes.begin() + c.offset + 1 + c.capacity),
              TextOfLength(c.capacity));
    for (std::size_t i = 0; i < kConfigRecordSize; ++i) {
      if (i < c.offset || i > c.offset + c.capacity) {
        ASSERT_EQ(written.bytes[i], base.bytes[i]) << "byte " << i;
      }
    }
  }
}

TEST(ConfigRecordTest, BooleansSitAtTheirOffsets) {
  for (const BoolCase& c : kBoolFields) {
    SCOPED_TRACE(c.name);
    ConfigRecord record;
    EXPECT_FALSE(DecodeConfig(record).*c.field);
    record.bytes[c.offset] = 0x80;  // any non-zero byte is yes
    Config config = DecodeConfig(record);
    EXPECT_TRUE(config.*c.field);

    ConfigRecord written;
    Config yes;
    yes.*c.field = true;
    EncodeConfig(yes, &written);
    EXPECT_EQ(written.bytes[c.offset], 1);
  }
}

TEST(ConfigRecordTest, NumbersAndCharactersSitAtTheirOffsets) {
  ConfigRecord record;
  record.bytes[1550] = 0x34;  // FilePointsMagic
  record.bytes[1551] = 0x12;
  record.bytes[1554] = 0x20;  // ConsoleBeeps
  record.bytes[1555] = 'N';   // UseColorCodes
  record.bytes[1557] = 0xFF;  // ExemptSl -1
  record.bytes[1558] = 0xFF;
  record.bytes[1559] = 0x05;  // VirusSl 261
  record.bytes[1560] = 0x01;
  record.bytes[1561] = 0x02;  // VirusDsl 2
  Config c = DecodeConfig(record);
  EXPECT_EQ(c.FilePointsMagic, 0x1234);
  EXPECT_EQ(c.ConsoleBeeps, ' ');
  EXPECT_EQ(c.UseColorCodes, 'N');
  EXPECT_EQ(c.ExemptSl, -1);
  EXPECT_EQ(c.VirusSl, 261);
  EXPECT_EQ(c.VirusDsl, 2);

  ConfigRecord written;
  EncodeConfig(c, &written);
  EXPECT_EQ(written.bytes, record.bytes);
}

// A record with arbitrary bytes everywhere (reserved areas, the bytes after
// each text, yes bytes other than 1) and valid text lengths.
ConfigRecord ArbitraryRecord(unsigned seed) {
  std::mt19937 random(seed);
  ConfigRecord record;
  for (uint8_t& b : record.bytes) b = static_cast<uint8_t>(random());
  for (const TextCase& c : kTextFields) {
    record.bytes[c.offset] = static_cast<uint8_t>(random() % (c.capacity + 1));
  }
  return record;
}

TEST(ConfigRecordTest, DecodedSettingsEncodeToTheSameRecord) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const ConfigRecord original = ArbitraryRecord(seed);
    ConfigRecord copy = original;
    EncodeConfig(DecodeConfig(original), &copy);
    EXPECT_EQ(copy.bytes, original.bytes) << "seed " << seed;
  }
}

TEST(ConfigRecordTest, ChangingASettingLeavesTheReservedAreasAlone) {
  const ConfigRecord original = ArbitraryRecord(7);
  ConfigRecord copy = original;
  Config c = DecodeConfig(original);
  c.WorkDir1 = "C:\\WORK";
  c.UseNoScan = !c.UseNoScan;
  EncodeConfig(c, &copy);
  for (auto [offset, size] : {std::pair<std::size_t, std::size_t>{112, 31}, {437, 2}, {1209, 1},
                              {1210, 80}, {1290, 2}, {1552, 2}}) {
    EXPECT_TRUE(std::equal(copy.bytes.begin() + offset, copy.bytes.begin() + offset + size,
                           original.bytes.begin() + offset))
        << "reserved area at " << offset;
  }
}

class ConfigFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tmp.path().empty());
    platform::InitDrives("C=" + tmp.path());
  }
  platform::TempDir tmp;
};

TEST_F(ConfigFileTest, RecordRoundTripsThroughTheFile) {
  const ConfigRecord original = ArbitraryRecord(11);
  platform::RecordFile file;
  ASSERT_EQ(platform::CreateFile(file, "C:\\KVORN695.DAT", kConfigRecordSize), platform::kOk);
  ASSERT_EQ(WriteConfigRecord(file, original), platform::kOk);
  ASSERT_EQ(platform::CloseFile(file), platform::kOk);
  EXPECT_EQ(std::filesystem::file_size(tmp / "KVORN695.DAT"), kConfigRecordSize);

  ConfigRecord read;
  ASSERT_EQ(platform::OpenFile(file, "C:\\KVORN695.DAT", kConfigRecordSize), platform::kOk);
  ASSERT_EQ(ReadConfigRecord(file, &read), platform::kOk);
  (void)platform::CloseFile(file);
  EXPECT_EQ(read.bytes, original.bytes);
}

TEST_F(ConfigFileTest, AShortFileHoldsNoRecord) {
  tmp.Write("KVORN695.DAT", std::string(1983, 'x'));
  platform::RecordFile file;
  ASSERT_EQ(platform::OpenFile(file, "C:\\KVORN695.DAT", kConfigRecordSize), platform::kOk);
  ConfigRecord read;
  EXPECT_EQ(ReadConfigRecord(file, &read), platform::kReadError);
  (void)platform::CloseFile(file);
}

}  // namespace
}  // namespace common
