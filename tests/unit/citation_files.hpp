// Shared pieces for the tests of the citation operations: records built field by
// field, database files written and read as raw bytes, and CSVs read whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/citation_csv.hpp"
#include "db/citation_record.hpp"
#include "db/csv_format.hpp"

namespace velmarik::testing {

// Fills a fixed-length field left-justified with blank padding, cutting a longer text.
template <std::size_t N>
void SetField(char (&field)[N], std::string_view text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// A record whose text fields are all blanks and whose numbers are given.
inline CitationRecord BlankRecord(float citation_number = 0.0F, float amount_received = 0.0F) {
  CitationRecord record;
  std::memset(&record, ' ', sizeof record);
  record.CitationNumber.Set(citation_number);
  record.AmountReceived.Set(amount_received);
  return record;
}

// A citation with every field filled in.
inline CitationRecord FullRecord() {
  CitationRecord record = BlankRecord(1001.0F, 25.0F);
  SetField(record.LIC, "AB1234");
  SetField(record.LIS, "CA");
  SetField(record.LIY, "24");
  SetField(record.VMA, "FORD");
  SetField(record.VMO, "TAUR");
  SetField(record.VYR, "19");
  SetField(record.VCO, "BLUE");
  SetField(record.LastName, "JOHNSON");
  SetField(record.FirstName, "MARY");
  SetField(record.Address, "12 MAIN ST");
  SetField(record.City, "SPRINGFIELD");
  SetField(record.State, "IL");
  SetField(record.ZIP, "62701");
  return record;
}

inline std::string RecordBytes(const CitationRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a string as a CSV's input, at most `chunk` of them per read.
class StringSource : public CsvSource {
 public:
  explicit StringSource(std::string bytes, std::size_t chunk = std::string::npos)
      : bytes_(std::move(bytes)), chunk_(chunk) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    std::size_t count = bytes_.copy(buffer, size < chunk_ ? size : chunk_, position_);
    position_ += count;
    return count;
  }

 private:
  std::string bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

// What reading a whole CSV of citations gave: the records of its good rows, the
// problems listed, and how many problems there were.
struct CitationCsvRead {
  std::vector<CitationRecord> records;
  std::vector<CitationCsvError> errors;
  std::int64_t count = 0;
};

// Reads the header and then every row of `source`, as an import does, listing at
// most `error_limit` problems.
inline CitationCsvRead ReadCitationCsv(CsvSource& source, std::size_t error_limit) {
  CsvReader reader(source);
  CsvRow row;
  CitationCsvErrors errors(error_limit);
  CitationCsvLayout layout;
  CitationCsvRead read;
  if (reader.ReadRow(row) && layout.ReadHeader(row, errors)) {
    CitationRecord record;
    while (reader.ReadRow(row)) {
      if (layout.ReadRow(row, record, errors)) read.records.push_back(record);
    }
  }
  read.errors = errors.Listed();
  read.count = errors.Count();
  return read;
}

// An 80-column row of blanks with the given texts placed at their 1-based columns.
inline std::string RowWith(std::vector<std::pair<int, std::string>> pieces) {
  std::string row(80, ' ');
  for (const auto& [column, text] : pieces) row.replace(column - 1, text.size(), text);
  return row;
}

}  // namespace velmarik::testing
