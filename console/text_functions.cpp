#include "console/text_functions.hpp"

#include <time.h>

#include <cstdio>

#include "console/program_stop.hpp"

namespace velmarik {

std::string RepeatChar(int count, std::string_view text) {
  if (count < 0 || text.empty()) RunTimeError(5);
  return std::string(static_cast<std::size_t>(count), text.front());
}

std::string TimeText(int hours, int minutes, int seconds, int hundredths) {
  // Seconds may be 60 during a leap second, as the host's clock reports it.
  if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 60 ||
      hundredths < 0 || hundredths > 99) {
    RunTimeError(5);
  }
  long total = hours * 3600L + minutes * 60L + seconds;
  if (hundredths >= 50) ++total;
  total %= 24L * 3600L;  // a time from 23:59:59.50 on is midnight again
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

namespace {

// The host's local time now, broken down.
struct tm LocalNow(long* hundredths) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local {};
  localtime_r(&now.tv_sec, &local);
  if (hundredths != nullptr) *hundredths = now.tv_nsec / 10'000'000L;
  return local;
}

}  // namespace

std::string TimeText() {
  long hundredths = 0;
  struct tm local = LocalNow(&hundredths);
  return TimeText(local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(hundredths));
}

std::string CharText(int code) {
  if (code < 0 || code > 255) RunTimeError(5);
  return std::string(1, static_cast<char>(code));
}

std::string DateText(int year, int month, int day) {
  if (month < 1 || month > 12 || day < 1 || day > 31) RunTimeError(5);
  // The year is always written with one of two centuries and the year's last two
  // digits, so a clock outside 1900 to 2099 still gives ten characters.
  int last_two = year % 100;
  if (last_two < 0) last_two = -last_two;
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%s%02d", month, day, year < 2000 ? "19" : "20",
                last_two);
  return text;
}

std::string DateText() {
  struct tm local = LocalNow(nullptr);
  return DateText(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

}  // namespace velmarik
