/*
 * Checks the functions that form repeated characters, times, dates and single characters as text,
 * comparing results with fixed values. Arguments out of range go through ExpectIllegalCall, which
 * fails if the call returns, since ErrorOf then gives 0 and not 5. The forms that read the clock
 * can only be checked for shape and ranges.
 */
#include "console/text_functions.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

// The call must stop with error 5.
void ExpectIllegalCall(const std::function<void()>& call) { EXPECT_EQ(testing::ErrorOf(call), 5); }

TEST(TextFunctionsTest, RepeatChar) {
  EXPECT_EQ(RepeatChar(80, "-"), std::string(80, '-'));
  EXPECT_EQ(RepeatChar(80, " "), std::string(80, ' '));
  EXPECT_EQ(RepeatChar(0, "-"), "");
  EXPECT_EQ(RepeatChar(3, "abc"), "aaa");
  // The explicit length keeps the leading zero byte; built from the bare literal, the view would
  // be empty and the call refused.
  EXPECT_EQ(RepeatChar(2, std::string_view("\0x", 2)), std::string(2, '\0'));
  ExpectIllegalCall([] { RepeatChar(3, ""); });
  // An empty text is refused even when no characters are asked for.
  ExpectIllegalCall([] { RepeatChar(0, ""); });
  ExpectIllegalCall([] { RepeatChar(-1, "-"); });
}

TEST(TextFunctionsTest, TimeTextRoundsToTheNearestSecond) {
  struct TimeCase {
    int hours, minutes, seconds, hundredths;
    const char* text;
  };
  // Hundredths from 50 up add a second, and the carry can run through to midnight: 23:59:59.50
  // gives 00:00:00. A second of 60 is accepted and carries too, so 23:59:60.20 also gives
  // 00:00:00.
  const TimeCase cases[] = {
      {13, 7, 9, 49, "13:07:09"},  {13, 7, 9, 50, "13:07:10"},  {13, 59, 59, 50, "14:00:00"},
      {23, 59, 59, 50, "00:00:00"}, {23, 59, 59, 49, "23:59:59"}, {0, 0, 0, 0, "00:00:00"},
      {9, 5, 3, 99, "09:05:04"},   {12, 59, 58, 75, "12:59:59"}, {23, 59, 60, 20, "00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TimeText(c.hours, c.minutes, c.seconds, c.hundredths), c.text) << c.text;
  }
  ExpectIllegalCall([] { TimeText(24, 0, 0, 0); });
  ExpectIllegalCall([] { TimeText(0, 60, 0, 0); });
  ExpectIllegalCall([] { TimeText(0, 0, 0, 100); });
}

TEST(TextFunctionsTest, ClockFormsHaveTheirShape) {
  std::string time = TimeText();
  // Asserted, not expected, because the indexing and substr below rely on the length.
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  EXPECT_LE(std::stoi(time.substr(0, 2)), 23);
  EXPECT_LE(std::stoi(time.substr(3, 2)), 59);
  EXPECT_LE(std::stoi(time.substr(6, 2)), 59);

  std::string date = DateText();
  ASSERT_EQ(date.size(), 10u);
  EXPECT_EQ(date[2], '-');
  EXPECT_EQ(date[5], '-');
  int month = std::stoi(date.substr(0, 2));
  EXPECT_GE(month, 1);
  EXPECT_LE(month, 12);
}

TEST(TextFunctionsTest, DateText) {
  struct DateCase {
    int year, month, day;
    const char* text;
  };
  const DateCase cases[] = {
      {1999, 12, 31, "12-31-1999"}, {2000, 1, 1, "01-01-2000"}, {2026, 7, 4, "07-04-2026"},
      {1900, 3, 9, "03-09-1900"},   {2099, 12, 31, "12-31-2099"},
      // Only the centuries 19 and 20 are formed, so any year gives ten characters.
      {1850, 1, 2, "01-02-1950"},   {2100, 1, 2, "01-02-2000"},
  };
  for (const auto& c : cases) EXPECT_EQ(DateText(c.year, c.month, c.day), c.text);
  ExpectIllegalCall([] { DateText(2000, 13, 1); });
  ExpectIllegalCall([] { DateText(2000, 1, 0); });
}

TEST(TextFunctionsTest, CharText) {
  EXPECT_EQ(CharText(10), "\n");
  EXPECT_EQ(CharText(12), "\f");
  // Comparing with "" would expect an empty text, not one zero byte.
  EXPECT_EQ(CharText(0), std::string(1, '\0'));
  EXPECT_EQ(CharText(255), std::string(1, '\xFF'));
  ExpectIllegalCall([] { CharText(-1); });
  ExpectIllegalCall([] { CharText(256); });
}

}  // namespace
}  // namespace velmarik
