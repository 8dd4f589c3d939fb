// Citations as rows of comma-separated values: the header row names the record's
// fields in record order, and each row below it is one citation, its text fields
// and numbers in their exchanged forms (db/csv_text.hpp, db/csv_number.hpp).
// Reading takes the columns in any order; a column that is missing leaves its
// text fields blank and its numbers 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/citation_fields.hpp"
#include "db/citation_record.hpp"
#include "db/csv_format.hpp"

namespace velmarik {

inline constexpr std::size_t kCitationColumnCount = 15;

// The name of each column, in record order: LIC, LIS, ... CitationNumber.
std::string_view CitationColumnName(std::size_t field);

// Appends the header row, line end included.
void AppendCitationHeader(std::string& out);
// Appends the row of one citation, line end included.
void AppendCitationRow(std::string& out, const CitationRecord& record);

// The most bytes of the row of one citation, line end included.
inline constexpr std::size_t kMostCitationRowBytes = 1024;

// Writes the row of one citation, line end included, at `out`, which has room for
// kMostCitationRowBytes bytes; returns the end.
char* WriteCitationRow(char* out, const CitationRecord& record);

// WriteCitationRow field by field, for any record. WriteCitationRow takes it for a
// record whose text holds a comma, a quote or a byte that is not printable ASCII,
// and a quicker way that gives the same row for the others.
char* WriteCitationRowByField(char* out, const CitationRecord& record);

// One problem of a CSV: where it is ("column City", or "field 16" for a field
// that no column names) and what it is.
struct CitationCsvError {
  std::int64_t line = 0;
  std::string place;
  std::string problem;
  // The problem ends with the hint about a wrong character set.
  bool charset_hint = false;
};

// Collects the problems of a CSV: the first `limit` of them, and how many in all.
class CitationCsvErrors {
 public:
  explicit CitationCsvErrors(std::size_t limit) : limit_(limit) {}
  void Add(CitationCsvError error);
  const std::vector<CitationCsvError>& Listed() const { return listed_; }
  std::int64_t Count() const { return count_; }
  // The most problems listed.
  std::size_t Limit() const { return limit_; }
  // True the first time only: the hint about a wrong character set goes with the
  // first problem it explains, not with each of them.
  bool TakeCharsetHint() { return !std::exchange(charset_hint_given_, true); }
  // Adds the problems of a later part of the same CSV, read apart with its lines
  // counted from 1, after `lines_before` lines: as if they had been added here, the
  // hint about the character set included.
  void AddLater(CitationCsvErrors later, std::int64_t lines_before);

 private:
  std::size_t limit_;
  std::vector<CitationCsvError> listed_;
  std::int64_t count_ = 0;
  bool charset_hint_given_ = false;
};

// The hint for a header that holds semicolons: the file is separated by semicolons,
// as spreadsheets of some countries save it, not by commas. Empty for another header.
std::string SeparatorHint(const CsvRow& header);

// Which field of the record each column of a CSV fills, read from its header row.
class CitationCsvLayout {
 public:
  // Reads the header row. Every column must name a field, and no field may be
  // named twice; each problem is added to `errors`. False when there was one.
  bool ReadHeader(const CsvRow& header, CitationCsvErrors& errors);

  // After a header that was read well: a note for each citation column it lacks
  // ("no column AmountReceived: amounts are 0"), in record order.
  std::vector<std::string> MissingColumnNotes() const;

  // Fills `record` from a row below the header. Each problem is added to `errors`:
  // a malformed row as one problem, else one for every field that does not fit.
  // False when there was one; `record` is then unspecified.
  bool ReadRow(const CsvRow& row, CitationRecord& record, CitationCsvErrors& errors) const;

 private:
  // For each column of the CSV, the record field it fills.
  std::vector<std::size_t> field_of_column_;
  // After a header read well, the field of each column itself.
  std::vector<CitationField> column_fields_;
  // Every field's column, in record order, as the export writes them.
  bool in_record_order_ = false;
  std::array<bool, kCitationColumnCount> present_{};
};

}  // namespace velmarik
