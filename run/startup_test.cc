#include "run/startup.h"

#include "gtest/gtest.h"

namespace run {
namespace {

TEST(DirFilePathTest, PrefixChoosesTheDirectory) {
  const std::string gfiles = "C:\\BBS\\GFILES\\";
  const std::string second = "C:\\BBS\\DATA\\";
  const std::string upload = "C:\\BBS\\DL\\";
  struct Case {
    const char* text;
    std::string path;
  } cases[] = {
      {"@DIR1", gfiles + "DIR1"},
      {"`DIR1", second + "DIR1"},
      {"DIR1", upload + "DIR1"},
      {"X@Y", gfiles + "@Y"},      // the first character goes, whatever it is
      {"X`Y", second + "`Y"},
      {"@`DIR1", gfiles + "`DIR1"},  // the at sign wins over the backquote
      {"`@DIR1", gfiles + "@DIR1"},
      {"", upload},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirFilePathOf(c.text, gfiles, second, upload), c.path) << c.text;
  }
}

TEST(DirFilePathTest, KeptTo255Characters) {
  std::string name(300, 'D');
  EXPECT_EQ(DirFilePathOf(name, "", "", "C:\\").size(), 255u);
}

}  // namespace
}  // namespace run
