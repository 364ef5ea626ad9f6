// kvorn695 on clean uploads with the real stand-ins: the format conversion,
// the ZIP and ARJ comments and the GIF utilities, and what the DIR file and
// TRASHCAN.FIL make of the upload's final name.
#include <filesystem>
#include <string>
#include <vector>

#include "finishing/dir_record.h"
#include "gtest/gtest.h"
#include "tests/bbs_fixture.h"
#include "tests/kvorn_child.h"
#include "tests/sample_uploads.h"
#include "tests/upload_dir.h"

namespace kelvorn_test {
namespace {

const std::string kDosbin = OnStandInDrive(KELVORN_BUILD_DIR "/dosbin");

// The literal is cut in two places because a hex escape takes in all hex digits after it: "\x03"
// followed directly by "9!" would be read as the single escape \x039, and "\x03" before "3Sorry"
// as \x033.
const std::string kTrashText = std::string("\x07\x03") + "3Sorry but file already exists here\x03" "9!";

// A BBS whose upload directory C:\BBS\DL\ has the DIR file DIR1 with the
// upload's entry in record 1, an empty TRASHCAN.FIL, and the stand-ins on
// the DOS PATH.
class FinishingRunTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running. The settings are changed in memory
  // only; Run() writes them out, so a test can still alter them.
  void SetUp() override {
    ASSERT_FALSE(bbs.root().empty());
    config.ZipCommentProgram = kDosbin + "\\ZN.EXE ";
    config.GifUtilityPath = kDosbin + "\\GIFLITE.EXE ";
    bbs.Write("BBS/GFILES/TRASHCAN.FIL", "");
    bbs.Write("ad.txt", "Call the Kelvorn Test BBS at 555-0100!\r\n");
  }

  // padded_name is the name in DIR form, with the part before the dot filled to eight characters,
  // as in "PIC     .GIF". The entry starts at 1 block, whatever the upload's real size.
  void WriteDir(const std::string& padded_name) { WriteUploadDir(bbs, padded_name, 1); }
  finishing::DirRecord DirEntry() const { return UploadDirEntry(bbs); }

  // An ARJ archive name below C:\BBS\DL\ (host name as given) holding
  // README.TXT and GAME.EXE.
  void WriteArj(const std::string& name) {
    bbs.Write("src/README.TXT", "Read me first.\r\n");
    bbs.Write("src/GAME.EXE", std::string(3000, 'x'));
    // Running arj inside src/ lets the members be named without a directory. Its output is
    // dropped, so the check below is what shows that the archive was made.
    HostOutput("cd '" + bbs.Host("src") + "' && arj a -y '" + bbs.Host("BBS/DL/" + name) +
               "' README.TXT GAME.EXE");
    // A failed ASSERT leaves this helper but not the test that called it, so the test goes on and
    // reports further failures.
    ASSERT_TRUE(HostFileExists(bbs.Host("BBS/DL/" + name)));
  }

  // Writes config just before the child starts: settings changed after this call do not reach that
  // run. The name is passed exactly as given, small letters included. Exit status 0 is expected
  // here, so a test of a failing run cannot use this helper as it is. Both checks are non-fatal,
  // and the result is returned in any case.
  ChildResult Run(const std::string& name, const std::string& dos_path = kDosbin) {
    bbs.WriteConfig(config);
    ChildResult r = RunChild(KVORN695_PATH, {"0", "0", "2", "C:\\BBS\\DL\\", name, "DIR1"},
                             bbs.root(), bbs.StartDirHost(),
                             {{"DOS_PATH", dos_path},
                              {"KELVORN_CLAMAV_DB", KELVORN_SOURCE_DIR "/tools/signatures/eicar.hdb"},
                              {"KELVORN_ZIP_COMMENT", bbs.Host("ad.txt")},
                              {"KELVORN_CHILD_LOG", bbs.Host("child.log")}});
    EXPECT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    return r;
  }

  // The log says the run went to its end with KeepGoing set.
  void ExpectCleanEnd() {
    std::vector<std::string> log = bbs.LogLines();
    // Guards the index below: the size is unsigned, so with fewer than two lines size() - 2 would
    // wrap to a huge number.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], C(2) + "  Kelvorn ran completely without errors...")
        << ReadHostFile(bbs.Host("child.log"));
  }

  // The DIR file's size in 128-byte blocks of the file name below C:\.
  uint16_t Blocks(std::string_view name) const {
    auto size = std::filesystem::file_size(bbs.Host(name));
    // Whole blocks, the rest dropped, but at least 1 for a file that is not empty: 300 bytes give
    // 2, 100 bytes give 1, 0 bytes give 0. The file must exist, since file_size throws otherwise;
    // the callers assert that first.
    return static_cast<uint16_t>(size > 129 ? size / 128 : size > 0 ? 1 : 0);
  }
  bool Exists(std::string_view name) const { return HostFileExists(bbs.Host(name)); }

  TagBbs bbs;
  // GoogleTest builds a new fixture for each test, so changes made here do not reach the next
  // test. They do last through a loop of runs within one test.
  common::Config config = DefaultConfig();
};

TEST_F(FinishingRunTest, AnArjPassedInSmallLettersIsRepackedAsAZipWithTheZipComment) {
  WriteArj("game.arj");
  WriteDir("GAME    .ARJ");
  // The directory is listed in capitals here and in small letters in the ARJ comment test below;
  // the comment is expected in both, so letter case in the list must not matter.
  bbs.Write("KELVORN/ComntDir.Lst", "C:\\BBS\\DL\\\r\n");
  bbs.Write("BBS/DL/BBS_AD.TXT", "The ARJ advertisement\r\n");
  config.ConvertUploads = true;
  config.ConvertFormat = "ZIP";
  config.AddZipComments = true;
  config.AddArjComments = true;
  config.ArjCommentFile = "BBS_AD.TXT";
  Run("game.arj");

  ASSERT_TRUE(Exists("BBS/DL/GAME.ZIP"));
  // Both spellings are checked because host names can differ by case alone: an original merely
  // renamed to capitals would otherwise go unnoticed.
  EXPECT_FALSE(Exists("BBS/DL/game.arj"));
  EXPECT_FALSE(Exists("BBS/DL/GAME.ARJ"));
  EXPECT_FALSE(Exists("BBS/DL/$CVT$"));
  std::string members = HostOutput("unzip -Z1 '" + bbs.Host("BBS/DL/GAME.ZIP") + "'");
  // The string comparison fixes the order of the members too: GAME.EXE comes first although arj
  // was given README.TXT first.
  EXPECT_EQ(members, "GAME.EXE\nREADME.TXT\n");
  EXPECT_EQ(HostOutput("unzip -p '" + bbs.Host("BBS/DL/GAME.ZIP") + "' GAME.EXE"),
            std::string(3000, 'x'));
  // The ZIP comment, not the ARJ one: both steps look at the new name.
  EXPECT_NE(HostOutput("unzip -z '" + bbs.Host("BBS/DL/GAME.ZIP") + "'")
                .find("Call the Kelvorn Test BBS at 555-0100!"),
            std::string::npos);

  std::vector<std::string> log = bbs.LogLines();
  // This line shows the name as it was passed, in small letters, while the deletion line below has
  // it in capitals.
  EXPECT_TRUE(Has(log, C(9) + "  Kelvorn " + C(1) + "Converted " + C(3) + "game.arj" + C(9) +
                           " To " + C(3) + "ZIP Format!"));
  EXPECT_TRUE(Has(log, "  C:\\BBS\\DL\\GAME.ARJ Deleted"));
  EXPECT_TRUE(Has(log, C(9) + "  ZIPLogo successfully added to " + C(2) + "GAME.ZIP"));
  EXPECT_FALSE(AnyHas(log, "ARJLogo"));
  EXPECT_TRUE(Has(log, C(2) + "  GAME    .???" + C(9) + " added to c:\\bbs\\gfiles\\trashcan.fil"));
  ExpectCleanEnd();

  // TRASHCAN.FIL started empty, so this also proves that exactly one line was added. The name
  // stands without its extension, filled to 11 characters: GAME and seven blanks.
  EXPECT_EQ(ReadCrLfLines(bbs.Host("BBS/GFILES/TRASHCAN.FIL")),
            std::vector<std::string>{"GAME       " + kTrashText});
  finishing::DirRecord entry = DirEntry();
  EXPECT_EQ(finishing::DirFileName(entry), "GAME    .ZIP");
  // The size is taken from the finished archive, comment included, so a block count stored before
  // the last change of size would not match.
  EXPECT_EQ(finishing::DirBlocks(entry),
            Blocks("BBS/DL/GAME.ZIP"));
}

TEST_F(FinishingRunTest, AnArjUploadGetsTheArjCommentOfItsOwnDirectory) {
  WriteArj("GAME.ARJ");
  WriteDir("GAME    .ARJ");
  bbs.Write("KELVORN/ComntDir.Lst", "c:\\bbs\\dl\\\r\n");
  bbs.Write("BBS/DL/BBS_AD.TXT", "Visit the Kelvorn Test BBS tonight\r\n");
  config.AddZipComments = true;
  config.AddArjComments = true;
  // The setting has no path and differs in case from the BBS_AD.TXT on the host: the file has to
  // be found in the upload's directory whatever its letters.
  config.ArjCommentFile = "bbs_ad.txt";
  Run("GAME.ARJ");

  EXPECT_NE(HostOutput("arj l '" + bbs.Host("BBS/DL/GAME.ARJ") + "'")
                .find("Visit the Kelvorn Test BBS tonight"),
            std::string::npos);
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_TRUE(Has(log, C(9) + "  ARJLogo successfully added to " + C(2) + "GAME.ARJ"));
  EXPECT_FALSE(AnyHas(log, "ZIPLogo"));
  ExpectCleanEnd();
  EXPECT_EQ(finishing::DirFileName(DirEntry()), "GAME    .ARJ");
}

TEST_F(FinishingRunTest, ListedUploadsKeepTheirFormat) {
  struct Case {
    std::string lst, fil, list;
  };
  // Each case fills one list and empties the other, so the log has to name the list that took
  // effect. In the first, the matching directory is on the second line and in small letters: the
  // search must go past the first line and ignore case.
  const Case cases[] = {
      {"C:\\BBS\\GAMES\\\r\nc:\\bbs\\dl\\\r\n", "", "NOCNVRT.LST"},
      {"", ";GAME.ARJ\r\nOTHER.ZIP\r\n^gam\r\n", "NOCNVRT.FIL"},
  };
  WriteArj("GAME.ARJ");
  const std::string upload = ReadHostFile(bbs.Host("BBS/DL/GAME.ARJ"));
  config.ConvertUploads = true;
  config.ConvertFormat = "ZIP";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Starts each case with a fresh log, so that lines of the run before cannot satisfy the checks
    // of this one.
    bbs.Remove("BBS/GFILES/SYSOP.LOG");
    bbs.Write("KELVORN/NOCNVRT.LST", c.lst);
    bbs.Write("KELVORN/NOCNVRT.FIL", c.fil);
    WriteDir("GAME    .ARJ");
    Run("GAME.ARJ");
    EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/GAME.ARJ")), upload);
    EXPECT_FALSE(Exists("BBS/DL/GAME.ZIP"));
    EXPECT_TRUE(Has(bbs.LogLines(),
                    C(2) + "  C:\\BBS\\DL\\GAME.ARJ was not converted. See the " + c.list));
    ExpectCleanEnd();
    EXPECT_EQ(finishing::DirFileName(DirEntry()), "GAME    .ARJ");
  }
}

TEST_F(FinishingRunTest, ATakenTargetNameLeavesBothArchivesAsTheyAre) {
  WriteArj("GAME.ARJ");
  WriteDir("GAME    .ARJ");
  bbs.Write("src/OTHER.TXT", "another upload's file\r\n");
  HostOutput("cd '" + bbs.Host("src") + "' && zip -q '" + bbs.Host("BBS/DL/GAME.ZIP") +
             "' OTHER.TXT");
  const std::string upload = ReadHostFile(bbs.Host("BBS/DL/GAME.ARJ"));
  const std::string other = ReadHostFile(bbs.Host("BBS/DL/GAME.ZIP"));
  // The ZIP must be there before the run, or the target name would be free and the conversion
  // would meet no conflict.
  ASSERT_FALSE(other.empty());
  config.ConvertUploads = true;
  config.ConvertFormat = "ZIP";
  Run("GAME.ARJ");

  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/GAME.ARJ")), upload);
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/GAME.ZIP")), other);
  EXPECT_FALSE(Exists("BBS/DL/$CVT$"));
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_TRUE(Has(log, C(2) + "  C:\\BBS\\DL\\GAME.ARJ was not converted: "
                              "C:\\BBS\\DL\\GAME.ZIP exists already"));
  EXPECT_FALSE(AnyHas(log, "Deleted"));
  ExpectCleanEnd();
  EXPECT_EQ(finishing::DirFileName(DirEntry()), "GAME    .ARJ");
}

// A size as the GIF size line shows it.
std::string Six(uint64_t size) {
  // Right-aligned in six columns: 512 becomes three blanks and "512". The test before the
  // subtraction matters because the sizes are unsigned; a number of seven digits stays whole.
  std::string text = std::to_string(size);
  return std::string(text.size() < 6 ? 6 - text.size() : 0, ' ') + text;
}

TEST_F(FinishingRunTest, AGifIsOptimisedAndBothSizesLogged) {
  bbs.Write("BBS/DL/PIC.GIF", ShrinkableGif());
  WriteDir("PIC     .GIF");
  config.CompressGifs = true;
  Run("PIC.GIF");

  const uint64_t after = std::filesystem::file_size(bbs.Host("BBS/DL/PIC.GIF"));
  EXPECT_LT(after, ShrinkableGif().size());
  // An emptied picture would also count as smaller, so the lower bound is needed.
  EXPECT_GT(after, 0u);
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_TRUE(Has(log, C(1) + "  GIF Compression Utility Executed on " + C(2) + "PIC.GIF"));
  EXPECT_TRUE(Has(log, "  " + C(2) + "PIC.GIF" + C(4) + " Compressed from " + C(4) +
                           Six(ShrinkableGif().size()) + C(0) + " bytes " + C(4) + "To " + C(2) +
                           Six(after) + C(0) + " bytes"));
  ExpectCleanEnd();
  EXPECT_EQ(finishing::DirFileName(DirEntry()), "PIC     .GIF");
}

TEST_F(FinishingRunTest, AGifThatCannotShrinkIsLeftAsItWas) {
  bbs.Write("BBS/DL/PIC.GIF", OptimalGif());
  WriteDir("PIC     .GIF");
  config.CompressGifs = true;
  Run("PIC.GIF");

  // Comparing the bytes, not the size, also catches a rewrite that happens to keep the length.
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/PIC.GIF")), OptimalGif());
  EXPECT_TRUE(Has(bbs.LogLines(), C(4) + "  Unable to Compress " + C(2) + "PIC.GIF" + C(4) +
                                      " File may already be compressed"));
  ExpectCleanEnd();
}

TEST_F(FinishingRunTest, AJpegConverterRenamesTheUploadForTheDirFileAndTrashCan) {
  bbs.Write("BBS/DL/PIC.GIF", ShrinkableGif());
  WriteDir("PIC     .GIF");
  config.CompressGifs = true;
  config.GifUtilityPath = kDosbin + "\\2JPG.EXE ";
  config.GifUtilitySwitches = "";
  Run("PIC.GIF");

  ASSERT_TRUE(Exists("BBS/DL/PIC.JPG")) << ReadHostFile(bbs.Host("child.log"));
  EXPECT_FALSE(Exists("BBS/DL/PIC.GIF"));
  // A JPEG file begins with these three bytes, so a GIF that was merely renamed fails here.
  EXPECT_EQ(ReadHostFile(bbs.Host("BBS/DL/PIC.JPG")).substr(0, 3), "\xff\xd8\xff");
  const uint64_t before = ShrinkableGif().size();
  const uint64_t after = std::filesystem::file_size(bbs.Host("BBS/DL/PIC.JPG"));
  // The JPEG may come out smaller or larger than the GIF, so the expected line is chosen from the
  // real sizes. Equal sizes count as not compressed, and both lines carry the new name.
  const std::string size_line =
      before > after ? "  " + C(2) + "PIC.JPG" + C(4) + " Compressed from " + C(4) + Six(before) +
                           C(0) + " bytes " + C(4) + "To " + C(2) + Six(after) + C(0) + " bytes"
                     : C(4) + "  Unable to Compress " + C(2) + "PIC.JPG" + C(4) +
                           " File may already be compressed";
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_TRUE(Has(log, size_line));
  EXPECT_TRUE(Has(log, C(2) + "  PIC     .???" + C(9) + " added to c:\\bbs\\gfiles\\trashcan.fil"));
  ExpectCleanEnd();

  finishing::DirRecord entry = DirEntry();
  EXPECT_EQ(finishing::DirFileName(entry), "PIC     .JPG");
  EXPECT_EQ(finishing::DirBlocks(entry), Blocks("BBS/DL/PIC.JPG"));
  EXPECT_EQ(ReadCrLfLines(bbs.Host("BBS/GFILES/TRASHCAN.FIL")),
            std::vector<std::string>{"PIC        " + kTrashText});
}

TEST_F(FinishingRunTest, TooLittleFreeSpaceRefusesTheGif) {
  // A sparse picture as large as the whole file system.
  bbs.Write("BBS/DL/PIC.GIF", ShrinkableGif());
  // The capacity counts used space as well as free, so a file of this size asks for at least as
  // much as can be free.
  const auto capacity = std::filesystem::space(bbs.root()).capacity;
  std::filesystem::resize_file(bbs.Host("BBS/DL/PIC.GIF"), capacity);
  WriteDir("PIC     .GIF");
  config.CompressGifs = true;
  // No scanner can scan a file as large as the disk (SCAN.EXE says so, and
  // the run would stop there): one that passes everything stands in first.
  bbs.WriteScript("PASS/SCAN.EXE", "exit 0\n");
  // C:\PASS comes first, so its SCAN.EXE is found before the one in kDosbin, which still supplies
  // the other programs.
  Run("PIC.GIF", "C:\\PASS;" + kDosbin);

  EXPECT_EQ(std::filesystem::file_size(bbs.Host("BBS/DL/PIC.GIF")), capacity);
  std::vector<std::string> log = bbs.LogLines();
  EXPECT_TRUE(Has(log, C(8) + "  Not enough drive space to Process " + C(2) + "PIC.GIF" + C(8) +
                           "at this time."));
  // The amount of free space differs from machine to machine, so only the start of the line is
  // compared.
  EXPECT_TRUE(AnyHas(log, C(2) + "  Current Drive Space="));
  EXPECT_FALSE(AnyHas(log, "GIF Compression Utility"));
  // The code 31 of the refusal is set back to 0 by the closing log lines.
  ExpectCleanEnd();
}

}  // namespace
}  // namespace kelvorn_test
