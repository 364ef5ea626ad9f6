/*
 * Tests the digests of files and of directories, and the digests in the ledger row of a run, on
 * real files made through the TagBbs helper. The directory tests vary names, contents and kinds of
 * entry. The file tests change a file after it is digested, while it is read, or between the start
 * of a run and its row, and compare digests and versions. Timing matters in them: the pause of
 * LetTheClockMoveOn stands between writing a file and reading it where a version is expected.
 */
#include "services/ledger_digest.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/host_fs.h"
#include "services/ledger_run.h"
#include "tests/bbs_fixture.h"
#include "tests/run_test_fixture.h"

namespace services {
namespace {

class MembersDigestTest : public testing::Test {
 protected:
  std::string Dir(const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [file, bytes] : files) bbs.Write(name + "/" + file, bytes);
    // Made explicitly because an empty files list writes nothing, and the test of an empty
    // directory needs one that exists.
    bbs.MakeDir(name);
    return bbs.Host(name);
  }
  kelvorn_test::TagBbs bbs;
};

// GAME.EXE holds the program in one directory and the text in the other, so a digest that took in
// names, or depended on their order, would differ.
TEST_F(MembersDigestTest, TheSameFilesUnderOtherNamesGiveTheSameDigest) {
  const std::string a = Dir("a", {{"README.TXT", "read me"}, {"GAME.EXE", "MZ game"}});
  const std::string b = Dir("b", {{"GAME.EXE", "read me"}, {"PLAY~1.EXE", "MZ game"}});
  const std::string digest = MembersDigestOfHostDir(a);
  ASSERT_EQ(digest.size(), 64u);
  EXPECT_EQ(MembersDigestOfHostDir(b), digest);
  // The set's digest is none of its members' own.
  EXPECT_NE(digest, Sha256Hex("read me"));

  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
  };
  // Two of these cover easy mistakes: an empty file still counts as a member, and two members with
  // equal bytes must not collapse into one.
  const Case differ[] = {
      {"one byte changed", {{"README.TXT", "read me"}, {"GAME.EXE", "MZ gamf"}}},
      {"a member more", {{"README.TXT", "read me"}, {"GAME.EXE", "MZ game"}, {"X", ""}}},
      {"a member less", {{"GAME.EXE", "MZ game"}}},
      {"a member twice", {{"README.TXT", "read me"}, {"GAME.EXE", "MZ game"}, {"C", "MZ game"}}},
  };
  int n = 0;
  for (const Case& c : differ) {
    // The counter gives each case a directory of its own, d1 to d4, so no case picks up the files
    // of the one before.
    EXPECT_NE(MembersDigestOfHostDir(Dir("d" + std::to_string(++n), c.files)), digest) << c.what;
  }
}

TEST_F(MembersDigestTest, OnlyPlainFilesCountAndNoneGivesNoDigest) {
  const std::string a = Dir("a", {{"GAME.EXE", "MZ game"}});
  const std::string digest = MembersDigestOfHostDir(a);
  // The link leads to a plain file of the same directory; were it followed, that file's digest
  // would count twice and the set's digest would change.
  std::filesystem::create_symlink(bbs.Host("a/GAME.EXE"), bbs.Host("a/LINK.EXE"));
  std::filesystem::create_directory(bbs.Host("a/SUB"));
  EXPECT_EQ(MembersDigestOfHostDir(a), digest);

  EXPECT_EQ(MembersDigestOfHostDir(Dir("empty", {})), "");
  EXPECT_EQ(MembersDigestOfHostDir(bbs.Host("missing")), "");
}

// Bytes that differ from block to block, n of them.
std::string Bytes(std::size_t n, unsigned seed) {
  std::string bytes(n, '\0');
  // The same n and seed give the same bytes again, which lets a test build the expected contents a
  // second time instead of keeping them.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat soon: its lowest byte
    // has a period of at most 256.
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

// Longer than a change of a file may stay unseen in its times.
void LetTheClockMoveOn() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

// The same bytes' length, other bytes, and the old modification time back.
void RewriteKeepingSizeAndTime(const std::string& path, const std::string& bytes) {
  const auto size = std::filesystem::file_size(path);
  const auto time = std::filesystem::last_write_time(path);
  // Opening for input as well as output keeps the file from being truncated, so the bytes are
  // written over the old ones in place. The stream is a temporary and closes at the end of this
  // statement, before the time is put back; a later write would move the time again.
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
  std::filesystem::last_write_time(path, time);
  // These assertions mark the test as failed but leave only this helper; the calling test goes on.
  ASSERT_EQ(std::filesystem::file_size(path), size);
  ASSERT_EQ(std::filesystem::last_write_time(path), time);
}

class FileDigestTest : public testing::Test {
 protected:
  std::string File(const std::string& name, const std::string& bytes) {
    bbs.Write(name, bytes);
    return bbs.Host(name);
  }
  kelvorn_test::TagBbs bbs;
};

TEST_F(FileDigestTest, AFileIsDigestedWithTheVersionOfTheBytesRead) {
  // Three blocks of reading and a piece.
  const std::string bytes = Bytes((3 << 20) + 4321, 1);
  const std::string path = File("BIG.DAT", bytes);
  LetTheClockMoveOn();
  std::string digest, version, now;
  int64_t size = 0;
  ASSERT_TRUE(Sha256OfHostFile(path, &digest, &size, &version));
  EXPECT_EQ(digest, Sha256Hex(bytes));
  EXPECT_EQ(size, int64_t(bytes.size()));
  // While nobody has touched the file, asking for its version gives the one that came with the
  // digest.
  ASSERT_EQ(platform::HostFileVersion(path, &now), platform::kOk);
  EXPECT_EQ(version, now);

  // Other bytes of the same size under the old modification time: another version.
  RewriteKeepingSizeAndTime(path, Bytes(bytes.size(), 2));
  // Size and modification time are both as before here, so a version made of these two alone would
  // fail this check.
  ASSERT_EQ(platform::HostFileVersion(path, &now), platform::kOk);
  EXPECT_NE(version, now);

  // Just written, the file's times cannot yet tell a next change: the
  // digest is right, and no version vouches for it.
  ASSERT_TRUE(Sha256OfHostFile(path, &digest, &size, &version));
  EXPECT_EQ(digest, Sha256Hex(Bytes(bytes.size(), 2)));
  EXPECT_EQ(version, "");
}

// Calls the reader directly, since Sha256OfHostFile would try again after the change and could
// succeed on a file that now stays still.
TEST_F(FileDigestTest, AFileChangedWhileItIsReadIsRefused) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"grown", [](const std::string& p) { std::ofstream(p, std::ios::app) << "more"; }},
      {"cut", [](const std::string& p) { std::filesystem::resize_file(p, 1000); }},
      {"rewritten", [](const std::string& p) { RewriteKeepingSizeAndTime(p, Bytes(3 << 20, 9)); }},
  };
  for (const Case& c : cases) {
    const std::string path = File(std::string("F") + c.what, Bytes(3 << 20, 3));
    LetTheClockMoveOn();
    int blocks = 0;
    int64_t size = 0;
    // Starts as something other than "", so that the check below shows the reader cleared it.
    std::string version = "unset";
    const int read = platform::HostReadWholeFile(
        path, int64_t(1) << 30,
        [&](std::string_view) {
          // The change comes once, from inside the read, after the first block has been delivered
          // and before the reader can finish its check of the file.
          if (++blocks == 1) c.change(path);
        },
        &size, &version);
    EXPECT_EQ(read, platform::kReadError) << c.what;
    EXPECT_EQ(version, "") << c.what;
  }
}

TEST_F(FileDigestTest, LinksAreNotFollowedAndALargeFileIsNotRead) {
  const std::string path = File("GAME.EXE", "MZ game");
  std::filesystem::create_symlink(path, bbs.Host("LINK.EXE"));
  std::string digest, version;
  int64_t size = 0;
  EXPECT_FALSE(Sha256OfHostFile(bbs.Host("LINK.EXE"), &digest, &size, &version));
  EXPECT_FALSE(Sha256OfHostFile(bbs.Host("MISSING.EXE"), &digest, &size, &version));
  EXPECT_FALSE(Sha256OfHostFile(bbs.Host("BBS"), &digest, &size, &version));

  bool read = false;
  // The limit of 6 is one below the 7 bytes of the file. The reader then reports success and the
  // true size without delivering a block, which Sha256OfHostFile turns into an empty digest.
  ASSERT_EQ(platform::HostReadWholeFile(
                path, 6, [&](std::string_view) { read = true; }, &size, &version),
            platform::kOk);
  EXPECT_FALSE(read);
  EXPECT_EQ(size, 7);
}

// The row's digest of the file as offered: the upload's own digest while
// the upload is as it was hashed at the start, the file's bytes read again
// after any change.
class RunRowDigestTest : public RunTest {};

TEST_F(RunRowDigestTest, TheOfferedDigestIsTakenAgainWhenTheUploadChanged) {
  // Both contents have the same length, so the size cannot give the change away.
  const std::string first = Bytes(70000, 4);
  const std::string second = Bytes(70000, 5);
  struct Case {
    const char* what;
    std::function<void(const std::string&)> change;
    const std::string* offered;
  } cases[] = {
      {"unchanged", [](const std::string&) {}, &first},
      {"rewritten in place", [&](const std::string& p) { RewriteKeepingSizeAndTime(p, second); },
       &second},
      {"replaced", [&](const std::string& p) {
         // The new bytes arrive as another file renamed over the upload, so the path stays while
         // the file behind it is a different one.
         const std::string other = p + ".NEW";
         std::ofstream(other, std::ios::binary) << second;
         std::filesystem::rename(other, p);
       },
       &second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = bbs.Host("BBS/DL/FOO.ZIP");
    // Puts the first contents back for each case, whatever the case before left there.
    bbs.Write("BBS/DL/FOO.ZIP", first);
    LetTheClockMoveOn();
    // The order is the point of the test: the run begins with the first bytes in place, the change
    // follows, and the row is made last.
    BeginLedgerRun("C:\\BBS\\DL\\FOO.ZIP");
    c.change(path);
    State.KeepGoing = true;
    const LedgerRow row = RunLedgerRow();
    // The digest of the upload stays that of the bytes at the start, even where the offered digest
    // below has to follow the change.
    EXPECT_EQ(row.sha256, Sha256Hex(first));
    EXPECT_TRUE(row.on_offer);
    EXPECT_EQ(row.offered_sha256, Sha256Hex(*c.offered));
  }
}

}  // namespace
}  // namespace services
