// The end of a run of a field without quotes, found sixteen bytes at a time, is the
// one found byte by byte: over a table of runs and over random bytes and bounds, and
// for runs one after another.
#include "db/csv_run.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace velmarik {
namespace {

TEST(CsvRunTest, TheEndOfARunIsItsFirstCommaQuoteOrLineEnd) {
  struct Case {
    std::string bytes;
    std::size_t end;  // where the run ends
  } cases[] = {
      {"", 0},
      {"MILLER", 6},
      {",", 0},
      {"ab,cd", 2},
      {"ab\"cd", 2},
      {"ab\rcd", 2},
      {"ab\ncd", 2},
      {std::string(15, 'a') + ",", 15},
      {std::string(16, 'a') + ",", 16},
      {std::string(17, 'a') + "\"", 17},
      {std::string(31, 'a') + "\r\n", 31},
      {std::string(32, 'a'), 32},
      {std::string(40, 'a') + "\n" + std::string(20, ','), 40},
      // Bytes that differ from a comma, a quote, a CR or a LF in their top bit only.
      {"\xAC\xA2\x8D\x8A" + std::string(14, '\xFF') + ",", 18},
      {std::string("\0\0\t ;", 5) + ",", 5},
  };
  for (const Case& c : cases) {
    const char* begin = c.bytes.data();
    const char* end = begin + c.bytes.size();
    EXPECT_EQ(FindUnquotedRunEnd(begin, end) - begin, static_cast<std::ptrdiff_t>(c.end)) << c.bytes;
    EXPECT_EQ(FindUnquotedRunEndByByte(begin, end) - begin, static_cast<std::ptrdiff_t>(c.end)) << c.bytes;
  }
}

TEST(CsvRunTest, SixteenAtATimeFindsWhatByteByByteFinds) {
  std::mt19937 random(16);
  std::string bytes(200, ' ');
  for (int round = 0; round < 20000; ++round) {
    // Rarer ends make longer runs.
    const unsigned rarity = 1 + random() % 64;
    for (char& byte : bytes) {
      byte = random() % rarity == 0 ? ",\"\r\n"[random() % 4] : static_cast<char>(random() % 256);
    }
    const std::size_t first = random() % bytes.size();
    const std::size_t last = first + random() % (bytes.size() - first + 1);
    const char* begin = bytes.data() + first;
    const char* end = bytes.data() + last;
    ASSERT_EQ(FindUnquotedRunEnd(begin, end), FindUnquotedRunEndByByte(begin, end)) << round;
  }
}

// The ends of one run after another, found from the sixteen bytes looked at last,
// are those found byte by byte from each place: places just after an end, as the
// fields of a row ask, and places further on, as after a quoted field.
TEST(CsvRunTest, RunEndsOneAfterAnotherAreThoseFoundByteByByte) {
  std::mt19937 random(61);
  std::string bytes(300, ' ');
  for (int round = 0; round < 5000; ++round) {
    const unsigned rarity = 1 + random() % 24;
    for (char& byte : bytes) {
      byte = random() % rarity == 0 ? ",\"\r\n"[random() % 4] : static_cast<char>(random() % 256);
    }
    const char* const begin = bytes.data() + random() % 40;
    const char* const end = begin + random() % (bytes.data() + bytes.size() - begin + 1);
    UnquotedRunEnds ends(begin, end);
    for (const char* from = begin; from <= end;) {
      const char* found = ends.From(from);
      ASSERT_EQ(found, FindUnquotedRunEndByByte(from, end)) << round << ", from " << (from - begin);
      if (found == end) break;
      from = found + 1 + (random() % 4 == 0 ? random() % 40 : 0);
      if (from > end) from = end;
    }
  }
}

}  // namespace
}  // namespace velmarik
