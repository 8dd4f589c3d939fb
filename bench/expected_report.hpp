// What the program should produce for a file of generated citations, built here
// independently of the program's own formatting code, so a benchmark can check
// that the bytes it timed are the right ones.
#pragma once

#include <string>
#include <vector>

#include "db/citation_record.hpp"

namespace velmarik::bench {

// The whole records of a database file.
std::vector<CitationRecord> ReadRecords(const std::string& path);

// A single-precision number item: sign character, digits, one trailing blank.
std::string SingleItem(float value);

// The printed report's bytes for these records, with `date` as "MM-DD-YYYY".
std::string ExpectedReport(const std::vector<CitationRecord>& records,
                           const std::string& file_name, const std::string& date);

// The screen lines that show one citation in a search, without their line ends:
// seven, or eight with the amount line.
std::vector<std::string> ListingLines(const CitationRecord& record, bool with_amount);

// Today's date as the report prints it.
std::string TodayText();

}  // namespace velmarik::bench
