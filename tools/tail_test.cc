#include "tools/tail.h"

#include <gtest/gtest.h>

#include "tools/standins.h"

namespace tools {
namespace {

TEST(TailTest, SplitsAtBlanksAndTabsAsDosDoes) {
  struct Case {
    std::string_view tail;
    std::vector<std::string> words;
  } cases[] = {
      {" -O C:\\BBS\\DL\\FOO.ZIP C:\\BBS\\DL\\$VSCAN$", {"-O", "C:\\BBS\\DL\\FOO.ZIP", "C:\\BBS\\DL\\$VSCAN$"}},
      {"c  C:\\UP\\FOO.ARJ -zC:\\UP\\AD.TXT", {"c", "C:\\UP\\FOO.ARJ", "-zC:\\UP\\AD.TXT"}},
      {"\t a\t\tb  ", {"a", "b"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTail(c.tail), c.words) << c.tail;
}

TEST(TailTest, ArgumentsAreSplitAgainLikeOneTail) {
  char a0[] = "PKUNZIP.EXE", a1[] = " -t C:\\X.ZIP", a2[] = "D:\\Y";
  char* argv[] = {a0, a1, a2};
  EXPECT_EQ(TailWords(3, argv), (std::vector<std::string>{"-t", "C:\\X.ZIP", "D:\\Y"}));
}

TEST(TailTest, TheDosNameIsTheLastNameOfArgvZeroInUpperCase) {
  EXPECT_EQ(ProgramName("/work/build/dosbin/PKUNZIP.EXE"), "PKUNZIP.EXE");
  EXPECT_EQ(ProgramName("pkunzip.exe"), "PKUNZIP.EXE");
  EXPECT_EQ(ProgramName("C:\\DOS\\Command.Com"), "COMMAND.COM");
  ASSERT_NE(FindStandIn("2JPG.EXE"), nullptr);
  EXPECT_EQ(FindStandIn("SCAN")->dos_name, "SCAN.EXE");
  EXPECT_EQ(FindStandIn("KELVTOOL"), nullptr);
  EXPECT_EQ(FindStandIn("ZIP"), nullptr);
}

TEST(TailTest, SwitchesBeginWithDashOrSlash) {
  EXPECT_TRUE(IsSwitch("-O"));
  EXPECT_TRUE(IsSwitch("/Nomem"));
  EXPECT_FALSE(IsSwitch("C:\\X"));
  EXPECT_FALSE(IsSwitch("\\X"));
  EXPECT_FALSE(IsSwitch(""));
}

}  // namespace
}  // namespace tools
