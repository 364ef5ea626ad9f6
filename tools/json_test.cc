#include "tools/json.h"

#include <gtest/gtest.h>

#include "platform/test_temp_dir.h"
#include "tools/archive_listing.h"
#include "tools/file_io.h"
#include "tools/settings.h"

namespace tools {
namespace {

TEST(JsonTest, ReadsValuesEscapesAndNesting) {
  JsonValue v;
  ASSERT_TRUE(ParseJson(R"( {"a": [1, -2.5, true, false, null], "s": "x\"\\\/\n\u00e9\ud83d\ude00", "big": 4294967296, "o": {}} )", &v));
  ASSERT_EQ(v.type, JsonValue::Type::kObject);
  const JsonValue* a = v.Find("a");
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->items.size(), 5u);
  EXPECT_EQ(a->items[0].integer, 1);
  EXPECT_DOUBLE_EQ(a->items[1].number, -2.5);
  EXPECT_TRUE(a->items[2].boolean);
  EXPECT_EQ(a->items[4].type, JsonValue::Type::kNull);
  EXPECT_EQ(v.Find("s")->text, "x\"\\/\n\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(v.IntegerOr("big", 0), int64_t(4294967296));
  EXPECT_EQ(v.IntegerOr("missing", 7), 7);
  EXPECT_EQ(v.Find("o")->type, JsonValue::Type::kObject);
}

TEST(JsonTest, RefusesWhatIsNotOneValue) {
  for (std::string_view bad : {"", "{", "[1,]", "{\"a\" 1}", "\"open", "[1] 2", "tru", "\"\x01\"",
                               "{\"a\":1,}", "\"\\q\"", "-"}) {
    JsonValue v;
    EXPECT_FALSE(ParseJson(bad, &v)) << bad;
  }
  std::string deep(100, '[');
  deep += std::string(100, ']');
  JsonValue v;
  EXPECT_FALSE(ParseJson(deep, &v));
}

JsonValue Entry(std::string_view json) {
  JsonValue v;
  EXPECT_TRUE(ParseJson(json, &v)) << json;
  return v;
}

TEST(ArchiveListingTest, OnlyPlainFilesAreFiles) {
  struct Case {
    std::string_view entry;
    MemberKind kind;
  } cases[] = {
      {R"({"XADFileName": "a"})", MemberKind::kFile},
      {R"({"XADPosixPermissions": 33188})", MemberKind::kFile},
      {R"({"XADPosixPermissions": 420})", MemberKind::kFile},
      {R"({"XADPosixPermissions": 33261})", MemberKind::kFile},  // 0755: still a plain file
      {R"({"XADIsLink": 1, "XADPosixPermissions": 33188})", MemberKind::kLink},
      {R"({"XADPosixPermissions": 41471})", MemberKind::kLink},
      {R"({"XADIsHardLink": 1})", MemberKind::kLink},
      {R"({"XADIsFIFO": 1})", MemberKind::kPipe},
      {R"({"XADPosixPermissions": 4516})", MemberKind::kPipe},
      {R"({"XADIsCharacterDevice": 1})", MemberKind::kDevice},
      {R"({"XADPosixPermissions": 24996})", MemberKind::kDevice},
      {R"({"XADPosixPermissions": 49572})", MemberKind::kSocket},
      {R"({"XADIsResourceFork": 1})", MemberKind::kResourceFork},
      {R"({"XADIsDirectory": 1})", MemberKind::kDirectory},
      {R"({"XADPosixPermissions": 16877})", MemberKind::kDirectory},
      {R"({"XADDOSFileAttributes": 16})", MemberKind::kDirectory},
      {R"({"XADDOSFileAttributes": 8})", MemberKind::kVolumeLabel},
      {R"({"XADDOSFileAttributes": 33})", MemberKind::kFile},
      // ARJ keeps a Unix mode where a DOS archive has its attributes: 0755,
      // 0664 and 0777 are plain files, not labels or directories.
      {R"({"ARJOS": 2, "XADDOSFileAttributes": 4589})", MemberKind::kFile},
      {R"({"ARJOS": 2, "XADDOSFileAttributes": 4532})", MemberKind::kFile},
      {R"({"ARJOS": 2, "XADDOSFileAttributes": 4607})", MemberKind::kFile},
      {R"({"ARJOS": 0, "XADDOSFileAttributes": 16})", MemberKind::kDirectory},
      {R"({"LHAOS": 85, "XADDOSFileAttributes": 16})", MemberKind::kFile},
      {R"({"LHAOS": 77, "XADDOSFileAttributes": 8})", MemberKind::kVolumeLabel},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfEntry(Entry(c.entry)), c.kind) << c.entry;
}

TEST(ArchiveListingTest, ReadsLsarListings) {
  ArchiveListing listing;
  ASSERT_TRUE(ParseLsarListing(R"({"lsarFormatVersion": 2, "lsarContents": [
      {"XADFileName": "src/A.TXT", "XADFileSize": 2400, "XADIndex": 0},
      {"XADFileName": "lnk", "XADIsLink": 1, "XADIndex": 1},
      {"XADFileName": "nosize", "XADIndex": 2}],
      "lsarFormatName": "ARJ"})", &listing));
  EXPECT_EQ(listing.format, "ARJ");
  ASSERT_EQ(listing.members.size(), 3u);
  EXPECT_EQ(listing.members[0].name, "src/A.TXT");
  EXPECT_EQ(listing.members[0].size, 2400);
  EXPECT_EQ(listing.members[1].kind, MemberKind::kLink);
  EXPECT_EQ(listing.members[2].size, -1);
  EXPECT_EQ(listing.members[2].index, 2);

  EXPECT_TRUE(ParseLsarListing(R"({"lsarFormatName": "Zoo"})", &listing));
  EXPECT_TRUE(listing.members.empty());
  EXPECT_FALSE(ParseLsarListing(R"({"lsarFormatVersion": 2, "lsarError": 11})", &listing));
  EXPECT_FALSE(ParseLsarListing(R"({"lsarContents": []})", &listing));
  EXPECT_FALSE(ParseLsarListing(R"({"lsarFormatName": "Zip", "lsarContents": [{"XADFileName": "x"}]})", &listing));
}

TEST(ArchiveListingTest, ALongListingIsReadPieceByPieceUpToTheMemberLimit) {
  // More than one read block of listing, from a file.
  platform::TempDir dir;
  std::string json = R"({"lsarFormatName": "LZH", "lsarContents": [)";
  for (int i = 0; i < 3000; ++i) {
    if (i > 0) json += ",";
    json += R"({"XADIndex": )" + std::to_string(i) + R"(, "XADFileName": "dir/file)" +
            std::to_string(i) + R"(.txt", "XADFileSize": 100, "LHACRC16": 4660, "Padding": ")" +
            std::string(200, 'x') + "\"}";
  }
  json += "]}";
  ASSERT_GT(json.size(), std::size_t(256) << 10);
  std::string path = dir.Write("listing.json", json);
  for (int64_t limit : {int64_t(5000), int64_t(3000), int64_t(2999)}) {
    FileReader file;
    ASSERT_EQ(file.Open(path), 0);
    SequentialReader in(file, 0, file.size());
    JsonReader reader(&in);
    ArchiveListing listing;
    ListStatus status = ReadLsarListing(reader, limit, &listing);
    if (limit < 3000) {
      EXPECT_EQ(status, ListStatus::kTooMany);
      continue;
    }
    ASSERT_EQ(status, ListStatus::kListed);
    ASSERT_EQ(listing.members.size(), 3000u);
    EXPECT_EQ(listing.members[2999].name, "dir/file2999.txt");
    EXPECT_EQ(listing.members[2999].dos_name, "FILE2999.TXT");
    EXPECT_EQ(listing.members[2999].crc_bits, 16);
    EXPECT_EQ(listing.members[2999].crc, 4660u);
  }
  // Cut short, it is no listing.
  std::string cut = dir.Write("cut.json", json.substr(0, json.size() - 1));
  FileReader file;
  ASSERT_EQ(file.Open(cut), 0);
  SequentialReader in(file, 0, file.size());
  JsonReader reader(&in);
  ArchiveListing listing;
  EXPECT_EQ(ReadLsarListing(reader, 5000, &listing), ListStatus::kNotAnArchive);
}

TEST(SettingsTest, LimitsAreWholeNumbersAboveZero) {
  EXPECT_EQ(PositiveNumber("4096", 1), 4096);
  EXPECT_EQ(PositiveNumber("", 7), 7);
  EXPECT_EQ(PositiveNumber("0", 7), 7);
  EXPECT_EQ(PositiveNumber("-5", 7), 7);
  EXPECT_EQ(PositiveNumber("1e9", 7), 7);
  EXPECT_EQ(PositiveNumber("12 ", 7), 7);
  EXPECT_EQ(PositiveNumber("99999999999999999999", 7), 7);
}

}  // namespace
}  // namespace tools
