// Local date and time from the host clock or the fixed KELVORN_CLOCK, and
// waits scaled by KELVORN_TIME_SCALE. Both settings are read at every call,
// so a test may change them between calls.

#include "platform/clock.h"

#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

// 0 = Sunday, for any date of the Gregorian calendar (Sakamoto's method).
int DayOfWeek(int y, int m, int d) {
  static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (m < 3) y -= 1;
  return (y + y / 4 - y / 100 + y / 400 + t[m - 1] + d) % 7;
}

// "1992-03-05T09:05:07" (a blank may stand for the T); false when the text
// is not a valid date and time.
bool ParseFixedClock(const char* text, DateTime* out) {
  DateTime t;
  char sep = 0;
  int consumed = 0;
  if (std::sscanf(text, "%4d-%2d-%2d%c%2d:%2d:%2d%n", &t.year, &t.month, &t.day, &sep,
                  &t.hour, &t.minute, &t.second, &consumed) != 7 ||
      text[consumed] != '\0' || (sep != 'T' && sep != ' ')) {
    return false;
  }
  if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > DaysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
      t.minute > 59 || t.second < 0 || t.second > 59) {
    return false;
  }
  t.day_of_week = DayOfWeek(t.year, t.month, t.day);
  *out = t;
  return true;
}

void SleepMs(double ms) {
  if (!(ms > 0)) return;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  double seconds = std::floor(ms / 1000.0);
  deadline.tv_sec += time_t(seconds);
  deadline.tv_nsec += long((ms - seconds * 1000.0) * 1e6);
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

}  // namespace

DateTime Now() {
  DateTime t;
  const char* fixed = std::getenv("KELVORN_CLOCK");
  if (fixed != nullptr && ParseFixedClock(fixed, &t)) return t;
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // no leap second on DOS
  t.day_of_week = local.tm_wday;
  return t;
}

double TimeScale() {
  const char* text = std::getenv("KELVORN_TIME_SCALE");
  if (text == nullptr || *text == '\0') return 1.0;
  char* end = nullptr;
  double scale = std::strtod(text, &end);
  if (*end != '\0' || !std::isfinite(scale) || scale < 0) return 1.0;
  return scale;
}

void Delay(int64_t ms) { SleepMs(double(ms) * TimeScale()); }

void DelayUnscaled(int64_t ms) { SleepMs(double(ms)); }

int64_t MonotonicMs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace platform
