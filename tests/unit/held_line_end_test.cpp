/*
 * Checks HeldLineEnd, which passes a job's bytes on but holds back a return and line feed that
 * directly follow a form feed. If more bytes arrive, the held pair goes out ahead of them; if
 * FinishJob comes first, the pair is dropped and the job ends on its form feed. A return held
 * alone is sent after all.
 */
#include "console/printer/spool_command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmarik {
namespace {

struct Case {
  const char* name;
  std::vector<std::string> writes;  // the writes of one job
  std::string sent;                 // what has gone out once the job ends
};

std::string SentByJob(HeldLineEnd& held, const std::vector<std::string>& writes) {
  std::string sent;
  for (const std::string& bytes : writes) {
    // Take appends to sent, and held carries its state from one write to the next, so a pair split
    // over two writes is still recognised.
    held.Take(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), sent);
  }
  held.FinishJob(sent);
  return sent;
}

TEST(HeldLineEnd, AJobEndsOnItsLastFormFeed) {
  const Case cases[] = {
      {"report end", {"PAGE  1 \r\n", "\f\r\n"}, "PAGE  1 \r\n\f"},
      {"report end in one write", {"PAGE  1 \r\n\f\r\n"}, "PAGE  1 \r\n\f"},
      {"line end split from its form feed", {"\f", "\r\n"}, "\f"},
      {"line feed split from its return", {"\f\r", "\n"}, "\f"},
      {"page break inside the report", {"PAGE  1 \r\n\f\r\n", "\r\n", "\r\n", "Citation"},
       "PAGE  1 \r\n\f\r\n\r\n\r\nCitation"},
      {"a return after a form feed that is no line end", {"\f\rX"}, "\f\rX"},
      {"a return alone at the end", {"\f\r"}, "\f\r"},
      {"a return, then a form feed", {"\f\r\f\r\n"}, "\f\r\f"},
      {"two form feeds", {"\f\f\r\n"}, "\f\f"},
      {"line ends without a form feed", {"\r\n", "\n\r\n"}, "\r\n\n\r\n"},
      {"a line feed alone after a form feed", {"\f\n"}, "\f\n"},
      {"no bytes", {}, ""},
  };
  for (const Case& c : cases) {
    HeldLineEnd held;
    EXPECT_EQ(SentByJob(held, c.writes), c.sent) << c.name;
  }
}

TEST(HeldLineEnd, BytesGoOutAsSoonAsTheyAreNotHeld) {
  HeldLineEnd held;
  std::string sent;
  const std::string report = "Total\r\n\f\r\n";
  held.Take(reinterpret_cast<const std::uint8_t*>(report.data()), report.size(), sent);
  // FinishJob has not been called, so this shows that only the final return and line feed wait for
  // the end of the job.
  EXPECT_EQ(sent, "Total\r\n\f");
}

TEST(HeldLineEnd, TheNextJobStartsAfresh) {
  HeldLineEnd held;
  EXPECT_EQ(SentByJob(held, {"first\f\r\n"}), "first\f");
  // The line end dropped with the first job does not come back with the second.
  EXPECT_EQ(SentByJob(held, {"second"}), "second");
  EXPECT_EQ(SentByJob(held, {"\r\nthird"}), "\r\nthird");
}

}  // namespace
}  // namespace velmarik
