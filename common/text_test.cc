#include "common/text.h"

#include "gtest/gtest.h"

namespace common {
namespace {

TEST(TextTest, UpcaseTextChangesOnlyAToZ) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"foo.zip", "FOO.ZIP"},
      {"c:\\bbs\\dl\\", "C:\\BBS\\DL\\"},
      {"Kelvorn_Default_Work_Directory", "KELVORN_DEFAULT_WORK_DIRECTORY"},
      {"`@[{|}~az", "`@[{|}~AZ"},
      {"\x84\x94\x81", "\x84\x94\x81"},  // code page 437 letters stay
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(UpcaseText(c.in), c.out) << c.in;
}

TEST(TextTest, CutTextKeepsTheCapacity) {
  EXPECT_EQ(CutText("FOOBARBAZQUUX.ZIP", 12), "FOOBARBAZQUU");
  EXPECT_EQ(CutText("SHORT", 12), "SHORT");
}

TEST(TextTest, JoinPathPutsExactlyOneBackslash) {
  struct Case {
    std::string dir, name, out;
  } cases[] = {
      {"C:\\BBS\\GFILES", "SHORTMSG.DAT", "C:\\BBS\\GFILES\\SHORTMSG.DAT"},
      {"C:\\BBS\\GFILES\\", "SHORTMSG.DAT", "C:\\BBS\\GFILES\\SHORTMSG.DAT"},
      {"C:\\", "KELVORN.ERR", "C:\\KELVORN.ERR"},
      {"", "USER.LST", "USER.LST"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.dir, c.name), c.out) << c.dir;
}

TEST(TextTest, WithoutTrailingBackslashKeepsADrivesRoot) {
  struct Case {
    std::string dir, out;
  } cases[] = {
      {"C:\\BBS\\DL\\", "C:\\BBS\\DL"},
      {"C:\\BBS\\DL", "C:\\BBS\\DL"},
      {"C:\\", "C:\\"},  // "C:" would name the drive's current directory
      {"\\", "\\"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutTrailingBackslash(c.dir), c.out) << c.dir;
}

}  // namespace
}  // namespace common
