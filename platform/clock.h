// Local date and time, and waits.
#pragma once

#include <cstdint>

namespace platform {

struct DateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  int day_of_week = 0;  // 0 = Sunday
};

// Now, or the fixed time of KELVORN_CLOCK ("1992-03-05T09:05:07", which
// does not advance). A KELVORN_CLOCK that is no valid date and time is
// ignored. Settings are read at every call.
DateTime Now();

// Waits ms milliseconds times KELVORN_TIME_SCALE (0: returns at once).
void Delay(int64_t ms);
// Waits ms milliseconds whatever the scale: for safety limits only.
void DelayUnscaled(int64_t ms);
// The wait factor of KELVORN_TIME_SCALE (default 1; a text that is not a
// number of 0 or more counts as 1).
double TimeScale();

// Milliseconds of a monotonic clock, for measuring real time.
int64_t MonotonicMs();

}  // namespace platform
