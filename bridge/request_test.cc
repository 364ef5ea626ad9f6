#include "bridge/request.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace bridge {
namespace {

// What KVBRIDGE.BAT writes for T.A.G.'s six values, as DOS writes it.
const std::string kSixValues =
    "KELVBRIDGE REQUEST\r\n"
    "ID=0012A1B2C3D4\r\n"
    "CD\r\n"
    "C:\\BBS\r\n"
    "PARAM=\"2400\"\r\n"
    "PARAM=\"1\"\r\n"
    "PARAM=\"17\"\r\n"
    "PARAM=\"C:\\BBS\\DL\\\"\r\n"
    "PARAM=\"FOO.ARJ\"\r\n"
    "PARAM=\"@DIR1\"\r\n"
    "END\r\n";

TEST(ParseRequest, TakesTheValuesAsTheBatchFileWroteThem) {
  Request r;
  ASSERT_EQ(ParseRequest(kSixValues, &r), "");
  EXPECT_EQ(r.params, (std::vector<std::string>{"2400", "1", "17", "C:\\BBS\\DL\\", "FOO.ARJ",
                                                "@DIR1"}));
  EXPECT_EQ(r.current_dir, "C:\\BBS");
  EXPECT_EQ(r.id, "0012A1B2C3D4");
}

TEST(ParseRequest, AcceptsWhatDosSidesWriteBesides) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> params;
    std::string current_dir;
  };
  const Case cases[] = {
      {"LF line ends, no CD", "KELVBRIDGE REQUEST\nID=1\nPARAM=\"0\"\nEND\n", {"0"}, ""},
      {"lower case keywords, no final line end", "kelvbridge request\r\nid=ab1\r\nparam=\"a b \"\r\nend",
       {"a b "}, ""},
      // "ECHO END >>file" leaves a blank at the end of the line.
      {"blanks after keywords and quotes", "KELVBRIDGE REQUEST \r\nID=1 \r\nPARAM=\"X\"  \r\nEND \r\n",
       {"X"}, ""},
      {"an end-of-file mark and what follows it",
       "KELVBRIDGE REQUEST\r\nID=1\r\nPARAM=\"X\"\r\nEND\r\n\x1a garbage", {"X"}, ""},
      {"empty lines after END", "KELVBRIDGE REQUEST\r\nID=1\r\nEND\r\n\r\n\r\n", {}, ""},
      {"a value holding quotes", "KELVBRIDGE REQUEST\r\nID=1\r\nPARAM=\"a\"b\"\r\nEND\r\n", {"a\"b"}, ""},
      // The number of values is the check's concern, not the parser's.
      {"seven values",
       "KELVBRIDGE REQUEST\r\nID=1\r\nPARAM=\"1\"\r\nPARAM=\"2\"\r\nPARAM=\"3\"\r\nPARAM=\"4\"\r\n"
       "PARAM=\"5\"\r\nPARAM=\"6\"\r\nPARAM=\"7\"\r\nEND\r\n",
       {"1", "2", "3", "4", "5", "6", "7"}, ""},
  };
  for (const Case& c : cases) {
    Request r;
    EXPECT_EQ(ParseRequest(c.text, &r), "") << c.what;
    EXPECT_EQ(r.params, c.params) << c.what;
    EXPECT_EQ(r.current_dir, c.current_dir) << c.what;
  }
}

TEST(ParseRequest, SaysWhyARequestCannotBeUsed) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {"", "the request does not begin with the line KELVBRIDGE REQUEST"},
      {"HELLO\r\nEND\r\n", "the request does not begin with the line KELVBRIDGE REQUEST"},
      {"KELVBRIDGE REQUEST\r\nPARAM=\"0\"\r\n", "the request ends before its END line"},
      {"KELVBRIDGE REQUEST\r\nPARAM=0\r\nEND\r\n",
       "line 2: the value is not in double quotes: PARAM=0"},
      {"KELVBRIDGE REQUEST\r\nPARAM=\"\r\nEND\r\n",
       "line 2: the value is not in double quotes: PARAM=\""},
      {"KELVBRIDGE REQUEST\r\nSPEED=2400\r\nEND\r\n",
       "line 2: not a line of a request: SPEED=2400"},
      {"KELVBRIDGE REQUEST\r\nEND\r\nPARAM=\"0\"\r\n", "line 3: text after the END line"},
      {"KELVBRIDGE REQUEST\r\nPARAM=\"0\"\r\nEND\r\n", "the request has no ID line"},
      {"KELVBRIDGE REQUEST\r\nID=\r\nEND\r\n", "line 2: the ID is not 1 to 16 letters and digits"},
      {"KELVBRIDGE REQUEST\r\nID=A>B\r\nEND\r\n", "line 2: the ID is not 1 to 16 letters and digits"},
      {"KELVBRIDGE REQUEST\r\nID=12345678901234567\r\nEND\r\n",
       "line 2: the ID is not 1 to 16 letters and digits"},
      {"KELVBRIDGE REQUEST\r\nID=1\r\nID=2\r\nEND\r\n", "line 3: a second ID line"},
      {"KELVBRIDGE REQUEST\r\nCD", "line 2: CD without the directory line after it"},
      {std::string("KELVBRIDGE REQUEST\r\nPARAM=\"a\0b\"\r\nEND\r\n", 38),
       "the request holds a NUL byte"},
      {"KELVBRIDGE REQUEST\r\n" + std::string(kMaxRequestBytes, 'x'),
       "the request is longer than 65536 bytes"},
  };
  for (const Case& c : cases) {
    Request r;
    EXPECT_EQ(ParseRequest(c.text, &r), c.error) << c.text.substr(0, 60);
  }
}

// An error answer must still reach the request it answers.
TEST(ParseRequest, KeepsTheIdOfARequestItCannotUse) {
  Request r;
  EXPECT_NE(ParseRequest("KELVBRIDGE REQUEST\r\nID=77\r\nCD\r\nD:\\\r\nPARAM=0\r\nEND\r\n", &r), "");
  EXPECT_EQ(r.id, "77");
  EXPECT_EQ(r.current_dir, "D:\\");
}

TEST(RequestText, IsReadBackAsItWasWritten) {
  Request r;
  ASSERT_EQ(ParseRequest(RequestText({"0", "0", "3", "C:\\BBS\\DL\\", "FOO.ARJ", "`DIR1"}, "C:\\", "X9"),
                         &r),
            "");
  EXPECT_EQ(r.id, "X9");
  EXPECT_EQ(r.params, (std::vector<std::string>{"0", "0", "3", "C:\\BBS\\DL\\", "FOO.ARJ", "`DIR1"}));
  EXPECT_EQ(r.current_dir, "C:\\");
}

}  // namespace
}  // namespace bridge
