/*
 * Tests the ledger's storage, the text form of pending rows and the SHA-256 code. The LedgerTest
 * fixture gives a test its own directory with a KELVORN.DB that Open opens into db_; some tests
 * open the same path a second time, through sqlite3 or OpenLedgerToRead, to play another program
 * or to see what reached the file. The PendingRow test needs no database. The Sha256 tests run the
 * engines this machine has against fixed digests and against the portable code.
 */
#include "services/ledger.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/clock.h"
#include "platform/test_temp_dir.h"
#include "services/ledger_digest.h"

namespace services {
namespace {

// Takes a new run_id on each call, so two calls stand for two runs, while writing one result twice
// stands for the same run. The offered and member digests stay unset for the test to fill in.
LedgerRow Row(const std::string& file, const std::string& sha, bool on_offer,
              const std::string& now_at) {
  LedgerRow r;
  r.run_id = NewRunId();
  r.time = "1992-03-05T09:05:07";
  r.node = "2";
  r.user = 17;
  r.user_name = "JOHN";
  r.area = "C:\\BBS\\DL\\";
  r.dir_file = "C:\\BBS\\DL\\DIR1";
  r.file = file;
  r.size = 100;
  r.sha256 = sha;
  r.outcome = on_offer ? "clean" : "held";
  r.now_at = now_at;
  r.on_offer = on_offer;
  return r;
}

class LedgerTest : public testing::Test {
 public:
  // Returns the error text, "" on success, so a failed ASSERT_EQ prints the reason. The deadline
  // counts from this call, not from the start of the test.
  std::string Open(LedgerJournal journal = LedgerJournal::kChoose) {
    return OpenLedger(path_, platform::MonotonicMs() + kLedgerWaitMs, true, journal, &db_);
  }
  std::string JournalMode() {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_.get(), "PRAGMA journal_mode", -1, &s, nullptr);
    // The text belongs to the statement and is gone after sqlite3_finalize, so it is copied into
    // mode first.
    std::string mode = sqlite3_step(s) == SQLITE_ROW
                           ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0))
                           : "";
    sqlite3_finalize(s);
    return mode;
  }
  // The order of these members matters: path_ is built from dir_, and db_, declared last, is
  // destroyed first, which closes the database before its directory goes.
  platform::TempDir dir_;
  std::string path_ = dir_ / "KELVORN.DB";
  LedgerDb db_;
};

TEST_F(LedgerTest, ANewLedgerGetsItsSchemaAndKeepsItsRows) {
  ASSERT_EQ(Open(), "");
  EXPECT_EQ(JournalMode(), "wal");
  std::vector<LedgerRow> rows = {Row("A.ZIP", "aa", true, "C:\\BBS\\DL\\A.ZIP")};
  ASSERT_EQ(AddLedgerRows(db_.get(), &rows), "");
  // AddLedgerRows hands the new id back through the vector; the busy test below relies on it
  // staying 0 when nothing is stored.
  EXPECT_GT(rows[0].id, 0);
  // Written again (a pending row taken by two runs): still one row.
  rows[0].id = 0;
  ASSERT_EQ(AddLedgerRows(db_.get(), &rows), "");
  // The writer is closed first, so what the second connection reads comes from the file and not
  // from db_.
  db_.reset();
  LedgerDb read;
  ASSERT_EQ(OpenLedgerToRead(path_, &read), "");
  std::vector<LedgerRow> history;
  ASSERT_EQ(LedgerHistory(read.get(), "", -1, &history), "");
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].file, "A.ZIP");
  EXPECT_EQ(history[0].user_name, "JOHN");
  EXPECT_TRUE(history[0].on_offer);
}

TEST_F(LedgerTest, TheRollbackJournalIsUsedWhereWalCannotWork) {
  ASSERT_EQ(Open(LedgerJournal::kRollback), "");
  // "delete" is SQLite's name for the rollback journal that is deleted at the end of a
  // transaction.
  EXPECT_EQ(JournalMode(), "delete");
}

TEST_F(LedgerTest, AFileThatIsNoLedgerIsRefusedAndLeftAlone) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // user_version 0 is also what an empty new database has, so only the foreign table tells this
  // file from one that may be given the schema.
  ASSERT_EQ(sqlite3_exec(other, "CREATE TABLE mine (x); PRAGMA user_version=0", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(Open(), "it is no upload ledger (it holds other tables)");
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // Dropping the table succeeds only if the refused Open left it in place, which proves the "left
  // alone" of the test's name. With no table left, the version alone has to cause the second
  // refusal.
  ASSERT_EQ(sqlite3_exec(other, "DROP TABLE mine; PRAGMA user_version=9", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(Open(), "its schema is version 9, this program writes version 1");
}

TEST_F(LedgerTest, ABusyLedgerIsGivenUpAtTheDeadline) {
  ASSERT_EQ(Open(), "");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the write lock at once, without anything being written, and holds it
  // until the ROLLBACK below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  db_.reset();
  // A ledger of this schema opens without the write lock; the rows wait
  // for it until the deadline, and none is written.
  const int64_t start = platform::MonotonicMs();
  ASSERT_EQ(Open(), "");
  std::vector<LedgerRow> rows = {Row("GAME.ZIP", "u1", true, "C:\\BBS\\DL\\GAME.ZIP")};
  EXPECT_NE(AddLedgerRows(db_.get(), &rows), "");
  const int64_t waited = platform::MonotonicMs() - start;
  // The lower bound allows 50 ms for the coarseness of sleeps and clocks; the upper one catches a
  // wait that starts over instead of ending at the deadline.
  EXPECT_GE(waited, kLedgerWaitMs - 50);
  EXPECT_LT(waited, kLedgerWaitMs + 1000);
  EXPECT_EQ(rows[0].id, 0);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  std::vector<LedgerRow> written;
  // Read through the connection that gave up, which shows that it is still usable and that no part
  // of the row stayed behind.
  ASSERT_EQ(LedgerHistory(db_.get(), "", -1, &written), "");
  EXPECT_TRUE(written.empty());
}

TEST_F(LedgerTest, WhatIsOnOfferIsFoundByAnyOfItsDigests) {
  ASSERT_EQ(Open(), "");
  LedgerRow first = Row("GAME.ZIP", "u1", true, "C:\\BBS\\DL\\GAME.ZIP");
  first.offered_sha256 = "o1";
  first.members_sha256 = "m1";
  LedgerRow held = Row("HELD.ZIP", "h1", false, "C:\\BAD-CRC\\HELD.ZIP");
  std::vector<LedgerRow> rows = {first, held};
  ASSERT_EQ(AddLedgerRows(db_.get(), &rows), "");
  // One row must be found by the digest of the upload, of the file as offered and of its members.
  for (const char* digest : {"u1", "o1", "m1"}) {
    std::vector<LedgerRow> found;
    ASSERT_EQ(FindOnOffer(db_.get(), digest, &found), "");
    ASSERT_EQ(found.size(), 1u) << digest;
    EXPECT_EQ(found[0].file, "GAME.ZIP");
  }
  std::vector<LedgerRow> found;
  ASSERT_EQ(FindOnOffer(db_.get(), "h1", &found), "");
  EXPECT_TRUE(found.empty());  // held: not on offer

  // A later upload at the same place takes the earlier one's place.
  std::vector<LedgerRow> later = {Row("GAME.ZIP", "u2", true, "c:\\bbs\\dl\\game.zip")};
  // The path differs from the first one only in case, so this also checks that places are compared
  // without regard to case.
  ASSERT_EQ(AddLedgerRows(db_.get(), &later), "");
  ASSERT_EQ(FindOnOffer(db_.get(), "u1", &found), "");
  EXPECT_TRUE(found.empty());
  ASSERT_EQ(FindOnOffer(db_.get(), "u2", &found), "");
  EXPECT_EQ(found.size(), 1u);
  ASSERT_EQ(MarkOffOffer(db_.get(), later[0].id), "");
  // found still holds the u2 row; without emptying it, the check below could not tell an old
  // result from a new one.
  found.clear();
  ASSERT_EQ(FindOnOffer(db_.get(), "u2", &found), "");
  EXPECT_TRUE(found.empty());

  // The lookup is one index search, however large the ledger.
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_.get(),
                               "EXPLAIN QUERY PLAN SELECT run FROM offered WHERE digest = 'x'", -1,
                               &s, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // Column 3 of the query plan is its description: SEARCH means a lookup by key, where SCAN would
  // mean reading the whole table.
  EXPECT_NE(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, 3))).find("SEARCH"),
            std::string::npos);
  sqlite3_finalize(s);

  LedgerRow at;
  // The newest row is found although it was just marked off offer, and although its path was
  // stored in lower case.
  EXPECT_TRUE(NewestRowAt(db_.get(), "C:\\BBS\\DL\\GAME.ZIP", &at));
  EXPECT_EQ(at.sha256, "u2");
  EXPECT_FALSE(NewestRowAt(db_.get(), "C:\\BBS\\DL\\NONE.ZIP", &at));
}

TEST(PendingRow, RoundTripsEveryFieldAndRefusesPartsAndForgeries) {
  LedgerRow r = Row("ODD%NAME.ZIP", "ab", true, "C:\\BBS\\DL\\X.ZIP");
  // A line end, an equals sign and a control byte are what would break a text of name=value lines
  // if they were written as they are.
  r.cause = "line one\r\nline=two\x01";
  r.seconds = 1.25;
  r.size = -1;
  const std::string text = PendingRowText(r);
  LedgerRow back;
  ASSERT_TRUE(ParsePendingRow(text, &back));
  EXPECT_EQ(back.file, r.file);
  EXPECT_EQ(back.cause, r.cause);
  EXPECT_EQ(back.run_id, r.run_id);
  EXPECT_EQ(back.size, -1);
  EXPECT_DOUBLE_EQ(back.seconds, 1.25);
  EXPECT_TRUE(back.on_offer);
  // Four characters are the length of the closing "end" line with its newline, as the next case
  // spells it.
  EXPECT_FALSE(ParsePendingRow(text.substr(0, text.size() - 4), &back));  // cut short
  EXPECT_FALSE(ParsePendingRow("run_id=x\noutcome=clean\nend\n", &back));  // no heading
  std::string bad = text;
  // The digits before the x must not be accepted as the number 1: a field is read whole or the row
  // is refused.
  bad.replace(bad.find("user=17"), 7, "user=1x");
  EXPECT_FALSE(ParsePendingRow(bad, &back));
}

// The bytes (i * 7 + 3) mod 251 for i below n: no block looks like another.
std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  // Starts 3, 10, 17 and wraps at i = 36, where 255 becomes 4. The pattern repeats after 251
  // bytes, which is no multiple of the 64-byte block.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 251);
  return bytes;
}

// Every way this machine can compress blocks: the portable code always, the
// SHA instructions where the processor has them.
std::vector<Sha256Engine> Engines() {
  std::vector<Sha256Engine> engines = {Sha256Engine::kPortable};
  if (Sha256HasHardware()) {
    engines.push_back(Sha256Engine::kFastest);
  } else {
    // Said aloud, so that a pass on such a machine is not taken as a test of the hardware code.
    std::printf("note: this processor has no SHA instructions; only the portable code is tested\n");
  }
  return engines;
}

std::string DigestOf(Sha256Engine engine, std::string_view data) {
  Sha256 sha(engine);
  sha.Update(data);
  return sha.HexDigest();
}

// Padding adds one byte and an 8-byte length: 55 bytes fill exactly one block (55 + 1 + 8 = 64)
// and 56 need a second; 119 fill two and 120 need a third.
TEST(Sha256, KnownDigests) {
  struct Case {
    std::string data;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // Lengths about the block's and the padding's edges (sha256sum's digests).
      {Pattern(55), "1deace58c745f3ecadde68a5923f494c3703fa73f0306483ccb898a5826e8d70"},
      {Pattern(56), "06dbe23685750e4d3881ded95047abaf93fa8f9c5d3501dc57c717a72ff1398e"},
      {Pattern(63), "47fb38b12335c9298d09280515c0666489a189d1554bb0ac1a0740806ce9d8b6"},
      {Pattern(64), "dfa798724b1a8014994f363e5da7474ed26ce3757fb29e07aa47ad5a9352d37b"},
      {Pattern(65), "dd2eab5a5507d7717c63ce953d9ac61752c21e664425ad1227054722a0d97f69"},
      {Pattern(119), "c6e0f435df5d7d265baacca31e0602c00aa22fa6d3819aed664649294c743756"},
      {Pattern(120), "17eb8960823a644bde3065620bb9d45931fe8993fd8eb692a17aff0fd725db6a"},
      {Pattern(127), "2409a159329f4e770a7d8128130497abb1de01ffb6ad389d97d89ebbeeb7f02c"},
      {Pattern(128), "3a9c1e22e20578eebe442238f431befd688bd56698eb7c77d95d3f97d8f58207"},
      {Pattern(4097), "9f8f38391dce2bc8d9a3159814ebe32f082b9a7af31cf342dc5f2785d6e00bed"},
  };
  for (const Sha256Engine engine : Engines()) {
    for (const Case& c : cases) {
      EXPECT_EQ(DigestOf(engine, c.data), c.digest) << c.data.size();
      Sha256 pieces(engine);  // the same fed in uneven pieces
      // 997 is 15 blocks and 37 bytes, so the long inputs leave a part block waiting between
      // calls. The empty input makes no Update call at all, and its digest must still be right.
      for (std::size_t at = 0; at < c.data.size(); at += 997) pieces.Update(std::string_view(c.data).substr(at, 997));
      EXPECT_EQ(pieces.HexDigest(), c.digest);
    }
  }
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Sha256, EveryEngineAgreesOnEveryLengthAndEveryByte) {
  // Every length up to five blocks, fed whole and a byte at a time, and a
  // large input of every byte value.
  std::string large(3 << 20, '\0');
  // The multiplication is unsigned and may wrap; the cast keeps the low byte of the shifted
  // product.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (const Sha256Engine engine : Engines()) {
    // 320 is five blocks of 64. For the portable engine the first comparison is with itself, so
    // there it is the bytewise digest that tests something.
    for (std::size_t n = 0; n <= 320; ++n) {
      const std::string data = Pattern(n);
      const std::string portable = DigestOf(Sha256Engine::kPortable, data);
      EXPECT_EQ(DigestOf(engine, data), portable) << n;
      Sha256 bytewise(engine);
      for (char c : data) bytewise.Update(std::string_view(&c, 1));
      EXPECT_EQ(bytewise.HexDigest(), portable) << n;
    }
    EXPECT_EQ(DigestOf(engine, large), DigestOf(Sha256Engine::kPortable, large));
  }
}

}  // namespace
}  // namespace services
