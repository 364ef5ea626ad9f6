// kvorn695 killed at the moments a crash leaves the most behind, and the
// next run on the board putting it right: the conversion killed between
// emptying and deleting the original, a run killed after it found a virus
// (before its quarantine, and between the quarantine's two steps, on one file
// system and across two), and a work directory that holds what no run of
// this upload put there.
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "run/journal.h"
#include "services/tag_files.h"
#include "tests/board_run.h"

namespace kelvorn_test {
namespace {

class RecoveryTest : public testing::Test, public BoardRun {
 protected:
  void SetUp() override {
    if (!ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
    config.UseVirusBulletin = true;
    config.VirusBulletinFile = "C:\\KELVORN\\VIRIUSER.BUL";
    config.ChangeSecurity = true;
    CleanZip("BAR.ZIP", 2);
    AddDirEntry("BAR     .ZIP", 30);
  }

  // The SL of user (USER.LST record user).
  int UserSl(int user) const {
    const std::string users = Read("BBS/GFILES/USER.LST");
    return uint8_t(users.at(std::size_t(user) * services::kUserRecordSize + services::user_field::kSl));
  }
  std::vector<std::string> Names(const std::string& dir) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(bbs.Host(dir), ec)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  uint16_t BlocksOf(const std::string& padded) const {
    for (const auto& [name, blocks] : DirEntries()) {
      if (name == padded) return blocks;
    }
    return 0xFFFF;
  }
  bool HasEntry(const std::string& padded) const { return BlocksOf(padded) != 0xFFFF; }
  // The clean upload BAR.ZIP, run to its end on the same board.
  ChildResult RunTheNextUpload() {
    ChildResult next = RunUpload("BAR.ZIP");
    EXPECT_EQ(next.signal, 0) << next.output;
    EXPECT_FALSE(Exists("VIRUS/BAR.ZIP"));
    return next;
  }
};

// Killed between emptying and deleting the original: the new archive is
// whole, so the next run finishes the conversion.
TEST_F(RecoveryTest, AConversionKilledAfterTheOriginalWasEmptiedIsFinished) {
  SwitchListsAndConversionOn();
  CleanZip("FOO.ZIP", 1);
  AddDirEntry("FOO     .ZIP", 30);
  ChildResult killed = RunUpload("FOO.ZIP", {{"KELVORN_FAULTS", "kill:FileEmptied:1"}});
  ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
  ASSERT_TRUE(Exists("BBS/DL/FOO.ZIP"));
  ASSERT_EQ(Read("BBS/DL/FOO.ZIP"), "");  // what the kill leaves on offer
  ASSERT_TRUE(Exists("BBS/DL/FOO.ARJ"));

  EXPECT_EQ(RunTheNextUpload().status, 0);
  EXPECT_FALSE(Exists("BBS/DL/FOO.ZIP"));
  const auto size = std::filesystem::file_size(bbs.Host("BBS/DL/FOO.ARJ"));
  ASSERT_GT(size, 129u);
  EXPECT_FALSE(HasEntry("FOO     .ZIP"));
  EXPECT_EQ(BlocksOf("FOO     .ARJ"), size / 128);
  EXPECT_TRUE(AnyHas(bbs.LogLines(), "FOO.ZIP was left by a run that ended during its conversion"));
}

// The journal of a run that ended while it converted FOO.ZIP to FOO.ARJ:
// cut short, the unfinished FOO.ARJ goes and FOO.ZIP stays as it was;
// finished (FOO.ARJ whole, the DIR entry already renamed or not), FOO.ZIP
// goes and the entry names FOO.ARJ with its size.
TEST_F(RecoveryTest, AConversionAnEndedRunLeftIsTakenBackOrFinished) {
  struct Case {
    const char* what;
    bool converted;
    const char* entry;  // the DIR entry as the run left it
    const char* left;   // what is on offer after the next run
  } cases[] = {
      {"cut short", false, "FOO     .ZIP", "FOO.ZIP"},
      {"whole, entry not yet renamed", true, "FOO     .ZIP", "FOO.ARJ"},
      {"whole, entry renamed", true, "FOO     .ARJ", "FOO.ARJ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CleanZip("FOO.ZIP", 1);
    bbs.Write("BBS/DL/FOO.ARJ", c.converted ? NoiseBytes(5000, 3) : std::string("half an arj"));
    bbs.WriteDirFile("BBS/DL/DIR1", {{"", "", 0, 0, 0}, {c.entry, "A fine upload", 30, 0, 0x5A},
                                     {"BAR     .ZIP", "Another", 30, 0, 0x5A}});
    run::JournalEntry journal;
    journal.upload = "C:\\BBS\\DL\\FOO.ZIP";
    journal.name_at_start = "FOO.ZIP";
    journal.dir_text = "DIR1";
    journal.checked = true;
    journal.user = "2";
    journal.converting = "FOO.ARJ";
    journal.converted = c.converted;
    bbs.Write("KELVORN/KVJENDED.JNL", run::JournalText(journal));

    EXPECT_EQ(RunTheNextUpload().status, 0);
    EXPECT_FALSE(Exists("KELVORN/KVJENDED.JNL"));
    const std::string other = std::string(c.left) == "FOO.ZIP" ? "FOO.ARJ" : "FOO.ZIP";
    EXPECT_TRUE(Exists("BBS/DL/" + std::string(c.left)));
    EXPECT_FALSE(Exists("BBS/DL/" + other));
    const auto size = std::filesystem::file_size(bbs.Host("BBS/DL/" + std::string(c.left)));
    const std::string padded = std::string("FOO     .") + (c.left + 4);
    EXPECT_EQ(BlocksOf(padded), c.converted ? size / 128 : 30);
    bbs.Remove("BBS/DL/FOO.ZIP");
    bbs.Remove("BBS/DL/FOO.ARJ");
    CleanZip("BAR.ZIP", 2);
  }
}

// Killed with the virus found: before the quarantine began, with the upload
// whole under its temporary name in VirusDir, and with a whole copy there
// beside the upload still on offer (VirusDir on another file system).
TEST_F(RecoveryTest, ARunKilledAfterItFoundAVirusIsFinishedByTheNextRun) {
  struct Case {
    const char* what;
    const char* faults;
  } cases[] = {
      {"before the quarantine", "kill:VirusFound:1"},
      {"between the renames", "kill:QuarantineTemp:1"},
      {"copied across file systems", "rename:*/VIRUS/*:1+:EXDEV;kill:QuarantineTemp:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(bbs.Host("VIRUS"));
    bbs.Remove("KELVORN/VIRIUSER.BUL");
    bbs.WriteUsers({{0, "NOBODY", 0, 0}, {1, "THE SYSOP", 255, 255}, {2, "JOHN", 10, 20}});
    InfectedZip("FOO.ZIP");
    const std::string infected = Read("BBS/DL/FOO.ZIP");
    if (!HasEntry("FOO     .ZIP")) AddDirEntry("FOO     .ZIP", 30);
    ChildResult killed = RunUpload("FOO.ZIP", {{"KELVORN_FAULTS", c.faults}});
    ASSERT_EQ(killed.signal, SIGKILL) << killed.output;
    ASSERT_EQ(UserSl(2), 10);
    ASSERT_FALSE(Exists("KELVORN/VIRIUSER.BUL"));

    EXPECT_EQ(RunTheNextUpload().status, 0);
    EXPECT_FALSE(Exists("BBS/DL/FOO.ZIP"));
    EXPECT_EQ(Read("VIRUS/FOO.ZIP"), infected);
    EXPECT_EQ(Names("VIRUS"), std::vector<std::string>{"FOO.ZIP"});  // no .$Q left
    EXPECT_EQ(UserSl(2), 1);
    EXPECT_NE(Read("KELVORN/VIRIUSER.BUL").find("FOO.ZIP"), std::string::npos);
    EXPECT_EQ(BlocksOf("FOO     .ZIP"), 0);
    EXPECT_TRUE(AnyHas(bbs.LogLines(), "C:\\BBS\\DL\\FOO.ZIP: its run ended after a virus was "
                                       "found; moved to C:\\VIRUS\\FOO.ZIP, the consequences done, "
                                       "the node not restarted"));
    EXPECT_FALSE(Exists("REBOOTED"));
    // Once only: a third run finds nothing left to do.
    ChildResult third = RunUpload("BAR.ZIP");
    EXPECT_EQ(third.status, 0) << third.output;
    const std::string bulletin = Read("KELVORN/VIRIUSER.BUL");
    EXPECT_EQ(bulletin.find("FOO.ZIP"), bulletin.rfind("FOO.ZIP"));
  }
}

// A sub-directory of the work directory that no run of this upload made
// (by hand, or by an older version) holds EICAR: the clean upload is never
// condemned for it, and nobody's levels change.
TEST_F(RecoveryTest, AForeignSubDirectoryInTheWorkDirectoryNeverCondemnsACleanUpload) {
  bbs.Write("BBS/DL/$VSCAN$/OLD/EICAR.COM", kEicarText);
  RunTheNextUpload();
  EXPECT_FALSE(Exists("VIRUS/BAR.ZIP"));
  EXPECT_EQ(UserSl(2), 10);
  EXPECT_FALSE(Exists("KELVORN/VIRIUSER.BUL"));
  // Left alone, and the upload held for the SysOp with that cause.
  EXPECT_EQ(Read("BBS/DL/$VSCAN$/OLD/EICAR.COM"), kEicarText);
  EXPECT_TRUE(Exists("BAD-CRC/BAR.ZIP"));
  EXPECT_TRUE(AnyHas(bbs.LogLines(), "BAR.ZIP not scanned: its work directory C:\\BBS\\DL\\$VSCAN$ "
                                     "could not be emptied"));
  // Said once, at the start: the finish leaves the directory alone too.
  const std::vector<std::string> reports = bbs.ErrorReportLines();
  EXPECT_EQ(std::count(reports.begin(), reports.end(),
                       "[Error=5]  [C:\\BBS\\DL\\$VSCAN$] Error Deleting Directory"),
            1)
      << ::testing::PrintToString(reports);
}

}  // namespace
}  // namespace kelvorn_test
