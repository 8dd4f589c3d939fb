// The progress line: nothing in the first second, then at most ten texts a second,
// each replacing the one before in place, and one line end at the end.
#include "app/progress_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmarik {
namespace {

using std::chrono::milliseconds;

TEST(ProgressLine, ShowsAfterASecondAtMostTenTimesASecondAndEndsOnce) {
  const ProgressLine::Clock::time_point start{};
  struct Step {
    int at_ms;
    const char* text;
    const char* bytes;  // what Update gives
  } steps[] = {
      {0, "1024 checked", ""},
      {999, "2048 checked", ""},
      {1000, "3072 checked", "\r3072 checked"},
      {1050, "4096 checked", ""},  // within a tenth of a second of the last
      {1099, "5120 checked", ""},
      {1100, "6144 checked", "\r6144 checked"},
      {1300, "10 of 6144 added", "\r10 of 6144 added"},
      {1450, "9 checked", "\r9 checked       "},  // blanks over the rest of the longer text
  };
  ProgressLine line(start);
  for (const Step& step : steps) {
    EXPECT_EQ(line.Update(step.text, start + milliseconds(step.at_ms)), step.bytes) << step.at_ms;
  }
  EXPECT_EQ(line.Finish("6144 of 6144 added"), "\r6144 of 6144 added\n");
}

TEST(ProgressLine, AShortRunShowsNothingAtAll) {
  const ProgressLine::Clock::time_point start{};
  ProgressLine line(start);
  EXPECT_EQ(line.Update("1024 checked", start + milliseconds(500)), "");
  EXPECT_EQ(line.Finish("1024 of 1024 added"), "");
  EXPECT_FALSE(line.Shown());
}

}  // namespace
}  // namespace velmarik
