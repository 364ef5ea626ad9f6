/*
 * Tests CheckZipStructure on archives whose two listings agree and on ones made to differ.
 * Archives come from three sources: the real zip program run on sample files, StoredZip for sound
 * archives, and LocalHeader, CentralEntry and EndRecord, whose output a test joins in file order.
 * The fixture's Check writes the bytes to a file and returns the exit code, which each test
 * compares with kDone, kFailed or kOverLimit. Cases meant to fail start from a pair of entries
 * first shown to pass.
 */
#include "tools/zip_structure.h"

#include <gtest/gtest.h>

#include "tools/exit_codes.h"
#include "tools/test_support.h"

namespace tools::testing {
namespace {

// A ZIP archive put together part by part, so that a test can make its
// local entries and its central directory tell different stories.
struct LocalEntry {
  std::string name;
  std::string data;
  uint32_t offset = 0;
};

// Returns a whole local entry: a 30-byte header, the name, then the data stored as is, so both
// sizes are equal. The CRC comes from the caller rather than from the data, which lets a test
// write a false one.
std::string LocalHeader(const std::string& name, const std::string& data, uint32_t crc) {
  std::string out;
  Put32(&out, 0x04034b50);
  Put16(&out, 10);
  Put16(&out, 0);
  Put16(&out, 0);  // stored
  Put16(&out, 0);
  // In the DOS date format this is day 1 in the low five bits and month 1 above them; zero would
  // be no valid day or month. CentralEntry writes the same value.
  Put16(&out, 0x21);
  Put32(&out, crc);
  Put32(&out, uint32_t(data.size()));
  Put32(&out, uint32_t(data.size()));
  Put16(&out, uint32_t(name.size()));
  Put16(&out, 0);
  return out + name + data;
}

// Returns one directory entry, 46 bytes and the name. CRC and sizes are worked out from data, so
// it matches a LocalHeader made from the same name, data and true CRC. The offset is taken
// unchecked and must be where that header starts, unless a test wants a mismatch.
std::string CentralEntry(const std::string& name, const std::string& data, uint32_t offset) {
  std::string out;
  Put32(&out, 0x02014b50);
  Put16(&out, 20);
  Put16(&out, 10);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, 0x21);
  Put32(&out, Crc32(data));
  Put32(&out, uint32_t(data.size()));
  Put32(&out, uint32_t(data.size()));
  Put16(&out, uint32_t(name.size()));
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, 0);
  Put16(&out, 0);
  Put32(&out, 0);
  Put32(&out, offset);
  return out + name;
}

// Writes the 22-byte end record without a comment. The arguments are not checked against anything,
// so a test can claim a wrong count.
std::string EndRecord(uint32_t entries, uint32_t size, uint32_t offset) {
  std::string out;
  Put32(&out, 0x06054b50);
  Put16(&out, 0);
  Put16(&out, 0);
  // The count stands twice: entries on this disk, then entries in total. They are equal in an
  // archive of one part.
  Put16(&out, entries);
  Put16(&out, entries);
  Put32(&out, size);
  Put32(&out, offset);
  Put16(&out, 0);
  return out;
}

class ZipStructureTest : public StandInTest {
 protected:
  // Each call writes the same T.ZIP, so only the last bytes checked remain. The default limit is
  // above the 6000 members of the largest archive here, so only the limit test reaches it.
  int Check(const std::string& bytes, int64_t max_entries = 10000) {
    return CheckZipStructure(Write("T.ZIP", bytes), max_entries);
  }
  // Made with zip in SRC/, from files of the given names and sizes.
  std::string RealZip(const std::vector<std::string>& zip_switches) {
    Write("SRC/README.TXT", SampleText(3000, 1));
    Write("SRC/GAME.EXE", SampleText(20000, 2));
    std::vector<std::string> argv = {"zip", "-q"};
    argv.insert(argv.end(), zip_switches.begin(), zip_switches.end());
    argv.push_back(C("OUT.ZIP"));
    argv.insert(argv.end(), {"README.TXT", "GAME.EXE"});
    // Given an existing archive, zip updates it instead of starting anew, so entries from an
    // earlier call would stay.
    Tool({"rm", "-f", C("OUT.ZIP")});
    EXPECT_TRUE(Tool(argv, C("SRC")));
    return Read("OUT.ZIP");
  }
};

TEST_F(ZipStructureTest, WhatTheRealToolsWriteAgrees) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;
  } cases[] = {
      {"deflated", {}},
      {"stored", {"-0"}},
      {"ZIP64 records", {"-fz"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string zip = RealZip(c.switches);
    EXPECT_EQ(Check(zip), kDone);
    // A transfer's padding after the end record carries no member.
    EXPECT_EQ(Check(zip + std::string(100, '\x1a')), kDone);
  }
  // Replaces the ZIP64 archive left by the loop with a plain one. The comment then added lies
  // after the end record's fixed part, so that record no longer starts 22 bytes before the end of
  // the file.
  RealZip({});
  Write("COMMENT.TXT", "An archive comment\r\n");
  ASSERT_TRUE(Tool({"sh", "-c", "zip -q -z '" + C("OUT.ZIP") + "' < '" + C("COMMENT.TXT") + "'"}));
  EXPECT_EQ(Check(Read("OUT.ZIP")), kDone);
}

TEST_F(ZipStructureTest, DataDescriptorsOfAStreamedArchiveAgree) {
  // zip writing to a pipe cannot go back to fill in sizes: each entry has a
  // data descriptor after its data.
  Write("SRC/DATA.TXT", SampleText(50000, 3));
  ASSERT_TRUE(Tool({"sh", "-c", "zip -q - DATA.TXT | cat > '" + C("STREAM.ZIP") + "'"}, C("SRC")));
  std::string zip = Read("STREAM.ZIP");
  // A pipeline returns the status of cat, not of zip, so a failed zip shows only here. The check
  // also keeps the index into zip below in range.
  ASSERT_GT(zip.size(), 100u);
  // Byte 6 is the low byte of the first local header's flags, and bit 3 marks a data descriptor.
  // Without it the test would pass without trying one.
  EXPECT_NE(uint8_t(zip[6]) & 0x08, 0) << "zip wrote no data descriptor";
  EXPECT_EQ(Check(zip), kDone);
}

TEST_F(ZipStructureTest, ByHandArchivesThatAgreeAndAnEmptyOne) {
  EXPECT_EQ(Check(StoredZip({{"A.TXT", "aaa"}, {"B.TXT", "bbbb"}, {"C.TXT", ""}})), kDone);
  // An archive with no members is just its end record, with the directory at offset 0 and of size
  // 0.
  EXPECT_EQ(Check(EndRecord(0, 0, 0)), kDone);
}

TEST_F(ZipStructureTest, EveryDisagreementIsDamage) {
  const std::string a = LocalHeader("README.TXT", "read me\r\n", Crc32("read me\r\n"));
  const std::string b = LocalHeader("EICAR.COM", "payload", Crc32("payload"));
  const uint32_t b_at = uint32_t(a.size());
  // Takes the directory's size and offset from the real strings, so the end record is true except
  // for the count, which each case gives.
  auto archive = [](const std::string& locals, const std::string& central, uint32_t entries) {
    return locals + central + EndRecord(entries, uint32_t(central.size()), uint32_t(locals.size()));
  };
  const std::string both =
      CentralEntry("README.TXT", "read me\r\n", 0) + CentralEntry("EICAR.COM", "payload", b_at);
  // Shows that the parts are sound before they are spoiled; otherwise a mistake in the helpers
  // could make the cases below fail for the wrong reason.
  ASSERT_EQ(Check(archive(a + b, both, 2)), kDone);

  // Offsets are corrected where bytes are put in, so that the stray bytes are the only fault: b
  // starts at 30 + 10 + 9 = 49, and at 53 after "junk". The cut archive keeps all of a and 10
  // bytes of b's header, with no directory or end record.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a local entry the directory omits",
       archive(a + b, CentralEntry("README.TXT", "read me\r\n", 0), 1)},
      {"a local entry the directory omits, at the start",
       archive(b + a, CentralEntry("README.TXT", "read me\r\n", uint32_t(b.size())), 1)},
      {"two directory entries on one local entry",
       archive(a,
               CentralEntry("README.TXT", "read me\r\n", 0) +
                   CentralEntry("OTHER.TXT", "read me\r\n", 0),
               2)},
      {"another name in the directory", archive(a + b,
                                                CentralEntry("README.TXT", "read me\r\n", 0) +
                                                    CentralEntry("HARMLESS.TXT", "payload", b_at),
                                                2)},
      {"another CRC in the local header",
       archive(a + LocalHeader("EICAR.COM", "payload", 12345), both, 2)},
      {"bytes between the entries", archive(a + "junk" + b,
                                            CentralEntry("README.TXT", "read me\r\n", 0) +
                                                CentralEntry("EICAR.COM", "payload", b_at + 4),
                                            2)},
      {"bytes before the first entry",
       archive("MZ" + a, CentralEntry("README.TXT", "read me\r\n", 2), 1)},
      {"a directory entry pointing at nothing",
       archive(
           a,
           CentralEntry("README.TXT", "read me\r\n", 0) + CentralEntry("EICAR.COM", "payload", 999),
           2)},
      {"more entries counted than listed", archive(a + b, both, 3)},
      {"cut in the middle", archive(a + b, both, 2).substr(0, a.size() + 10)},
      {"no ZIP archive at all", "just a text file\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Check(c.bytes), kFailed) << c.name;
  }
}

// The directory is read through a window of 64 KiB: one many times that
// size must be read whole and in order, so a fault deep inside it is found
// and a sound one passes.
TEST_F(ZipStructureTest, ADirectoryManyTimesItsWindowIsReadInOrder) {
  // Each directory entry takes at least 46 bytes and a name of 55 to 58, so 6000 of them fill more
  // than nine windows.
  std::vector<ZipMember> members;
  for (int i = 0; i < 6000; ++i) {
    members.push_back({"a-rather-long-directory-name/and-a-long-file-name-" + std::to_string(i) +
                           ".txt",
                       std::to_string(i)});
  }
  const std::string zip = StoredZip(members);
  ASSERT_GT(zip.size(), std::size_t(10) << 16);
  EXPECT_EQ(Check(zip), kDone);

  // A name changed in the central directory only, far past the first window.
  std::string renamed = zip;
  const std::string name = "and-a-long-file-name-5000.txt";
  // The directory follows the local entries, so the last match is the name there. Changing one
  // letter in place keeps every length and offset true, leaving the name as the only difference.
  const std::size_t in_directory = renamed.rfind(name);
  ASSERT_NE(in_directory, std::string::npos);
  renamed[in_directory] = 'A';
  EXPECT_EQ(Check(renamed), kFailed);
}

TEST_F(ZipStructureTest, MoreEntriesThanTheLimitAreRefusedBeforeTheyAreRead) {
  std::vector<ZipMember> members;
  // Names ending in a slash with no data are folders, which count towards the limit like files.
  for (int i = 0; i < 50; ++i) members.push_back({"D" + std::to_string(i) + "/", ""});
  const std::string zip = StoredZip(members);
  // The limit is inclusive: 50 entries pass at 50 and are refused at 49.
  EXPECT_EQ(Check(zip, 50), kDone);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Check(zip, 49), kOverLimit);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("50 entries, more than the limit of 49"), std::string::npos) << said;
}

}  // namespace
}  // namespace tools::testing
