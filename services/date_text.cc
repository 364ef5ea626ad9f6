/*
 * Turns the platform's clock into text with a fixed layout. DateText and TimeText each read the
 * clock once, so the parts of one text belong to the same moment. Both build their numbers with
 * TwoDigits, which pads what NumberText gives.
 */
#include "services/date_text.h"

#include <array>

#include "platform/clock.h"

namespace services {

namespace {

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

}  // namespace

std::string DateText(std::string_view format) {
  platform::DateTime now = platform::Now();
  if (!format.empty() && (format[0] == 'S' || format[0] == 's')) {
    char separator = format.size() >= 2 ? format[1] : '/';
    return TwoDigits(now.month) + separator + TwoDigits(now.day) + separator +
           NumberText(now.year - 1900);
  }
  // A month outside 1 to 12 gets an empty name, which keeps the index inside the table.
  std::string month = (now.month >= 1 && now.month <= 12) ? kMonthNames[now.month - 1] : "";
  return month + " " + TwoDigits(now.day) + ", " + NumberText(now.year);
}

std::string TimeText() {
  platform::DateTime now = platform::Now();
  return TwoDigits(now.hour) + ":" + TwoDigits(now.minute) + ":" + TwoDigits(now.second);
}

std::string TwoDigits(int value) {
  std::string text = NumberText(value);
  return text.size() == 1 ? "0" + text : text;
}

std::string NumberText(int32_t value) { return std::to_string(value); }

}  // namespace services
