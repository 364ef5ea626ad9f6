#include "platform/host_fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/dos_error.h"
#include "platform/test_temp_dir.h"

namespace platform {
namespace {

TEST(HostFsTest, RemoveTreeNeverFollowsLinks) {
  TempDir dir;
  std::string outside = dir.Write("outside/keep.txt", "keep");
  dir.Write("tree/a/b/c.txt", "c");
  dir.Write("tree/d.txt", "d");
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "tree/a/dirlink").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (dir / "tree/filelink").c_str()), 0);
  chmod((dir / "tree/a/b").c_str(), 0500);

  EXPECT_EQ(HostRemoveTree(dir / "tree"), kOk);
  EXPECT_EQ(HostLstatKind(dir / "tree"), HostKind::kMissing);
  EXPECT_EQ(dir.Read("outside/keep.txt"), "keep");
  EXPECT_EQ(HostRemoveTree(dir / "tree"), kOk);  // nothing there is not a failure
}

TEST(HostFsTest, RenameNoReplaceLeavesAnExistingTargetAlone) {
  TempDir dir;
  std::string from = dir.Write("from", "new");
  std::string to = dir.Write("to", "old");
  EXPECT_EQ(HostRenameNoReplace(from, to), kAccessDenied);
  EXPECT_EQ(dir.Read("from"), "new");
  EXPECT_EQ(dir.Read("to"), "old");
  EXPECT_EQ(HostRenameNoReplace(from, dir / "free"), kOk);
  EXPECT_EQ(dir.Read("free"), "new");
  EXPECT_EQ(HostLstatKind(from), HostKind::kMissing);
  EXPECT_EQ(HostRenameNoReplace(dir / "none", dir / "other"), kFileNotFound);
}

TEST(HostFsTest, WriteNewFileRefusesLinksAndExistingFiles) {
  TempDir dir;
  std::string victim = dir.Write("victim", "keep");
  ASSERT_EQ(symlink(victim.c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(HostWriteNewFile(dir / "link", "bad"), kAccessDenied);
  EXPECT_EQ(HostWriteNewFile(victim, "bad"), kAccessDenied);
  EXPECT_EQ(dir.Read("victim"), "keep");
  EXPECT_EQ(HostWriteNewFile(dir / "new", "data"), kOk);
  EXPECT_EQ(dir.Read("new"), "data");
}

TEST(HostFsTest, PrivateDirsAreNewAndOwnerOnly) {
  TempDir dir;
  std::string a, b;
  ASSERT_EQ(HostMakePrivateDir(dir.path(), "kv", &a), kOk);
  ASSERT_EQ(HostMakePrivateDir(dir.path(), "kv", &b), kOk);
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, dir.path().size() + 3), dir.path() + "/kv");
  struct stat st;
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(HostMakePrivateDir(dir / "missing", "kv", &a), kAccessDenied);
}

TEST(HostFsTest, APrivateDirIsOwnedUntilItIsRemoved) {
  TempDir dir;
  std::string mine;
  ASSERT_EQ(HostMakePrivateDir(dir.path(), "kvt", &mine), kOk);
  // Its owner is alive: no sweep takes it, this process's own included.
  EXPECT_EQ(HostRemoveDeadPrivateDirs(dir.path()), 0);
  EXPECT_EQ(HostLstatKind(mine), HostKind::kDirectory);
  EXPECT_EQ(HostRemoveTree(mine), kOk);
  EXPECT_EQ(HostLstatKind(mine), HostKind::kMissing);
  // A new one of the same parent sweeps a dead one first.
  ASSERT_EQ(mkdir((dir / "kvtdead12").c_str(), 0700), 0);
  ASSERT_EQ(HostWriteNewFile(dir / "kvtdead12/.owner", "1\n"), kOk);  // never locked
  ASSERT_EQ(HostMakePrivateDir(dir.path(), "kvt", &mine), kOk);
  EXPECT_EQ(HostLstatKind(dir / "kvtdead12"), HostKind::kMissing);
  (void)HostRemoveTree(mine);
}

TEST(HostFsTest, CopyFileMakesANewFileOnly) {
  TempDir dir;
  std::string from = dir.Write("from", std::string(200000, 'c'));
  EXPECT_EQ(HostCopyFile(from, dir / "to"), kOk);
  EXPECT_EQ(dir.Read("to"), std::string(200000, 'c'));
  EXPECT_EQ(HostCopyFile(from, dir / "to"), kAccessDenied);
  EXPECT_EQ(HostCopyFile(dir / "missing", dir / "other"), kFileNotFound);
  EXPECT_EQ(HostCopyFile(dir.path(), dir / "other"), kFileNotFound);
  EXPECT_EQ(HostLstatKind(dir / "other"), HostKind::kMissing);
}

TEST(HostFsTest, ListingTellsKindsWithoutFollowingLinks) {
  TempDir dir;
  dir.Write("d/file", "12345");
  dir.MakeDir("d/sub");
  ASSERT_EQ(symlink("/etc", (dir / "d/link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "d/fifo").c_str(), 0600), 0);
  std::vector<HostEntry> entries;
  ASSERT_EQ(HostListDirectory(dir / "d", &entries), kOk);
  std::sort(entries.begin(), entries.end(),
            [](const HostEntry& x, const HostEntry& y) { return x.name < y.name; });
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].name, "fifo");
  EXPECT_EQ(entries[0].kind, HostKind::kOther);
  EXPECT_EQ(entries[1].name, "file");
  EXPECT_EQ(entries[1].kind, HostKind::kRegular);
  EXPECT_EQ(entries[1].size, 5);
  EXPECT_EQ(entries[2].kind, HostKind::kLink);
  EXPECT_EQ(entries[3].kind, HostKind::kDirectory);
  EXPECT_EQ(HostListDirectory(dir / "none", &entries), kPathNotFound);
}

// ReadAt gives what the file holds at the moment of the read, up to n bytes:
// the size at Open bounds nothing.
TEST(HostFsTest, ReaderReadsUpToNWhereverTheFileNowEnds) {
  TempDir dir;
  std::string body(10000, 'a');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = char('a' + i % 26);
  const std::string path = dir.Write("f", body);
  HostReader reader;
  ASSERT_EQ(reader.Open(path), kOk);
  EXPECT_EQ(reader.size(), 10000);
  struct Case {
    int64_t offset;
    std::size_t n;
    std::string want;
  } cases[] = {
      {0, 1 << 20, body},  {0, 100, body.substr(0, 100)}, {9990, 1 << 20, body.substr(9990)},
      {10000, 10, ""},     {20000, 10, ""},               {0, 0, ""},
  };
  std::string data = "left over";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.n));
    ASSERT_EQ(reader.ReadAt(c.offset, c.n, &data), kOk);
    EXPECT_EQ(data, c.want);
  }
  // Grown since Open: the new bytes are read as well, up to n.
  const std::string more(70000, 'z');
  dir.Write("f", body + more);
  ASSERT_EQ(reader.ReadAt(0, 1 << 20, &data), kOk);
  EXPECT_EQ(data, body + more);
  ASSERT_EQ(reader.ReadAt(9000, 50000, &data), kOk);
  EXPECT_EQ(data, (body + more).substr(9000, 50000));
}

TEST(HostFsTest, ReadFileKeepsToItsLimit) {
  TempDir dir;
  std::string path = dir.Write("f", "0123456789");
  std::string data;
  EXPECT_EQ(HostReadFile(path, 10, &data), kOk);
  EXPECT_EQ(data, "0123456789");
  EXPECT_EQ(HostReadFile(path, 9, &data), kReadError);
  EXPECT_EQ(HostReadFile(dir / "none", 10, &data), kFileNotFound);
  EXPECT_EQ(HostReadFile(dir.path(), 10, &data), kFileNotFound);
}

}  // namespace
}  // namespace platform
