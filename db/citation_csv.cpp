#include "db/citation_csv.hpp"

#include <cstdio>
#include <cstring>

#include "db/csv_number.hpp"
#include "db/csv_text.hpp"
#include "db/misread_charset.hpp"

namespace velmarik {

namespace {

// One field of the record: its column name, where it lies and what it holds.
struct FieldSpec {
  std::string_view name;
  std::size_t offset;
  std::size_t size;
  bool number;
};

#define VELMARIK_TEXT(field) \
  FieldSpec { #field, offsetof(CitationRecord, field), sizeof(CitationRecord::field), false }
#define VELMARIK_NUMBER(field) \
  FieldSpec { #field, offsetof(CitationRecord, field), sizeof(CitationRecord::field), true }

constexpr std::array<FieldSpec, kCitationColumnCount> kFields = {
    VELMARIK_TEXT(LIC),       VELMARIK_TEXT(LIS),      VELMARIK_TEXT(LIY),
    VELMARIK_TEXT(VMA),       VELMARIK_TEXT(VMO),      VELMARIK_TEXT(VYR),
    VELMARIK_TEXT(VCO),       VELMARIK_TEXT(LastName), VELMARIK_TEXT(FirstName),
    VELMARIK_TEXT(Address),   VELMARIK_TEXT(City),     VELMARIK_TEXT(State),
    VELMARIK_TEXT(ZIP),       VELMARIK_NUMBER(AmountReceived),
    VELMARIK_NUMBER(CitationNumber),
};

#undef VELMARIK_TEXT
#undef VELMARIK_NUMBER

// The table covers the whole record, field after field.
constexpr bool CoversRecord() {
  std::size_t next = 0;
  for (const FieldSpec& field : kFields) {
    if (field.offset != next) return false;
    next += field.size;
  }
  return next == kRecordSize;
}
static_assert(CoversRecord());

constexpr std::size_t kUnknownField = kCitationColumnCount;

char* FieldBytes(CitationRecord& record, const FieldSpec& field) {
  return reinterpret_cast<char*>(&record) + field.offset;
}
const char* FieldBytes(const CitationRecord& record, const FieldSpec& field) {
  return reinterpret_cast<const char*>(&record) + field.offset;
}

StoredSingle& NumberOf(CitationRecord& record, const FieldSpec& field) {
  return *reinterpret_cast<StoredSingle*>(FieldBytes(record, field));
}
const StoredSingle& NumberOf(const CitationRecord& record, const FieldSpec& field) {
  return *reinterpret_cast<const StoredSingle*>(FieldBytes(record, field));
}

bool HoldsCommaOrQuote(std::string_view bytes) {
  for (char c : bytes) {
    if (c == ',' || c == '"') return true;
  }
  return false;
}

std::size_t FieldNamed(std::string_view name) {
  for (std::size_t field = 0; field < kFields.size(); ++field) {
    if (kFields[field].name == name) return field;
  }
  return kUnknownField;
}

// A text from the file as it stands in a message: quoted, cut after 40 bytes, with
// control characters as "?" so that it cannot send escape sequences.
std::string Shown(std::string_view text) {
  constexpr std::size_t kMost = 40;
  std::string shown = "\"";
  for (std::size_t i = 0; i < text.size() && i < kMost; ++i) {
    auto code = static_cast<unsigned char>(text[i]);
    shown += (code < 32 || code == 127) ? '?' : text[i];
  }
  if (text.size() > kMost) shown += "...";
  return shown + "\"";
}

std::string CodePoint(char32_t character) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(character));
  return text;
}

std::string FieldPlace(std::size_t index) { return "field " + std::to_string(index + 1); }

std::string FaultProblem(CsvFault fault) {
  switch (fault) {
    case CsvFault::QuoteInsideField:
      return "a double quote inside a field that does not begin with one (a quoted field "
             "writes its quotes twice)";
    case CsvFault::TextAfterQuote:
      return "text after the closing quote of a field";
    case CsvFault::UnclosedQuote:
      return "the quote that opens the field is never closed";
    case CsvFault::FieldTooLong:
      return "a field of more than " + std::to_string(kCsvMostFieldBytes) + " bytes";
    case CsvFault::TooManyFields:
      return "more than " + std::to_string(kCsvMostFields) + " fields in a row";
    case CsvFault::None:
      break;
  }
  return {};
}

// After the first character that a spreadsheet's wrong character set made of an
// accented letter.
constexpr std::string_view kCharsetHint =
    "; the accents look garbled by a wrong character set: open the CSV as UTF-8 "
    "(in LibreOffice, Character set \"Unicode (UTF-8)\"; see the README)";

std::string TextProblem(const TextReading& reading, const FieldSpec& field) {
  switch (reading.fault) {
    case TextFault::NotUtf8:
      return "the text is not UTF-8";
    case TextFault::NotInCodePage:
      return "character " + CodePoint(reading.character) + " is not in code page 437";
    case TextFault::TooLong:
      return "text of " + std::to_string(reading.length) + " characters does not fit the field's " +
             std::to_string(field.size);
    case TextFault::None:
      break;
  }
  return {};
}

std::string NumberProblem(NumberFault fault, std::string_view text) {
  if (fault == NumberFault::OutOfRange) {
    return Shown(text) + " is out of the range of a single-precision number";
  }
  return Shown(text) + " is not a number";
}

}  // namespace

std::string_view CitationColumnName(std::size_t field) { return kFields[field].name; }

void AppendCitationHeader(std::string& out) {
  for (std::size_t field = 0; field < kFields.size(); ++field) {
    if (field > 0) out += kCsvSeparator;
    out += kFields[field].name;
  }
  out += kCsvLineEnd;
}

void AppendCitationRow(std::string& out, const CitationRecord& record) {
  // The exchanged text of one field, reused so that a row allocates nothing once warm.
  thread_local std::string text;
  for (std::size_t index = 0; index < kFields.size(); ++index) {
    const FieldSpec& field = kFields[index];
    if (index > 0) out += kCsvSeparator;
    if (field.number) {
      // A number text holds no character that needs quotes.
      AppendExchangeSingle(out, NumberOf(record, field).Get());
    } else {
      const std::string_view stored(FieldBytes(record, field), field.size);
      // The exchanged text holds a comma or a quote only where the stored bytes do
      // (every other byte becomes a character of its own), so most fields go
      // straight to the row without a look for quotes.
      if (!HoldsCommaOrQuote(stored)) {
        AppendExchangeText(out, stored);
      } else {
        text.clear();
        AppendExchangeText(text, stored);
        AppendCsvField(out, text);
      }
    }
  }
  out += kCsvLineEnd;
}

void CitationCsvErrors::Add(CitationCsvError error) {
  ++count_;
  if (listed_.size() < limit_) listed_.push_back(std::move(error));
}

bool CitationCsvLayout::ReadHeader(const CsvRow& header, CitationCsvErrors& errors) {
  field_of_column_.clear();
  present_.fill(false);
  if (header.fault != CsvFault::None) {
    errors.Add({header.fault_line, FieldPlace(header.fault_field), FaultProblem(header.fault)});
    return false;
  }
  bool good = true;
  for (std::size_t column = 0; column < header.fields.size(); ++column) {
    const std::string& name = header.fields[column];
    std::size_t field = FieldNamed(name);
    if (field == kUnknownField) {
      errors.Add({header.field_lines[column], FieldPlace(column),
                  "no field of a citation is named " + Shown(name)});
      good = false;
    } else if (present_[field]) {
      errors.Add({header.field_lines[column], FieldPlace(column),
                  "column " + std::string(name) + " is named twice"});
      good = false;
    }
    if (field != kUnknownField) present_[field] = true;
    field_of_column_.push_back(field);
  }
  return good;
}

bool CitationCsvLayout::ReadRow(const CsvRow& row, CitationRecord& record,
                                CitationCsvErrors& errors) const {
  auto place = [&](std::size_t column) {
    if (column >= field_of_column_.size() || field_of_column_[column] == kUnknownField) {
      return FieldPlace(column);
    }
    return "column " + std::string(kFields[field_of_column_[column]].name);
  };
  if (row.fault != CsvFault::None) {
    errors.Add({row.fault_line, place(row.fault_field), FaultProblem(row.fault)});
    return false;
  }
  const std::size_t columns = field_of_column_.size();
  if (row.fields.size() != columns) {
    std::string counts = "the row has " + std::to_string(row.fields.size()) + " fields, the header " +
                         std::to_string(columns);
    if (row.fields.size() < columns) {
      errors.Add({row.line, place(row.fields.size()), "missing: " + counts});
    } else {
      errors.Add({row.field_lines[columns], FieldPlace(columns), "one field too many: " + counts});
    }
    return false;
  }

  // The fields no column names: blank text, numbers 0.
  std::memset(&record, ' ', sizeof record);
  record.AmountReceived.Set(0);
  record.CitationNumber.Set(0);
  bool good = true;
  for (std::size_t column = 0; column < columns; ++column) {
    const FieldSpec& field = kFields[field_of_column_[column]];
    const std::string& text = row.fields[column];
    std::string problem;
    if (field.number) {
      NumberReading reading = ReadExchangeSingle(text);
      if (reading.fault == NumberFault::None) {
        NumberOf(record, field).Set(reading.value);
      } else {
        problem = NumberProblem(reading.fault, text);
      }
    } else {
      TextReading reading = ReadExchangeText(text, FieldBytes(record, field), field.size);
      if (reading.fault != TextFault::None) problem = TextProblem(reading, field);
      if (reading.fault == TextFault::NotInCodePage && LooksReadAsSingleByteCharset(text) &&
          errors.TakeCharsetHint()) {
        problem += kCharsetHint;
      }
    }
    if (!problem.empty()) {
      errors.Add({row.field_lines[column], place(column), std::move(problem)});
      good = false;
    }
  }
  return good;
}

}  // namespace velmarik
