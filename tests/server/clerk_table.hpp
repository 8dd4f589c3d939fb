// The citations of several clerks adding to one server table at once, and the check
// of the table they leave: record numbers 1..N with no gap or twin, every row one
// whole citation of one clerk, each clerk's in the order typed, none twice.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/citation_file.hpp"
#include "tests/e2e/reliability_support.hpp"

namespace velmarik::testing {

// One clerk's citations: distinct from every other clerk's by the serial and the tag
// (two characters, the plate's state).
struct Clerk {
  std::string tag;
  int first_serial;
  e2e::StoredCitation Citation(int i) const { return e2e::DistinctCitation(first_serial + i, tag); }
};

// The query whose rows StoredPerClerk reads, on the table "Velmarik".
extern const char* const kClerkRowsSql;

// Checks the rows of kClerkRowsSql against the first `most_per_clerk` citations of
// each clerk (failures are recorded); how many of each clerk's citations the table holds.
std::vector<int> StoredPerClerk(const std::string& rows, const std::vector<Clerk>& clerks, int most_per_clerk);

// The keys of a session from redirected input: the introduction, ADD, `count`
// citations of `clerk` (the last one answers the exit question), then quit.
std::string AddSessionKeys(const Clerk& clerk, int count);

}  // namespace velmarik::testing
