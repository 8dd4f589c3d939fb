/*
 * Checks how a command's error text is kept and shown. ErrorTail collects appended bytes and keeps
 * the last kErrorTailSize of them, while FoldLineEnds turns such text into one line, joining its
 * non-empty lines with "; " and showing control bytes as question marks.
 */
#include "console/printer/spool_command.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmarik {
namespace {

TEST(ErrorTail, LineEndsFoldToSemicolons) {
  struct Case {
    std::string said;
    std::string line;
  } cases[] = {
      {"lp: The printer or class does not exist.\n", "lp: The printer or class does not exist."},
      {"lp: Error - no default destination available.\n", "lp: Error - no default destination available."},
      {"first\nsecond\n", "first; second"},
      {"first\r\nsecond\r\n", "first; second"},
      {"first\rsecond", "first; second"},
      {"\n\nfirst\n\n\nsecond\n\n", "first; second"},
      {"", ""},
      {"\n\r\n", ""},
      {"tab\tas a blank", "tab as a blank"},
      {"M\xC3\x9CLLER", "M\xC3\x9CLLER"},  // the locale's letters pass
      {"\x1b[2Jcleared\a", "?[2Jcleared?"},  // no terminal control gets through
      {"del\x7f", "del?"},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldLineEnds(c.said), c.line) << c.said;
}

TEST(ErrorTail, KeepsTheLast4KiB) {
  ErrorTail tail;
  tail.Append("lost\n");
  // These 100 lines of 101 bytes make 10,100, well past the limit, so the first line must be
  // pushed out.
  for (int i = 0; i < 100; ++i) tail.Append(std::string(100, 'x') + "\n");
  tail.Append("lp: the last word\n");
  ASSERT_EQ(tail.Bytes().size(), kErrorTailSize);
  EXPECT_TRUE(tail.Bytes().ends_with("x\nlp: the last word\n"));
  EXPECT_EQ(tail.Bytes().find("lost"), std::string::npos);

  ErrorTail short_tail;
  short_tail.Append("a\n");
  short_tail.Append("b\n");
  EXPECT_EQ(short_tail.Bytes(), "a\nb\n");
  short_tail.Clear();
  EXPECT_EQ(short_tail.Bytes(), "");
}

TEST(ErrorTail, ACutCharacterIsDroppedWhole) {
  ErrorTail tail;
  // The cut falls between the two bytes of the U with diaeresis.
  tail.Append("\xC3\x9C" + std::string(kErrorTailSize - 1, 'a'));
  // One byte too many was appended, so C3 falls off; the orphaned 9C goes too, leaving the tail
  // one byte under its limit.
  EXPECT_EQ(tail.Bytes(), std::string(kErrorTailSize - 1, 'a'));
}

}  // namespace
}  // namespace velmarik
