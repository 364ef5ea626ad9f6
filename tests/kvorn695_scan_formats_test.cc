// kvorn695 run whole on uploads in formats that no setting of the board
// names and that ClamAV may not read itself: RAR (made by hand, as no Debian
// package writes it) and 7-Zip, as the upload or inside a ZIP under any name.
// An infected one ends in VirusDir with exit 24; one that cannot be read
// whole is held for the SysOp, never passed.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/host_exec.h"
#include "platform/test_temp_dir.h"
#include "tests/board_run.h"
#include "tools/scan_test_archives.h"

namespace kelvorn_test {
namespace {

using tools::testing::SimpleMember;
using tools::testing::StoredRar4;
using tools::testing::StoredRar5;
using tools::testing::StoredSevenZip;

// Milliseconds, so two minutes; a run that takes longer counts as stuck.
constexpr int kStuckMs = 120000;

// What RunAndExpect() demands of a run: kInfected is exit 24 with the upload moved to VIRUS,
// kPassed is exit 0 with it unchanged in place, and kHeld is any exit but 24 with it moved to
// BAD-CRC.
enum class Ends { kInfected, kPassed, kHeld };

class ScanFormatsRunTest : public testing::Test, public BoardRun {
 protected:
  void SetUp() override {
    if (!ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
    // A temporary directory of the board's own, given to the child as TMPDIR, so that whatever is
    // found there afterwards came from the scan.
    tmp_ = bbs.Host("tmp");
    std::filesystem::create_directories(tmp_);
  }

  // Runs kvorn695 on the upload name, already in C:\BBS\DL\, and checks how
  // it ended.
  void RunAndExpect(const std::string& name, Ends ends) {
    // Read before the run, which may move the file; the copy proves that it arrived unchanged.
    const std::string upload = Read("BBS/DL/" + name);
    AddDirEntry(name);
    ChildResult r = RunUpload(name, {{"TMPDIR", tmp_}}, kStuckMs);
    // Leaves only this helper; a loop in the calling test goes on with its next case.
    ASSERT_TRUE(r.exited) << "stuck, killed: " << r.output;
    const std::string log = ChildLog();
    switch (ends) {
      case Ends::kInfected:
        EXPECT_EQ(r.status, 24) << log;
        EXPECT_EQ(Read("VIRUS/" + name), upload);
        EXPECT_FALSE(Exists("BBS/DL/" + name));
        break;
      case Ends::kPassed:
        EXPECT_EQ(r.status, 0) << log;
        EXPECT_EQ(Read("BBS/DL/" + name), upload);
        break;
      case Ends::kHeld: {
        EXPECT_NE(r.status, 24) << log;
        EXPECT_FALSE(Exists("VIRUS/" + name));
        EXPECT_FALSE(Exists("BBS/DL/" + name)) << "still on offer";
        EXPECT_EQ(Read("BAD-CRC/" + name), upload);
        const std::vector<std::string> lines = bbs.LogLines();
        // Both texts have to stand in the same log line, so a message about another file does not
        // count.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
          return line.find(" held for the SysOp in ") != std::string::npos &&
                 line.find("BAD-CRC\\" + name) != std::string::npos;
        })) << testing::PrintToString(lines);
        break;
      }
    }
    // Checked for all three endings: a scan that finds a virus or gives up has to clear its
    // temporary files too.
    EXPECT_EQ(platform::LeftInTemp(tmp_), std::vector<std::string>{}) << "the scan left files behind";
  }

  void Upload(const std::string& name, const std::string& bytes) { bbs.Write("BBS/DL/" + name, bytes); }

  std::string tmp_;
};

// EICAR is neither the first nor the last member, so a scan that looks only at either end of the
// archive misses it.
const std::vector<SimpleMember> kInfectedMembers = {
    {"README.TXT", "Read me first.\r\n"}, {"EICAR.COM", kEicarText}, {"GAME.EXE", NoiseBytes(3000, 3)}};
// GAME.EXE is large enough for the cut-short test to take 5000 bytes off the end and still leave
// most of the archive.
const std::vector<SimpleMember> kCleanMembers = {{"README.TXT", "Read me first.\r\n"},
                                                 {"GAME.EXE", NoiseBytes(20000, 4)}};

TEST_F(ScanFormatsRunTest, AnInfectedRarUploadIsQuarantined) {
  for (const auto& [what, bytes] : {std::pair{"RAR 4", StoredRar4(kInfectedMembers)},
                                    std::pair{"RAR 5", StoredRar5(kInfectedMembers)}}) {
    SCOPED_TRACE(what);
    // Both rounds use the same name: a GAME.RAR left in VIRUS by the first could pass for the
    // second's.
    std::filesystem::remove_all(bbs.Host("VIRUS"));
    Upload("GAME.RAR", bytes);
    RunAndExpect("GAME.RAR", Ends::kInfected);
  }
}

TEST_F(ScanFormatsRunTest, ARarInsideAZipIsOpenedUnderAnyName) {
  // DATA.DAT says nothing of its format, so the inner archive has to be known by its content.
  for (const char* inner : {"INNER.RAR", "DATA.DAT"}) {
    SCOPED_TRACE(inner);
    std::filesystem::remove_all(bbs.Host("VIRUS"));
    Pack("zip -j -q", "BBS/DL/GAME.ZIP",
         {{"README.TXT", "Read me.\r\n"}, {inner, StoredRar5(kInfectedMembers)}});
    RunAndExpect("GAME.ZIP", Ends::kInfected);
  }
}

TEST_F(ScanFormatsRunTest, ASevenZipArchiveInsideAZipIsScanned) {
  // The fallback, so that the test still checks something where 7z is not installed; otherwise it
  // is replaced below.
  std::string seven_zip = StoredSevenZip({"EICAR.COM", kEicarText});
  if (platform::FindHostProgram("7z").empty()) {
    GTEST_LOG_(INFO) << "7z is not installed: a 7-Zip archive made by hand only";
  } else {
    // 7-Zip's own, compressed: what an uploader sends.
    const std::string src = bbs.Host("src7z");
    std::filesystem::create_directories(src);
    bbs.Write("src7z/EICAR.COM", kEicarText);
    // A long run of one letter gives 7z something to compress, unlike the short EICAR text.
    bbs.Write("src7z/MANUAL.TXT", std::string(50000, 'm'));
    const std::string command = "cd '" + src + "' && 7z a -bd -y INNER.7Z EICAR.COM MANUAL.TXT";
    // Stands in the test body itself, so a failing 7z ends the test before the missing archive is
    // read.
    ASSERT_EQ(std::system((command + " >/dev/null").c_str()), 0);
    seven_zip = Read("src7z/INNER.7Z");
    std::filesystem::remove_all(src);
  }
  Pack("zip -j -q", "BBS/DL/GAME.ZIP", {{"README.TXT", "Read me.\r\n"}, {"INNER.7Z", seven_zip}});
  RunAndExpect("GAME.ZIP", Ends::kInfected);
}

TEST_F(ScanFormatsRunTest, ACleanRarPassesAndOneCutShortIsHeld) {
  Upload("CLEAN.RAR", StoredRar4(kCleanMembers));
  // The counterpart to the held case: without it, a scanner that held every RAR would go
  // unnoticed.
  RunAndExpect("CLEAN.RAR", Ends::kPassed);
  const std::string rar = StoredRar5(kCleanMembers);
  // size() is unsigned, so the archive must be longer than 5000 bytes; the 20000 of GAME.EXE see
  // to that. The cut takes the end of the archive and leaves its start readable, which must not be
  // enough to pass it.
  Upload("CUT.RAR", rar.substr(0, rar.size() - 5000));
  RunAndExpect("CUT.RAR", Ends::kHeld);
}

}  // namespace
}  // namespace kelvorn_test
