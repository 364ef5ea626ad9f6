#include "finishing/dir_file.h"

#include <algorithm>
#include <filesystem>

#include "finishing/dir_record.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "tests/run_test_fixture.h"

namespace finishing {
namespace {

using kelvorn_test::C;

using kelvorn_test::DirEntryFields;
using kelvorn_test::MakeDirRecord;
using kelvorn_test::ReadHostFile;
using services::State;

TEST(PadDirNameTest, NamesTakeTheDirFileForm) {
  struct Case {
    const char* name;
    const char* padded;
  } cases[] = {
      {"FOO.ZIP", "FOO     .ZIP"},
      {"GAMEDISK.ARJ", "GAMEDISK.ARJ"},
      {"A.C", "A       .C"},
      {"FOO     .ZIP", "FOO     .ZIP"},  // already padded
      {"README", "README  ."},
      {"LONGERNAME.ZIPPED", "LONGERNA.ZIP"},
      {"A.B.C", "A       .B.C"},
      {"", "        ."},
      {"foo.zip", "foo     .zip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PadDirName(c.name), c.padded) << c.name;
    EXPECT_EQ(PadDirName(PadDirName(c.name)), c.padded) << c.name;
  }
}

// Every stored name over a small alphabet that holds the characters the DIR
// form turns on (the dot, the blank), up to 9 characters, against keys of
// every shape: the search's test on the stored bytes agrees with padding the
// stored name and comparing texts.
TEST(StoredNameIsTest, AgreesWithPaddingTheStoredName) {
  const std::vector<std::string> keys = {
      PadDirName("A.B"), PadDirName("AB"),       PadDirName("A"),   PadDirName(""),
      PadDirName("AAAAAAAA.BBB"), PadDirName("A.B.A"), PadDirName(".A"), PadDirName("A B.A "),
      PadDirName("BBBBBBBB"),     PadDirName("A.BAB"), PadDirName("A. ")};
  const std::string alphabet = "AB. ";
  DirRecord r;
  std::vector<std::string> names = {""};
  for (std::size_t n = 0; n < names.size(); ++n) {
    if (names[n].size() < 9) {
      for (char c : alphabet) names.push_back(names[n] + c);
    }
  }
  names.push_back("AAAAAAAAAAA.B");   // 13: stored cut to 12
  names.push_back("AAAAAAAAAAAA");
  names.push_back("A       .BBBB");
  int matches = 0;
  for (const std::string& name : names) {
    // The bytes past the stored length look like more of a name: they never count.
    r.bytes.fill('.');
    std::fill_n(r.bytes.begin() + 1, 12, 'A');
    SetDirFileName(r, name);
    for (const std::string& key : keys) {
      const bool expected = PadDirName(DirFileName(r)) == key;
      matches += expected;
      ASSERT_EQ(StoredNameIs(r.bytes, key), expected) << "stored \"" << name << "\" key \"" << key << "\"";
    }
  }
  EXPECT_GT(matches, 100);  // the table holds matches as well as misses
}

TEST(StoredNameIsTest, ALengthByteBeyondTheFieldReadsTwelveCharacters) {
  DirRecord r;
  r.bytes.fill(' ');
  const std::string name = "FOO     .ZIPX";
  std::copy(name.begin(), name.end(), r.bytes.begin() + 1);
  r.bytes[0] = 200;
  EXPECT_TRUE(StoredNameIs(r.bytes, PadDirName("FOO.ZIP")));
  r.bytes[0] = 11;
  EXPECT_FALSE(StoredNameIs(r.bytes, PadDirName("FOO.ZIP")));
  EXPECT_TRUE(StoredNameIs(r.bytes, PadDirName("FOO.ZI")));
}

TEST(BlocksTest, SizesGiveBlocksOf128BytesAtMost65535) {
  struct Case {
    int64_t size;
    uint16_t blocks;
  } cases[] = {
      {0, 0},     {1, 1},     {100, 1},          {129, 1},          {130, 1},
      {256, 2},   {1000, 7},  {1280, 10},        {38400, 300},      {128LL * 65535, 65535},
      {128LL * 65536, 65535}, {int64_t(1) << 40, 65535},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlocksOfSize(c.size), c.blocks) << c.size;
  }
}

TEST(FilePointsTest, PointsAreBlocksPerDivisorAtMost255) {
  struct Case {
    uint16_t blocks, magic;
    uint8_t points;
  } cases[] = {
      {300, 1, 255},  // not 44, as the low 8 bits of 300 would give
      {10, 3, 3},     {7, 1, 7},     {255, 1, 255}, {256, 1, 255},
      {65535, 256, 255}, {65535, 257, 255}, {2, 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilePointsOf(c.blocks, c.magic), c.points) << c.blocks << "/" << c.magic;
  }
}

class DirFileTest : public services::RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");
    bbs.Write("BBS/GFILES/SYSOP.LOG", "");
    State.DirFilePath = "C:\\BBS\\DL\\DIR1";
    State.UploadNameAtStart = "FOO.ZIP";
    State.WorkDir1 = "C:\\BBS\\DL\\$VSCAN$";
    State.WorkDir2 = "C:\\BBS\\DL\\$CVT$";
    platform::SetFileMode(2);
  }
  void TearDown() override {
    platform::SetFileMode(2);
    RunTest::TearDown();
  }

  DirRead Read() { return ReadDirEntry(State.UploadPath, State.UploadName, State.DirFilePath); }
  bool Update() { return UpdateDirEntry(State.UploadPath, State.UploadName, State.DirFilePath); }
  std::vector<DirRecord> Records() const { return bbs.DirRecords("BBS/DL/DIR1"); }
  std::vector<std::string> Log() const { return bbs.LogLines(); }

  const DirEntryFields header{"HEADER", "T.A.G.'s own record", 0, 0, 0x11};
};

TEST_F(DirFileTest, ReadTakesTheDescriptionOfTheEntry) {
  bbs.WriteDirFile("BBS/DL/DIR1", {header, {"BAR     .ARJ", "Bar"}, {"FOO     .ZIP", "A fine archive"}});
  State.ActivityRow = 4;
  State.RunExitCode = 7;
  EXPECT_EQ(Read(), DirRead::kRead);
  EXPECT_EQ(State.UploadDescription, "A fine archive");
  EXPECT_EQ(Log(), std::vector<std::string>{C(2) + "  File Desc:" + C(3) + "\"A fine archive\""});
  EXPECT_EQ(State.ActivityRow, 6);
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
  EXPECT_TRUE(State.KeepGoing);
}

TEST_F(DirFileTest, ReadFindsTheEntryItsWayAndTakesAtMost75Characters) {
  const std::string description = std::string(70, 'd') + std::string(11, 'e');
  struct Case {
    const char* what;
    std::vector<DirEntryFields> records;
    std::string description;
  } cases[] = {
      {"first of two", {header, {"FOO     .ZIP", "first"}, {"FOO     .ZIP", "second"}}, "first"},
      {"in record 0 only", {{"FOO     .ZIP", "record 0"}, {"BAR     .ZIP", "bar"}}, ""},
      {"stored unpadded", {header, {"FOO.ZIP", "unpadded"}}, "unpadded"},
      {"no entry", {header, {"BAR     .ZIP", "bar"}}, ""},
      {"stored in lower case", {header, {"foo     .zip", "lower"}}, ""},
      {"long description", {header, {"FOO     .ZIP", description}}, description.substr(0, 75)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs.WriteDirFile("BBS/DL/DIR1", c.records);
    State.UploadDescription = "old";
    EXPECT_EQ(Read(), DirRead::kRead);
    EXPECT_EQ(State.UploadDescription, c.description);
    EXPECT_EQ(Log().back(), C(2) + "  File Desc:" + C(3) + "\"" + c.description.substr(0, 65) + "\"");
  }
}

// A DIR file of thousands of entries is searched in blocks of records: the
// entry is found, and only it is rewritten, wherever it stands, at the start
// of a block, at its end or in the last record.
TEST_F(DirFileTest, TheEntryIsFoundAndRewrittenWhereverItStandsInALargeFile) {
  constexpr std::size_t kRecords = 2700;
  bbs.Write("BBS/DL/FOO.ZIP", std::string(1000, 'z'));
  for (std::size_t at : {std::size_t(1), std::size_t(890), std::size_t(891), std::size_t(892),
                         std::size_t(1024), std::size_t(1783), kRecords - 1}) {
    SCOPED_TRACE(at);
    std::vector<DirEntryFields> records = {header};
    for (std::size_t i = 1; i < kRecords; ++i) {
      // Near misses all around: the same base, another extension; a name
      // whose first 8 characters are the entry's, stored unpadded.
      const std::string other = i % 2 ? "FOO     .ZI" + std::to_string(i % 10) : "FOOZIP" + std::to_string(i);
      records.push_back({i == at ? "FOO.ZIP" : other, "entry " + std::to_string(i), 3, 1});
    }
    bbs.WriteDirFile("BBS/DL/DIR1", records);
    const std::vector<DirRecord> before = Records();
    State.DirEntryName.clear();
    EXPECT_EQ(Read(), DirRead::kRead);
    EXPECT_EQ(State.UploadDescription, "entry " + std::to_string(at));
    EXPECT_TRUE(Update());
    const std::vector<DirRecord> after = Records();
    ASSERT_EQ(after.size(), kRecords);
    for (std::size_t i = 0; i < kRecords; ++i) {
      if (i == at) {
        EXPECT_EQ(DirFileName(after[i]), "FOO     .ZIP");
        EXPECT_EQ(DirBlocks(after[i]), 7);
      } else {
        ASSERT_EQ(after[i].bytes, before[i].bytes) << "record " << i;
      }
    }
  }
}

TEST_F(DirFileTest, ADirFileWithoutRecordsCannotBeRead) {
  bbs.Write("BBS/DL/DIR1", "");
  State.ActivityRow = 4;
  EXPECT_EQ(Read(), DirRead::kReadError);
  EXPECT_EQ(State.UploadDescription, "");
  EXPECT_EQ(State.ActivityRow, 6);  // the label is done all the same
  EXPECT_TRUE(State.KeepGoing);
}

TEST_F(DirFileTest, AMissingDirFileCannotBeOpened) {
  State.DirFilePath = "C:\\BBS\\DL\\DIR9";
  EXPECT_EQ(Read(), DirRead::kNotOpened);
  EXPECT_EQ(Log(), std::vector<std::string>{"[2]Error Accessing - C:\\BBS\\DL\\DIR9"});
  EXPECT_FALSE(State.KeepGoing);
}

TEST_F(DirFileTest, UpdateWritesNameBlocksAndPointsAndKeepsEveryOtherByte) {
  bbs.WriteDirFile("BBS/DL/DIR1", {header, {"FOO     .ZIP", "A fine archive", 99, 9, 0xA7}});
  const std::vector<DirRecord> before = Records();
  bbs.Write("BBS/DL/FOO.ZIP", std::string(1000, 'z'));
  State.ActivityRow = 4;
  EXPECT_TRUE(Update());
  std::vector<DirRecord> after = Records();
  ASSERT_EQ(after.size(), 2u);
  DirRecord expected = before[1];
  SetDirBlocks(expected, 7);
  EXPECT_EQ(after[1].bytes, expected.bytes);  // points stay with FilePointsMagic 0
  EXPECT_EQ(after[0].bytes, before[0].bytes);
  EXPECT_EQ(State.ActivityRow, 6);
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
}

TEST_F(DirFileTest, FilePointsFollowTheDivisorAndSaturate) {
  struct Case {
    std::size_t size;
    uint16_t magic;
    uint16_t blocks;
    uint8_t points;
  } cases[] = {
      {1280, 3, 10, 3},
      {38400, 1, 300, 255},
      {1000, 0, 7, 9},  // off: the points stay as read
      {0, 1, 0, 9},     // no blocks: the points stay as read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    bbs.WriteDirFile("BBS/DL/DIR1", {header, {"FOO     .ZIP", "desc", 99, 9}});
    bbs.Write("BBS/DL/FOO.ZIP", std::string(c.size, 'z'));
    State.FilePointsMagic = c.magic;
    EXPECT_TRUE(Update());
    DirRecord r = Records()[1];
    EXPECT_EQ(DirBlocks(r), c.blocks);
    EXPECT_EQ(DirFilePoints(r), c.points);
  }
}

TEST_F(DirFileTest, AConvertedUploadGetsItsNewNameInTheEntryOfItsOldOne) {
  bbs.WriteDirFile("BBS/DL/DIR1", {header, {"GAME    .ARJ", "A game", 40, 0}});
  bbs.Write("BBS/DL/GAME.ZIP", std::string(2560, 'z'));
  for (const char* at_start : {"GAME.ARJ", "game.arj"}) {
    SCOPED_TRACE(at_start);
    bbs.WriteDirFile("BBS/DL/DIR1", {header, {"GAME    .ARJ", "A game", 40, 0}});
    State.UploadNameAtStart = at_start;
    State.UploadName = "GAME.ZIP";
    State.DirEntryName.clear();  // each case a run of its own
    EXPECT_TRUE(Update());
    DirRecord r = Records()[1];
    EXPECT_EQ(DirFileName(r), "GAME    .ZIP");
    EXPECT_EQ(DirBlocks(r), 20);
    EXPECT_EQ(DirDescription(r), "A game");
  }
}

TEST_F(DirFileTest, ALowerCaseNameIsReadAndUpdated) {
  bbs.WriteDirFile("BBS/DL/DIR1", {header, {"FOO     .ZIP", "Foo"}});
  bbs.Write("BBS/DL/FOO.ZIP", std::string(256, 'z'));
  State.UploadNameAtStart = "foo.zip";  // parameter 5 as T.A.G. passed it
  State.UploadName = "FOO.ZIP";
  EXPECT_EQ(Read(), DirRead::kRead);
  EXPECT_EQ(State.UploadDescription, "Foo");
  EXPECT_TRUE(Update());
  EXPECT_EQ(DirBlocks(Records()[1]), 2);
}

TEST_F(DirFileTest, UpdateWithoutAnEntryWritesNothing) {
  struct Case {
    const char* what;
    std::vector<DirEntryFields> records;
  } cases[] = {
      {"no entry", {header, {"BAR     .ZIP", "bar"}}},
      {"in record 0 only", {{"FOO     .ZIP", "record 0"}, {"BAR     .ZIP", "bar"}}},
      {"no record at all", {}},
  };
  bbs.Write("BBS/DL/FOO.ZIP", std::string(1000, 'z'));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bbs.WriteDirFile("BBS/DL/DIR1", c.records);
    const std::string before = ReadHostFile(bbs.Host("BBS/DL/DIR1"));
    State.ActivityRow = 4;
    EXPECT_FALSE(Update());
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/DIR1")), before);
    EXPECT_EQ(State.ActivityRow, 4);  // the label stays as running
    EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
  }
}

TEST_F(DirFileTest, OfTwoEntriesOnlyTheFirstIsUpdated) {
  bbs.WriteDirFile("BBS/DL/DIR1", {header, {"FOO     .ZIP", "first", 1}, {"FOO     .ZIP", "second", 1}});
  bbs.Write("BBS/DL/FOO.ZIP", std::string(1000, 'z'));
  EXPECT_TRUE(Update());
  std::vector<DirRecord> r = Records();
  EXPECT_EQ(DirBlocks(r[1]), 7);
  EXPECT_EQ(DirBlocks(r[2]), 1);
}

TEST_F(DirFileTest, AnUploadGoneBeforeTheUpdateGets0Blocks) {
  bbs.WriteDirFile("BBS/DL/DIR1", {header, {"FOO     .ZIP", "Foo", 50, 9}});
  State.FilePointsMagic = 1;
  EXPECT_TRUE(Update());
  EXPECT_EQ(DirBlocks(Records()[1]), 0);
  EXPECT_EQ(DirFilePoints(Records()[1]), 9);
}

TEST_F(DirFileTest, AMissingDirFileFailsTheUpdateAndClearsKeepGoing) {
  State.DirFilePath = "C:\\BBS\\DL\\DIR9";
  EXPECT_FALSE(Update());
  EXPECT_FALSE(State.KeepGoing);
  EXPECT_EQ(Log(), std::vector<std::string>{"[2]Error Accessing - C:\\BBS\\DL\\DIR9"});
  EXPECT_EQ(platform::CurrentDir(), "C:\\KELVORN");
}

TEST_F(DirFileTest, ANameThatIsNoPlainFileNameNeverReachesTheDirFile) {
  bbs.WriteDirFile("BBS/DL/DIR1", {header, {"FOO     .ZIP", "Foo", 50, 9}});
  const std::string before = ReadHostFile(bbs.Host("BBS/DL/DIR1"));
  State.UploadName = "FOO.ZIPX";
  State.UploadNameAtStart = "FOO.ZIPX";
  EXPECT_FALSE(Update());
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/DIR1")), before);
  EXPECT_TRUE(Log().empty());
}

TEST_F(DirFileTest, WithShareTheFileIsSharedFromTheUpdateOnAndOnTheReadsSecondAttempt) {
  bbs.WriteDirFile("BBS/DL/DIR1", {header, {"FOO     .ZIP", "Foo"}});
  State.ShareInstalled = true;
  EXPECT_EQ(Read(), DirRead::kRead);
  EXPECT_EQ(platform::FileMode(), 2);  // the first attempt worked
  Update();
  EXPECT_EQ(platform::FileMode(), 66);

  State.ShareInstalled = false;
  platform::SetFileMode(2);
  Update();
  EXPECT_EQ(platform::FileMode(), 2);
}

}  // namespace
}  // namespace finishing
