#include "services/number_rule.h"

#include "gtest/gtest.h"

namespace services {
namespace {

TEST(NumberRuleTest, ConvertsByTheRule) {
  struct Case {
    const char* text;
    bool valid;
    int16_t value;
  } cases[] = {
      {"0", true, 0},
      {"2", true, 2},
      {"  17", true, 17},        // leading blanks are skipped
      {"+4", true, 4},
      {"-1", true, -1},
      {"$10", true, 16},         // hexadecimal after "$"
      {"$ff", true, 255},
      {"-$10", true, -16},
      {"$FFFF", true, -1},       // the low 16 bits
      {"70000", true, 4464},     // 70000 - 65536
      {"32768", true, -32768},
      {"4294967297", true, 1},   // far beyond 32 bits, still the low 16
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"COM1", false, 0},
      {"1 ", false, 0},          // a trailing blank is another character
      {"1a", false, 0},
      {"12$", false, 0},
      {"$G", false, 0},
      {"--1", false, 0},
      {"\t1", false, 0},         // only blanks are skipped
  };
  for (const Case& c : cases) {
    int16_t value = 12345;
    EXPECT_EQ(ConvertNumber(c.text, &value), c.valid) << '"' << c.text << '"';
    EXPECT_EQ(value, c.valid ? c.value : 12345) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace services
