/*
 * Checks that the table of settings and the layout of the record agree, using records built in
 * memory. The table and the reserved areas together must account for every byte, and a record
 * loaded and saved again may change only where the save rules say so. Further tests cover the
 * defaults, the raw bytes, the cutting of long texts and the values from the status record. Many
 * offsets are written as plain numbers, so a field constant that moves makes these tests fail and
 * does not move them along with it.
 */
#include "setup/settings.h"

#include <random>
#include <set>

#include <gtest/gtest.h>
#include "setup/kelvcfg_test_fixture.h"

namespace setup {
namespace {

// Turns the record into a string, so that it can be compared whole with the one NewFileRecord
// builds.
std::string Bytes(const common::ConfigRecord& r) { return std::string(r.bytes.begin(), r.bytes.end()); }

// The way back from Bytes. The string must be at least as long as the record, as copy_n does not
// check.
common::ConfigRecord RecordOf(const std::string& bytes) {
  common::ConfigRecord r;
  std::copy_n(bytes.begin(), r.bytes.size(), r.bytes.begin());
  return r;
}

// The reserved areas of the record, by offset and size.
const std::pair<std::size_t, std::size_t> kReserved[] = {
    {112, 31}, {437, 2}, {1209, 1}, {1210, 80}, {1290, 2}, {1552, 2}};

// Counts for each byte how many fields or reserved areas claim it. The count must end at 1: 0
// would be a gap in the table, 2 an overlap.
TEST(SettingFieldsTest, CoverEveryByteButTheReservedOnesOnceInRecordOrder) {
  std::vector<int> owners(common::kConfigRecordSize, 0);
  std::size_t last_offset = 0;
  std::set<std::string_view> names;
  for (const SettingField& f : SettingFields()) {
    std::size_t size = 1;
    // A text takes one byte more than its capacity, for the length in front. VirusDir with 79
    // characters fills the 80 bytes from 1824 to 1903, and BadCrcDir starts at 1904.
    if (f.kind == SettingField::Kind::kText) size = f.capacity + 1;
    if (f.kind == SettingField::Kind::kWord || f.kind == SettingField::Kind::kSignedWord) size = 2;
    // at() throws for an offset outside the record, so a field running past the end fails the test
    // and does not write beyond the vector.
    for (std::size_t i = f.offset; i < f.offset + size; ++i) ++owners.at(i);
    // Equal offsets pass here because the first field starts at 0, the same as the starting value.
    // Two fields at one offset are caught by the counts.
    EXPECT_GE(f.offset, last_offset) << f.name;
    last_offset = f.offset;
    EXPECT_TRUE(names.insert(f.name).second) << f.name;
  }
  for (const auto& [offset, size] : kReserved) {
    for (std::size_t i = offset; i < offset + size; ++i) ++owners.at(i);
  }
  for (std::size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i], 1) << "byte " << i;
  EXPECT_EQ(names.size(), 40u);
}

TEST(FillDefaultsTest, ANewRecordHoldsExactlyTheNewFileValues) {
  Settings s;
  s.BbsPath = "C:\\BBS";
  s.GfilesPath = "C:\\BBS\\GFILES\\";
  s.AltfilePath = "C:\\BBS\\ALT\\";
  // FillDefaults must replace this with the placeholder, while the three paths above must come
  // through unchanged.
  s.SysOpName = "someone";
  common::ConfigRecord image;
  FillDefaults(&s, &image);
  // Both calls are needed: FillDefaults puts just the word at 437 into image, and this one writes
  // the settings.
  ApplySaveRules(s, &image);
  EXPECT_EQ(Bytes(image), setup_test::NewFileRecord({.bbs_path = "C:\\BBS",
                                                     .gfiles_path = "C:\\BBS\\GFILES\\",
                                                     .altfile_path = "C:\\BBS\\ALT\\"}));
  EXPECT_EQ(s.WorkDir1, "Kelvorn_Default_Work_Directory");  // the mixed-case sentinel
}

TEST(FillDefaultsTest, KeepsTheReservedAreasButTheWordAt437) {
  common::ConfigRecord image;
  // A fill value that is neither 0 nor 5 shows which bytes were written and which were left.
  image.bytes.fill(0xA5);
  Settings s;
  FillDefaults(&s, &image);
  EXPECT_EQ(image.bytes[437], 5);
  EXPECT_EQ(image.bytes[438], 0);
  EXPECT_EQ(image.bytes[112], 0xA5);
  EXPECT_EQ(image.bytes[1210], 0xA5);
  EXPECT_EQ(s.LogFileName, "SYSOP.LOG");  // no GFILES directory known yet
}

// A record whose every byte is arbitrary, except that each text's length is
// within its capacity.
common::ConfigRecord ArbitraryRecord(unsigned seed) {
  // The same seed gives the same record on every run, so a failure that names its seed can be
  // repeated.
  std::mt19937 random(seed);
  common::ConfigRecord r;
  for (uint8_t& b : r.bytes) b = static_cast<uint8_t>(random());
  for (const SettingField& f : SettingFields()) {
    if (f.kind == SettingField::Kind::kText) {
      // Keeps the length between 0 and the capacity. A greater one would be cut on loading and
      // saved smaller, and the comparison of the bytes would fail for that alone.
      r.bytes[f.offset] = static_cast<uint8_t>(random() % (f.capacity + 1));
    }
  }
  return r;
}

TEST(SaveRulesTest, ChangeOnlyTheVersionTextAndTheThreeZeroedAreas) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const common::ConfigRecord read = ArbitraryRecord(seed);
    common::ConfigRecord image = read;
    ApplySaveRules(SettingsOfRecord(read), &image);
    std::vector<bool> may_change(common::kConfigRecordSize, false);
    // 21 bytes: the length at 0 and the 20 characters of the version text.
    for (std::size_t i = 0; i <= 20; ++i) may_change[i] = true;  // "Kelvorn Version 6.95"
    for (std::size_t i : {1209, 1290, 1291, 1552, 1553}) may_change[i] = true;
    for (std::size_t i = 0; i < common::kConfigRecordSize; ++i) {
      if (!may_change[i]) {
        // Also covers the arbitrary bytes behind the end of each text and the reserved word at
        // 437, all of which must pass through a save unchanged.
        ASSERT_EQ(image.bytes[i], read.bytes[i]) << "seed " << seed << " byte " << i;
      }
    }
    EXPECT_EQ(common::ReadPString(image.bytes, common::config_field::kVersionText),
              "Kelvorn Version 6.95");
    EXPECT_EQ(image.bytes[1209], 0);
    EXPECT_EQ(common::ReadWord(image.bytes, 1290), 0);
    EXPECT_EQ(common::ReadWord(image.bytes, 1552), 0);
  }
}

TEST(SettingsTest, HoldBooleansAndCharactersAsTheirBytes) {
  common::ConfigRecord r = RecordOf(setup_test::NewFileRecord());
  r.bytes[774] = 2;    // AddArjComments
  r.bytes[435] = 0xFF;  // CheckCrc
  r.bytes[1554] = 'x';  // ConsoleBeeps
  Settings s = SettingsOfRecord(r);
  EXPECT_EQ(s.AddArjComments, 2);
  EXPECT_EQ(s.CheckCrc, 0xFF);
  EXPECT_EQ(s.ConsoleBeeps, 'x');
  common::ConfigRecord image = r;
  ApplySaveRules(s, &image);
  EXPECT_EQ(image.bytes[774], 2);
  s.AddArjComments = 1;
  s.CheckCrc = 0;
  ApplySaveRules(s, &image);
  EXPECT_EQ(image.bytes[774], 1);
  EXPECT_EQ(image.bytes[435], 0);
}

TEST(SettingsTest, NumbersAreLittleEndianAndTheLevelsSigned) {
  common::ConfigRecord r = RecordOf(setup_test::NewFileRecord());
  common::WriteWord(r.bytes, 1550, 65535);
  // The same bits as the 65535 in FilePointsMagic, but ExemptSl is a signed field and must read
  // them as -1.
  common::WriteWord(r.bytes, 1557, 0xFFFF);
  common::WriteWord(r.bytes, 1559, 300);
  Settings s = SettingsOfRecord(r);
  EXPECT_EQ(s.FilePointsMagic, 65535);
  EXPECT_EQ(s.ExemptSl, -1);
  EXPECT_EQ(s.VirusSl, 300);
  s.VirusDsl = -5;
  ApplySaveRules(s, &r);
  // -5 is FFFBh, with the low byte first.
  EXPECT_EQ(r.bytes[1561], 0xFB);
  EXPECT_EQ(r.bytes[1562], 0xFF);
}

TEST(SettingsTest, VersionTextIsKelvcfgsOwnNotTheFiles) {
  common::ConfigRecord r = RecordOf(setup_test::NewFileRecord());
  common::WritePString(r.bytes, common::config_field::kVersionText, "Kelvorn Version 6.93");
  EXPECT_EQ(SettingsOfRecord(r).VersionText, "Kelvorn Version 6.95");
}

TEST(SettingsTest, TextsLongerThanTheirFieldAreCutWhenSaved) {
  common::ConfigRecord r = RecordOf(setup_test::NewFileRecord());
  Settings s = SettingsOfRecord(r);
  s.VirusDir = std::string(100, 'V');
  ApplySaveRules(s, &r);
  // The length byte of VirusDir: 100 characters are cut to 79. One byte too many would land on
  // 1904, the length of "C:\BAD-CRC", which must still be 10.
  EXPECT_EQ(r.bytes[1824], 79);
  EXPECT_EQ(r.bytes[1904], 10);  // BadCrcDir right after it is untouched
}

TEST(TakeStatusRecordTest, TakesTheFourTextsAndTheNodeByteCutToTheirDestinations) {
  common::StatusRecord status;
  setup_test::PutRawPString(status.bytes.data(), 0, "C:\\BBS\\ALT\\");
  setup_test::PutRawPString(status.bytes.data(), 814, "C:\\BBS\\GFILES\\");
  setup_test::PutRawPString(status.bytes.data(), 858, std::string(60, 'N'));
  setup_test::PutRawPString(status.bytes.data(), 909, "The SysOp");
  setup_test::PutRawPString(status.bytes.data(), 1004, std::string(25, 'v'));
  status.bytes[3636] = 3;
  Settings s;
  // Taking a new GfilesPath must not build the log file's name again; only FillDefaults derives
  // one from the other.
  s.LogFileName = "unchanged";
  StatusValues values;
  TakeStatusRecord(status, &s, &values);
  EXPECT_EQ(s.AltfilePath, "C:\\BBS\\ALT\\");
  EXPECT_EQ(s.GfilesPath, "C:\\BBS\\GFILES\\");
  EXPECT_EQ(s.BbsName, std::string(48, 'N'));
  EXPECT_EQ(s.SysOpName, "The SysOp");
  EXPECT_EQ(values.TagVersion, std::string(20, 'v'));
  EXPECT_EQ(values.MultiNode, 3);
  EXPECT_EQ(s.LogFileName, "unchanged");
}

}  // namespace
}  // namespace setup
