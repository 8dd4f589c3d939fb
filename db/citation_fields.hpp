// The fields of a citation record in record order, each with its name (the CSV
// column's, and in snake case a server table's column), where it lies in the record
// and whether it is a number (a single) or a text, for the forms of a citation that
// go field by field: the CSV row and the server's table row.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "db/citation_record.hpp"

namespace velmarik {

struct CitationField {
  std::string_view name;  // LIC, ..., LastName, ..., CitationNumber
  std::string_view column;  // lic, ..., last_name, ..., citation_number
  std::size_t offset;
  std::size_t size;
  bool number;
};

#define VELMARIK_TEXT(field, column) \
  CitationField { #field, column, offsetof(CitationRecord, field), sizeof(CitationRecord::field), false }
#define VELMARIK_NUMBER(field, column) \
  CitationField { #field, column, offsetof(CitationRecord, field), sizeof(CitationRecord::field), true }

inline constexpr std::array<CitationField, 15> kCitationFields = {
    VELMARIK_TEXT(LIC, "lic"),
    VELMARIK_TEXT(LIS, "lis"),
    VELMARIK_TEXT(LIY, "liy"),
    VELMARIK_TEXT(VMA, "vma"),
    VELMARIK_TEXT(VMO, "vmo"),
    VELMARIK_TEXT(VYR, "vyr"),
    VELMARIK_TEXT(VCO, "vco"),
    VELMARIK_TEXT(LastName, "last_name"),
    VELMARIK_TEXT(FirstName, "first_name"),
    VELMARIK_TEXT(Address, "address"),
    VELMARIK_TEXT(City, "city"),
    VELMARIK_TEXT(State, "state"),
    VELMARIK_TEXT(ZIP, "zip"),
    VELMARIK_NUMBER(AmountReceived, "amount_received"),
    VELMARIK_NUMBER(CitationNumber, "citation_number"),
};

#undef VELMARIK_TEXT
#undef VELMARIK_NUMBER

// The table covers the whole record, field after field.
constexpr bool CoversRecord() {
  std::size_t next = 0;
  for (const CitationField& field : kCitationFields) {
    if (field.offset != next) return false;
    next += field.size;
  }
  return next == kRecordSize;
}
static_assert(CoversRecord());

// The bytes of a field in a record.
inline char* FieldBytes(CitationRecord& record, const CitationField& field) {
  return reinterpret_cast<char*>(&record) + field.offset;
}
inline const char* FieldBytes(const CitationRecord& record, const CitationField& field) {
  return reinterpret_cast<const char*>(&record) + field.offset;
}
inline StoredSingle& NumberOf(CitationRecord& record, const CitationField& field) {
  return *reinterpret_cast<StoredSingle*>(FieldBytes(record, field));
}
inline const StoredSingle& NumberOf(const CitationRecord& record, const CitationField& field) {
  return *reinterpret_cast<const StoredSingle*>(FieldBytes(record, field));
}

}  // namespace velmarik
