#include "services/ledger_digest.h"

#include <filesystem>
#include <fstream>
#include <string>

#include "gtest/gtest.h"
#include "tests/bbs_fixture.h"

namespace services {
namespace {

class MembersDigestTest : public testing::Test {
 protected:
  std::string Dir(const std::string& name,
                  const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [file, bytes] : files) bbs.Write(name + "/" + file, bytes);
    bbs.MakeDir(name);
    return bbs.Host(name);
  }
  kelvorn_test::TagBbs bbs;
};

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
  const Case differ[] = {
      {"one byte changed", {{"README.TXT", "read me"}, {"GAME.EXE", "MZ gamf"}}},
      {"a member more", {{"README.TXT", "read me"}, {"GAME.EXE", "MZ game"}, {"X", ""}}},
      {"a member less", {{"GAME.EXE", "MZ game"}}},
      {"a member twice", {{"README.TXT", "read me"}, {"GAME.EXE", "MZ game"}, {"C", "MZ game"}}},
  };
  int n = 0;
  for (const Case& c : differ) {
    EXPECT_NE(MembersDigestOfHostDir(Dir("d" + std::to_string(++n), c.files)), digest) << c.what;
  }
}

TEST_F(MembersDigestTest, OnlyPlainFilesCountAndNoneGivesNoDigest) {
  const std::string a = Dir("a", {{"GAME.EXE", "MZ game"}});
  const std::string digest = MembersDigestOfHostDir(a);
  std::filesystem::create_symlink(bbs.Host("a/GAME.EXE"), bbs.Host("a/LINK.EXE"));
  std::filesystem::create_directory(bbs.Host("a/SUB"));
  EXPECT_EQ(MembersDigestOfHostDir(a), digest);

  EXPECT_EQ(MembersDigestOfHostDir(Dir("empty", {})), "");
  EXPECT_EQ(MembersDigestOfHostDir(bbs.Host("missing")), "");
}

}  // namespace
}  // namespace services
