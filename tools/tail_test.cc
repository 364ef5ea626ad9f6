#include "tools/tail.h"

#include <gtest/gtest.h>

#include "platform/process.h"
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

TEST(TailTest, OneArgumentIsTheTailAsTypedAndSeveralAreJoined) {
  char a0[] = "COMMAND.COM", a1[] = "/C printf \"[%s]\" \"a    b\" ", a2[] = "-t", a3[] = "C:\\X.ZIP";
  char* one[] = {a0, a1};
  EXPECT_EQ(TailOf(2, one), "/C printf \"[%s]\" \"a    b\" ");
  char* several[] = {a0, a2, a3};
  EXPECT_EQ(TailOf(3, several), "-t C:\\X.ZIP");
  EXPECT_EQ(TailOf(1, one), "");
}

TEST(TailTest, CommandComReadsItsTailWholeTheOthersInWords) {
  const std::string tail = " /C echo  a    b ";
  EXPECT_EQ(ParseTail("COMMAND.COM", tail), std::vector<std::string>{tail});
  EXPECT_EQ(ParseTail("COMMAND.COM", ""), std::vector<std::string>{});
  EXPECT_EQ(ParseTail("PKUNZIP.EXE", tail), (std::vector<std::string>{"/C", "echo", "a", "b"}));
}

TEST(TailTest, TheMachineKnowsEveryStandInByName) {
  // The machine's exec runs a stand-in only under a name it knows.
  std::vector<std::string_view> names;
  for (const StandIn& s : AllStandIns()) names.push_back(s.dos_name);
  EXPECT_EQ(names, std::vector<std::string_view>(platform::kStandInNames.begin(),
                                                 platform::kStandInNames.end()));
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
