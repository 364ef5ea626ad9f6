// kvorn695 from the upload check to the exit with the real stand-ins: a
// clean ZIP upload run to its end, an archiver missing from the PATH, a
// refused upload name and a work directory left by an earlier run.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "tests/bbs_fixture.h"
#include "tests/kvorn_child.h"

namespace kelvorn_test {
namespace {

// Closes a run's log: the clean run has to end with this exact line, the C(5) and C(1) at its ends
// included.
const std::string kDashes = C(5) + std::string(77, '-') + C(1);

// Joined to the macro at compile time, so KELVORN_BUILD_DIR has to be a string literal.
const std::string kDosbinHost = KELVORN_BUILD_DIR "/dosbin";

// Each test gets its own board, sets what it needs in config, dos_path or unscanned, and only then
// calls Run(), which hands all three to the child. What the run did is read back from the board's
// files, its log and the screen dump.
class Kvorn695RunTest : public testing::Test {
 protected:
  // A failed assertion or a skip in here keeps the test body from running.
  void SetUp() override {
    ASSERT_FALSE(bbs.root().empty());
    if (!HostFileExists(kDosbinHost + "/PKUNZIP.EXE")) GTEST_SKIP() << "no stand-ins built";
    // The divisor for file points: the clean run expects blocks / 3.
    config.FilePointsMagic = 3;
    bbs.Write("BBS/GFILES/TRASHCAN.FIL", "");
    // Entry() relies on this order: the header is record 0 and the upload record 1. The upload
    // starts at 1 block and 0 points, so a run that updates nothing shows.
    bbs.WriteDirFile("BBS/DL/DIR1", {{"HEADER", "T.A.G.'s own record", 0, 0, 0x11},
                                     {"FOO     .ZIP", "A fine upload", 1, 0, 0x5A}});
    dos_path = OnStandInDrive(kDosbinHost);
  }

  // FOO.ZIP in C:\BBS\DL\, made by zip, holding README.TXT and GAME.EXE
  // (bytes that do not compress, so the archive has a size worth points).
  void WriteZip() {
    // The assertion at the end leaves only this helper when zip fails; the calling test goes on.
    bbs.Write("src/README.TXT", "Read me first.\r\n");
    std::string game(6000, '\0');
    // A fixed seed gives the same bytes, and so the same size, in every run. The multiplication
    // wraps at 32 bits, which is well defined for an unsigned type.
    uint32_t seed = 12345;
    for (char& c : game) {
      seed = seed * 1103515245u + 12345u;
      // The top byte is taken because the low bits of such a generator repeat after a few steps.
      c = static_cast<char>(seed >> 24);
    }
    bbs.Write("src/GAME.EXE", game);
    // zip runs inside src so that the members carry no directory in their names.
    const std::string command = "cd '" + bbs.Host("src") + "' && zip -q '" +
                                bbs.Host("BBS/DL/FOO.ZIP") + "' README.TXT GAME.EXE";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  ChildResult Run(const std::string& name) {
    // Written on each call, so a change a test makes to config counts as long as it comes before
    // Run().
    bbs.WriteConfig(config);
    ChildResult r = RunChild(
        KVORN695_PATH, {"0", "0", "2", "C:\\BBS\\DL\\", name, "DIR1"}, bbs.root(),
        bbs.StartDirHost(),
        {{"DOS_PATH", dos_path},
         {"KELVORN_CLAMAV_DB", KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb"},
         {"KELVORN_SCREEN_DUMP", bbs.Host("screen.dump")},
         {"KELVORN_CHILD_LOG", bbs.Host("child.log")},
         {"KELVORN_UNSCANNED", unscanned}});
    // Not an ASSERT_, which cannot be used in a function that returns a value.
    EXPECT_TRUE(r.exited) << r.output;
    return r;
  }

  finishing::DirRecord Entry() const {
    std::vector<finishing::DirRecord> records = bbs.DirRecords("BBS/DL/DIR1");
    EXPECT_EQ(records.size(), 2u);
    // With fewer than two records the check above has already failed; the empty record keeps the
    // test from reading past the end.
    return records.size() > 1 ? records[1] : finishing::DirRecord{};
  }

  // Row 22 from column 4 of the last screen frame that shows anything: the
  // screen just before the final clear.
  std::string LastMessageLine() const {
    std::string frames = ReadHostFile(bbs.Host("screen.dump"));
    // A frame is 4000 bytes: 80 x 25 cells of two bytes, the character first. The division drops a
    // frame cut short at the end. Testing at before lowering it lets the unsigned index stop at 0:
    // three frames are tried as 2, 1, 0.
    for (std::size_t at = frames.size() / 4000; at-- > 0;) {
      std::string frame = frames.substr(at * 4000, 4000);
      bool blank = true;
      // Steps over the second byte of each cell: a frame of spaces counts as blank whatever that
      // byte holds.
      for (std::size_t i = 0; i < frame.size(); i += 2) blank = blank && frame[i] == ' ';
      if (blank) continue;
      std::string row;
      // Rows and columns count from 1 here and from 0 in the dump: column 4 of row 22 is byte (21
      // * 80 + 3) * 2 = 3366.
      for (int x = 4; x <= 78; ++x) row += frame[(21 * 80 + x - 1) * 2];
      return row;
    }
    return "";
  }

  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const std::string& line : bbs.ErrorReportLines()) {
      // rfind with position 0 matches only at the start of the line.
      if (line.rfind("[Error=", 0) == 0) reports.push_back(line);
    }
    return reports;
  }

  TagBbs bbs;
  common::Config config = DefaultConfig();
  std::string dos_path;
  std::string unscanned;  // KELVORN_UNSCANNED, "" for unset
};

TEST_F(Kvorn695RunTest, ACleanZipUploadRunsToItsEndAndUpdatesTheBbsLists) {
  WriteZip();
  const auto size = std::filesystem::file_size(bbs.Host("BBS/DL/FOO.ZIP"));
  const std::string zip_before = ReadHostFile(bbs.Host("BBS/DL/FOO.ZIP"));
  // Taken before the run, which rewrites the record. Only blocks and points are changed in this
  // copy later, so comparing all bytes shows that nothing else in the entry moved.
  finishing::DirRecord expected = Entry();
  ChildResult r = Run("FOO.ZIP");
  EXPECT_EQ(r.status, 0) << r.output;

  std::vector<std::string> log = bbs.LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], C(2) + "  Kelvorn ran completely without errors...")
      << ReadHostFile(bbs.Host("child.log"));
  EXPECT_EQ(log.back(), kDashes);
  EXPECT_TRUE(Has(log, C(2) + "  File Desc:" + C(3) + "\"A fine upload\""));
  EXPECT_TRUE(Reports().empty());

  // The upload itself is as it came; no work directory is left.
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/FOO.ZIP")), zip_before);
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$CVT$")));

  // The entry: padded name, blocks, points, and T.A.G.'s bytes as they were.
  const uint16_t blocks = static_cast<uint16_t>(size > 129 ? size / 128 : 1);
  // An archive with 6000 bytes of noise in it has at least 46 blocks, which gives 15 points or
  // more.
  finishing::SetDirBlocks(expected, blocks);
  // Points are held in one byte, so from 765 blocks on they stay at 255 instead of wrapping.
  finishing::SetDirFilePoints(expected, static_cast<uint8_t>(std::min<int>(blocks / 3, 255)));
  finishing::DirRecord entry = Entry();
  EXPECT_EQ(finishing::DirFileName(entry), "FOO     .ZIP");
  // Keeps the comparison below from passing with no points on either side.
  EXPECT_GT(finishing::DirFilePoints(entry), 0);
  EXPECT_EQ(entry.bytes, expected.bytes);

  // The literal is split after \x03 because a hex escape takes every hex digit that follows: the 3
  // and the 9 would become part of it.
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/GFILES/TRASHCAN.FIL")),
            "FOO        \x07\x03" "3Sorry but file already exists here\x03" "9!\r\n");
  // The space after the 0 is compared too, so a longer number that begins with 0 does not match.
  EXPECT_EQ(LastMessageLine().substr(0, 16), "KvornExitCode=0 ");
}

TEST_F(Kvorn695RunTest, AnArchiverMissingFromThePathAbortsTheRun) {
  WriteZip();
  // Every stand-in but the one for ZIP archives.
  bbs.MakeDir("DOSBIN");
  for (const auto& e : std::filesystem::directory_iterator(kDosbinHost)) {
    if (e.path().filename() == "PKUNZIP.EXE") continue;
    // A relative link target would point elsewhere from the new directory, so it is resolved
    // first; an absolute one is copied as it is. read_symlink throws on an entry that is no link.
    std::filesystem::create_symlink(std::filesystem::read_symlink(e.path()).is_absolute()
                                        ? std::filesystem::read_symlink(e.path())
                                        : std::filesystem::canonical(e.path()),
                                    bbs.Host("DOSBIN/" + e.path().filename().string()));
  }
  dos_path = "C:\\DOSBIN";
  unscanned = "keep";  // the upload left as the failed step leaves it
  ChildResult r = Run("FOO.ZIP");
  // An aborted run exits with 0 as well; only the log and the error reports tell it from a clean
  // one.
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> log = bbs.LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], C(7) + "  Kelvorn encountered an error and aborted...");
  std::vector<std::string> reports = Reports();
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports[0].find(" not found in your DOS Path."), std::string::npos) << reports[0];
  // Nothing after the failed step: no TRASHCAN.FIL line, no work directory.
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/GFILES/TRASHCAN.FIL")), "");
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_TRUE(HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
}

TEST_F(Kvorn695RunTest, AnUploadNameThatIsNoPlainFileNameIsRefused) {
  WriteZip();
  bbs.Write("BBS/SECRET.ZIP", "not an upload");
  const std::string dir_before = ReadHostFile(bbs.Host("BBS/DL/DIR1"));
  // One name climbs out of the upload directory to a file that exists, one carries a switch after
  // a space, and one becomes the existing FOO.ZIP if its extension is cut to three letters.
  for (const char* name : {"..\\SECRET.ZIP", "FOO.ZIP -D", "FOO.ZIPX"}) {
    SCOPED_TRACE(name);
    // Starts the log afresh, so that lines from the name before cannot satisfy the checks.
    bbs.Remove("BBS/GFILES/SYSOP.LOG");
    ChildResult r = Run(name);
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> log = bbs.LogLines();
    EXPECT_TRUE(Has(log, C(2) + "  " + name + " Is No Valid File Name Kelvorn Aborted"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], C(7) + "  Kelvorn encountered an error and aborted...");
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/SECRET.ZIP")), "not an upload");
    EXPECT_TRUE(HostFileExists(bbs.Host("BBS/DL/FOO.ZIP")));
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/DIR1")), dir_before);
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/GFILES/TRASHCAN.FIL")), "");
  }
}

TEST_F(Kvorn695RunTest, AWorkDirectoryLeftByAnEarlierRunIsMadeAfresh) {
  WriteZip();
  // Writing the file also makes the directory, which the run then has to clear without reporting
  // an error.
  bbs.Write("BBS/DL/$VSCAN$/STALE.EXE", "from a run that was cut off");
  ChildResult r = Run("FOO.ZIP");
  EXPECT_EQ(r.status, 0) << r.output;
  std::vector<std::string> log = bbs.LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], C(2) + "  Kelvorn ran completely without errors...");
  EXPECT_FALSE(HostFileExists(bbs.Host("BBS/DL/$VSCAN$")));
  EXPECT_TRUE(Reports().empty());
}

}  // namespace
}  // namespace kelvorn_test
