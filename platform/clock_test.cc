#include "platform/clock.h"

#include <stdlib.h>
#include <time.h>

#include "gtest/gtest.h"

namespace platform {
namespace {

TEST(ClockTest, FixedClockWithItsDayOfWeek) {
  struct Case {
    const char* setting;
    DateTime expected;
  } cases[] = {
      {"1992-03-05T09:05:07", {1992, 3, 5, 9, 5, 7, 4}},
      {"1980-01-01T00:00:00", {1980, 1, 1, 0, 0, 0, 2}},
      {"2000-02-29T23:59:59", {2000, 2, 29, 23, 59, 59, 2}},
      {"1900-03-01T12:00:00", {1900, 3, 1, 12, 0, 0, 4}},
      {"2024-12-25 08:30:00", {2024, 12, 25, 8, 30, 0, 3}},
  };
  for (const Case& k : cases) {
    setenv("KELVORN_CLOCK", k.setting, 1);
    DateTime t = Now();
    const DateTime& e = k.expected;
    EXPECT_EQ(t.year, e.year) << k.setting;
    EXPECT_EQ(t.month, e.month) << k.setting;
    EXPECT_EQ(t.day, e.day) << k.setting;
    EXPECT_EQ(t.hour, e.hour) << k.setting;
    EXPECT_EQ(t.minute, e.minute) << k.setting;
    EXPECT_EQ(t.second, e.second) << k.setting;
    EXPECT_EQ(t.day_of_week, e.day_of_week) << k.setting;
  }
}

// The host clock's date, for comparing with Now() when the setting is
// absent or not a date.
void ExpectHostDate(const DateTime& t, const char* why) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  EXPECT_EQ(t.year, local.tm_year + 1900) << why;
  EXPECT_EQ(t.month, local.tm_mon + 1) << why;
  EXPECT_EQ(t.day_of_week, local.tm_wday) << why;
}

TEST(ClockTest, HostClockWhenUnsetOrInvalid) {
  unsetenv("KELVORN_CLOCK");
  ExpectHostDate(Now(), "unset");
  for (const char* bad : {"1992-02-30T00:00:00", "1992-03-05", "1992-03-05T24:00:00",
                          "1992-03-05T09:05:07Z", "yesterday"}) {
    setenv("KELVORN_CLOCK", bad, 1);
    ExpectHostDate(Now(), bad);
  }
}

TEST(ClockTest, TimeScaleSetting) {
  struct Case {
    const char* setting;
    double scale;
  } cases[] = {{"0", 0}, {"0.5", 0.5}, {"2", 2}, {"", 1}, {"fast", 1}, {"-1", 1}};
  for (const Case& k : cases) {
    setenv("KELVORN_TIME_SCALE", k.setting, 1);
    EXPECT_EQ(TimeScale(), k.scale) << k.setting;
  }
  unsetenv("KELVORN_TIME_SCALE");
  EXPECT_EQ(TimeScale(), 1.0);
}

TEST(ClockTest, DelayIsScaledAndDelayUnscaledIsNot) {
  setenv("KELVORN_TIME_SCALE", "0", 1);
  int64_t start = MonotonicMs();
  Delay(60000);
  EXPECT_LT(MonotonicMs() - start, 1000);

  setenv("KELVORN_TIME_SCALE", "0.01", 1);
  start = MonotonicMs();
  Delay(3000);  // 30 ms
  int64_t waited = MonotonicMs() - start;
  EXPECT_GE(waited, 29);
  EXPECT_LT(waited, 2000);

  setenv("KELVORN_TIME_SCALE", "0", 1);
  start = MonotonicMs();
  DelayUnscaled(40);
  EXPECT_GE(MonotonicMs() - start, 39);
}

}  // namespace
}  // namespace platform
