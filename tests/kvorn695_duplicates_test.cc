// kvorn695 on uploads that are already on offer, with the real stand-ins and
// archives packed by the real zip and arj: the same bytes uploaded again,
// the same members repacked in another format, a first upload converted and
// stamped with a comment, and a ledger whose word no longer holds.
#include <filesystem>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "services/ledger.h"
#include "tests/board_run.h"
#include "tests/caller_line.h"

namespace kelvorn_test {
namespace {

const std::vector<std::pair<std::string, std::string>> kGameMembers = {
    {"README.TXT", "Read me first.\r\n"}, {"GAME.EXE", NoiseBytes(30000, 11)}};

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  for (const std::string& l : lines) {
    if (l.find(part) != std::string::npos) return true;
  }
  return false;
}

class DuplicatesTest : public testing::Test, public BoardRun {
 protected:
  void SetUp() override {
    if (!ToolsBuilt()) GTEST_SKIP() << "no stand-ins built";
  }

  // The first upload, GAME.ZIP, run and on offer.
  void OfferFirst(const EnvList& env = {}) {
    Pack("zip -j -q", "BBS/DL/GAME.ZIP", kGameMembers);
    AddDirEntry("GAME    .ZIP");
    const ChildResult r = RunUpload("GAME.ZIP", env);
    ASSERT_TRUE(r.exited && r.status == 0) << r.output;
  }

  // The ledger's rows, oldest first.
  std::vector<services::LedgerRow> LedgerRows() const {
    std::vector<services::LedgerRow> rows;
    services::LedgerDb db;
    const std::string error = services::OpenLedgerToRead(bbs.StartDirHost() + "/KELVORN.DB", &db);
    EXPECT_EQ(error, "");
    if (error.empty()) {
      EXPECT_EQ(services::LedgerHistory(db.get(), "", -1, &rows), "");
    }
    return rows;
  }

  // Runs the upload name as RunUpload does, with a caller on COM2; what
  // the caller received goes to *received.
  ChildResult RunWithCaller(const std::string& name, const EnvList& env, std::string* received) {
    bbs.WriteConfig(config);
    CallerLine caller;
    EXPECT_TRUE(caller.ok());
    caller.StartReading();
    EnvList settings = {{"DOS_PATH", OnStandInDrive(kBoardDosbin)},
                        {"KELVORN_CLAMAV_DB", kBoardSignatures},
                        {"KELVORN_COM2", "fd:" + std::to_string(caller.LineForChild())},
                        {"KELVORN_CHILD_LOG", bbs.Host("child.log")},
                        {"KELVORN_QUIET", "1"}};
    settings.insert(settings.end(), env.begin(), env.end());
    const ChildResult r = RunChild(KVORN695_PATH, {"2400", "2", "2", "C:\\BBS\\DL\\", name, "DIR1"},
                                   bbs.root(), bbs.StartDirHost(), settings);
    caller.CloseLine();
    EXPECT_TRUE(caller.WaitForEnd());
    *received = caller.Received();
    return r;
  }

  uint16_t BlocksOf(const std::string& padded) const {
    for (const auto& [name, blocks] : DirEntries()) {
      if (name == padded) return blocks;
    }
    ADD_FAILURE() << padded << " has no DIR entry";
    return 0xffff;
  }
};

TEST_F(DuplicatesTest, TheSameBytesAgainAreNotedAndStayOnOffer) {
  OfferFirst();
  std::filesystem::copy_file(bbs.Host("BBS/DL/GAME.ZIP"), bbs.Host("BBS/DL/GAME2.ZIP"));
  AddDirEntry("GAME2   .ZIP");
  const ChildResult r = RunUpload("GAME2.ZIP");
  ASSERT_TRUE(r.exited && r.status == 0) << r.output;

  EXPECT_TRUE(HasLine(bbs.LogLines(), "GAME2.ZIP is a duplicate of C:\\BBS\\DL\\GAME.ZIP (the same "
                                      "bytes), on offer in C:\\BBS\\DL\\"));
  EXPECT_TRUE(Exists("BBS/DL/GAME.ZIP"));
  EXPECT_TRUE(Exists("BBS/DL/GAME2.ZIP"));
  EXPECT_GT(BlocksOf("GAME2   .ZIP"), 0);
  bool told = false;
  for (const ShortMessage& m : bbs.ShortMessages()) {
    told = told || (m.user == 1 && m.text.find("GAME2.ZIP is a duplicate of C:\\BBS\\DL\\GAME.ZIP") !=
                                       std::string::npos);
  }
  EXPECT_TRUE(told);

  const std::vector<services::LedgerRow> rows = LedgerRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].cause, "");
  EXPECT_EQ(rows[1].outcome, "clean");
  EXPECT_EQ(rows[1].cause, "duplicate of C:\\BBS\\DL\\GAME.ZIP");
  EXPECT_TRUE(rows[1].on_offer);
  EXPECT_EQ(rows[1].members_sha256.size(), 64u);
  EXPECT_EQ(rows[1].members_sha256, rows[0].members_sha256);
}

TEST_F(DuplicatesTest, RejectTakesTheSameBytesOffOfferAndKeepsTheFirst) {
  OfferFirst();
  std::filesystem::copy_file(bbs.Host("BBS/DL/GAME.ZIP"), bbs.Host("BBS/DL/GAME2.ZIP"));
  AddDirEntry("GAME2   .ZIP");
  const std::vector<finishing::DirRecord> before = bbs.DirRecords("BBS/DL/DIR1");
  std::string caller;
  const ChildResult r = RunWithCaller("GAME2.ZIP", {{"KELVORN_DUPES", "reject"}}, &caller);
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;  // as for an upload a KV-TRASH.DEL line removes
  EXPECT_NE(caller.find("GAME2.ZIP is on offer here already as GAME.ZIP, so your upload was "
                        "removed.\r\n"),
            std::string::npos)
      << caller;

  EXPECT_FALSE(Exists("BBS/DL/GAME2.ZIP"));
  EXPECT_TRUE(Exists("BBS/DL/GAME.ZIP"));
  const std::vector<finishing::DirRecord> after = bbs.DirRecords("BBS/DL/DIR1");
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(after[1].bytes, before[1].bytes);  // the first upload's entry, untouched
  EXPECT_EQ(finishing::DirBlocks(after[2]), 0);
  EXPECT_TRUE(HasLine(bbs.LogLines(), "GAME2.ZIP was removed as a duplicate"));

  const std::vector<services::LedgerRow> rows = LedgerRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].on_offer);
  EXPECT_EQ(rows[1].outcome, "removed");
  EXPECT_EQ(rows[1].cause, "duplicate of C:\\BBS\\DL\\GAME.ZIP");
  EXPECT_FALSE(rows[1].on_offer);
}

TEST_F(DuplicatesTest, TheSameMembersRepackedAsArjAreADuplicate) {
  OfferFirst();
  Pack("arj a -y", "BBS/DL/GAME.ARJ", kGameMembers);
  AddDirEntry("GAME    .ARJ");
  const ChildResult r = RunUpload("GAME.ARJ", {{"KELVORN_DUPES", "reject"}});
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(HasLine(bbs.LogLines(), "GAME.ARJ is a duplicate of C:\\BBS\\DL\\GAME.ZIP (the same "
                                      "members), on offer in C:\\BBS\\DL\\"));
  EXPECT_FALSE(Exists("BBS/DL/GAME.ARJ"));
  EXPECT_TRUE(Exists("BBS/DL/GAME.ZIP"));
}

// The first upload was converted to ARJ and stamped with a comment: neither
// makes the same upload look new.
TEST_F(DuplicatesTest, AConversionAndItsCommentNeverMakeACopyLookNew) {
  SwitchListsAndConversionOn();
  OfferFirst();
  ASSERT_TRUE(Exists("BBS/DL/GAME.ARJ"));
  Pack("zip -j -q", "BBS/DL/GAME2.ZIP", kGameMembers);
  AddDirEntry("GAME2   .ZIP");
  const ChildResult r = RunUpload("GAME2.ZIP", {{"KELVORN_DUPES", "reject"}});
  ASSERT_TRUE(r.exited) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(HasLine(bbs.LogLines(), "GAME2.ZIP is a duplicate of C:\\BBS\\DL\\GAME.ARJ"));
  EXPECT_FALSE(Exists("BBS/DL/GAME2.ZIP"));
  EXPECT_FALSE(Exists("BBS/DL/GAME2.ARJ"));
  EXPECT_TRUE(Exists("BBS/DL/GAME.ARJ"));
}

// The ledger is a hint: a file that no longer holds what its row says, the
// upload's own file run again, or no ledger and no lookup at all, leave the
// new upload on offer.
TEST_F(DuplicatesTest, NoDuplicateWithoutAMatchOnDiskOrALookup) {
  struct Case {
    std::string name;
    EnvList env;
    std::string second;  // the second upload, a copy of the first
    bool change_first;
  };
  const EnvList reject = {{"KELVORN_DUPES", "reject"}};
  const std::vector<Case> cases = {
      {"the first file changed since its row", reject, "GAME2.ZIP", true},
      {"the same file run again", reject, "GAME.ZIP", false},
      {"duplicates off", {{"KELVORN_DUPES", "off"}}, "GAME2.ZIP", false},
      {"the ledger off", {{"KELVORN_DUPES", "reject"}, {"KELVORN_LEDGER", "off"}}, "GAME2.ZIP",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoardRun board;
    board.Pack("zip -j -q", "BBS/DL/GAME.ZIP", kGameMembers);
    board.AddDirEntry("GAME    .ZIP");
    ChildResult r = board.RunUpload("GAME.ZIP", c.env);
    ASSERT_TRUE(r.exited && r.status == 0) << r.output;
    if (c.second != "GAME.ZIP") {
      std::filesystem::copy_file(board.bbs.Host("BBS/DL/GAME.ZIP"),
                                 board.bbs.Host("BBS/DL/" + c.second));
      board.AddDirEntry("GAME2   .ZIP");
    }
    if (c.change_first) {
      std::filesystem::remove(board.bbs.Host("BBS/DL/GAME.ZIP"));
      board.Pack("zip -j -q", "BBS/DL/GAME.ZIP", {{"OTHER.TXT", "Another game altogether.\r\n"}});
    }
    r = board.RunUpload(c.second, c.env);
    ASSERT_TRUE(r.exited) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(board.Exists("BBS/DL/" + c.second));
    EXPECT_FALSE(HasLine(board.bbs.LogLines(), "is a duplicate of"));
  }
}

}  // namespace
}  // namespace kelvorn_test
