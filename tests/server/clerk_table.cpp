/*
 * Turns citations into the text the server would print for them, and checks a table by looking its
 * printed rows up among those texts. Because the match is on whole text, the column order of
 * RowText and of kClerkRowsSql must stay the same.
 */
#include "tests/server/clerk_table.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <map>
#include <sstream>
#include <utility>

namespace velmarik::testing {
namespace {

// A number as the server writes a real: the shortest text that reads back as it.
std::string RealText(float value) {
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed).ptr);
}

// A citation as one row of kClerkRowsSql after its record number.
std::string RowText(const e2e::StoredCitation& c) {
  return c.lic + "|" + c.lis + "|" + c.liy + "|" + c.vma + "|" + c.vmo + "|" + c.vyr + "|" + c.vco + "|" + c.last_name +
         "|" + c.first_name + "|" + c.address + "|" + c.city + "|" + c.state + "|" + c.zip + "|" +
         RealText(c.amount_received) + "|" + RealText(c.citation_number);
}

}  // namespace

const char* const kClerkRowsSql =
    "SELECT record_number, lic, lis, liy, vma, vmo, vyr, vco, last_name, first_name, address, city, state, zip,"
    " amount_received, citation_number FROM \"Velmarik\" ORDER BY record_number";

std::vector<int> StoredPerClerk(const std::string& rows, const std::vector<Clerk>& clerks, int most_per_clerk) {
  // Row text to clerk index and place in that clerk's typing order. Two citations with equal text
  // would share one entry, so the clerks' serials and tags must keep them apart.
  std::map<std::string, std::pair<std::size_t, int>> expected;
  for (std::size_t k = 0; k < clerks.size(); ++k) {
    for (int i = 0; i < most_per_clerk; ++i) expected[RowText(clerks[k].Citation(i))] = {k, i};
  }
  std::vector<int> stored(clerks.size(), 0);
  std::istringstream lines(rows);
  std::string line;
  for (long number = 1; std::getline(lines, line); ++number) {
    const std::size_t bar = line.find('|');
    if (line.substr(0, bar) != std::to_string(number)) {
      ADD_FAILURE() << "the record numbers have a gap or a twin: record " << number << " is numbered "
                    << line.substr(0, bar);
      // Every later row would fail the same way: with records 1, 2, 4 the third line is reported
      // and the counts cover the first two rows.
      break;
    }
    const auto found = expected.find(line.substr(bar + 1));
    if (found == expected.end()) {
      ADD_FAILURE() << "record " << number << " is no whole citation of a clerk: " << line;
      continue;
    }
    const auto [clerk, place] = found->second;
    EXPECT_EQ(place, stored[clerk]) << "record " << number << " breaks the order of clerk " << clerks[clerk].tag;
    // Resumes from the row just seen, so places 0, 2, 3 give one failure, not two.
    stored[clerk] = place + 1;
  }
  return stored;
}

std::string AddSessionKeys(const Clerk& clerk, int count) {
  std::string keys = "\n1\n";
  // Only the last citation answers "y", which leaves ADD so that the "7" reaches the menu.
  for (int i = 0; i < count; ++i) keys += e2e::FormLines(clerk.Citation(i), i + 1 == count ? "y" : "n");
  return keys + "7\n";
}

}  // namespace velmarik::testing
