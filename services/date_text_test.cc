/*
 * Compares the date, time and number texts with exact strings. The tests that need a clock fix it
 * through an environment variable before they ask for a text, and TearDown removes it so that no
 * fixed time reaches a later test.
 */
#include "services/date_text.h"

#include <stdlib.h>

#include "gtest/gtest.h"

namespace services {
namespace {

class DateTextTest : public testing::Test {
 protected:
  void TearDown() override { unsetenv("KELVORN_CLOCK"); }
  // The last argument replaces a value already set, so one test can move the clock several times.
  void SetClock(const char* when) { setenv("KELVORN_CLOCK", when, 1); }
};

// The short year is not padded: 1905 less 1900 gives "5", not "05".
TEST_F(DateTextTest, LongAndShortForms) {
  struct Case {
    const char* clock;
    const char* format;
    const char* text;
  } cases[] = {
      {"1992-03-05T09:05:07", "", "March 05, 1992"},
      {"1992-03-05T09:05:07", "S", "03/05/92"},
      {"1992-03-05T09:05:07", "s", "03/05/92"},
      {"1992-03-05T09:05:07", "S-", "03-05-92"},
      {"1992-03-05T09:05:07", "S.x", "03.05.92"},  // only the second character counts
      {"1992-03-05T09:05:07", "L", "March 05, 1992"},
      {"1992-03-05T09:05:07", "xS", "March 05, 1992"},
      {"2001-12-31T23:59:59", "S", "12/31/101"},
      {"2001-12-31T23:59:59", "", "December 31, 2001"},
      {"1905-01-09T00:00:00", "S", "01/09/5"},
      {"1999-10-10T00:00:00", "", "October 10, 1999"},
  };
  for (const Case& c : cases) {
    SetClock(c.clock);
    // A failure prints the clock and the format, since all cases share this line.
    EXPECT_EQ(DateText(c.format), c.text) << c.clock << " \"" << c.format << '"';
  }
}

TEST_F(DateTextTest, TimeIsTwoDigitsEach) {
  SetClock("1992-03-05T09:05:07");
  EXPECT_EQ(TimeText(), "09:05:07");
  SetClock("1992-03-05T23:59:00");
  EXPECT_EQ(TimeText(), "23:59:00");
}

TEST(NumberTextTest, TwoDigitsAndNumberText) {
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(42), "42");
  EXPECT_EQ(NumberText(0), "0");
  EXPECT_EQ(NumberText(256), "256");
  EXPECT_EQ(NumberText(-5), "-5");
  EXPECT_EQ(NumberText(2147483647), "2147483647");
}

}  // namespace
}  // namespace services
