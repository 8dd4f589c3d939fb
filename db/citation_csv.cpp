#include "db/citation_csv.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "console/one_line_text.hpp"
#include "db/citation_fields.hpp"
#include "db/csv_number.hpp"
#include "db/csv_text.hpp"
#include "db/misread_charset.hpp"

namespace velmarik {

namespace {

using FieldSpec = CitationField;
constexpr const auto& kFields = kCitationFields;
static_assert(kCitationFields.size() == kCitationColumnCount);

constexpr std::size_t kUnknownField = kCitationColumnCount;

// What the citations of an import hold in place of each field whose column the
// header lacks, in record order.
constexpr std::array<std::string_view, kCitationColumnCount> kMissingFields = {
    "plates are blank",      "plate states are blank", "plate years are blank",
    "vehicle makes are blank", "vehicle models are blank", "vehicle years are blank",
    "vehicle colours are blank", "last names are blank", "first names are blank",
    "addresses are blank",   "cities are blank",       "states are blank",
    "ZIP codes are blank",   "amounts are 0",          "citation numbers are 0",
};

// The most bytes of a row: every text quoted with each of its bytes twice, the
// longest numbers, the separators and the line end.
constexpr std::size_t MostRowBytes() {
  std::size_t most = kCitationColumnCount - 1 + kCsvLineEnd.size();
  for (const FieldSpec& field : kFields) {
    most += field.number ? kMostExchangeSingleBytes : MostCsvFieldBytes(MostExchangeTextBytes(field.size));
  }
  return most;
}
static_assert(MostRowBytes() <= kMostCitationRowBytes);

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
  return "\"" + ShownOnOneLine(text.substr(0, kMost)) + (text.size() > kMost ? "..." : "") + "\"";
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

// The text fields come first, the two numbers last.
constexpr std::size_t kTextFieldCount = kCitationColumnCount - 2;
constexpr std::size_t kTextBytes = offsetof(CitationRecord, AmountReceived);
static_assert(!kFields[kTextFieldCount - 1].number && kFields[kTextFieldCount].number &&
              kFields[kTextFieldCount + 1].number);

// Whether every text byte of the record is printable ASCII other than a comma and a
// quote, so that each text field is its stored bytes without the pad blanks. Bytes,
// not wider numbers, in blocks of 16 (the last one overlapping the one before it),
// so that the compiler tests a whole block at once: the most of each byte less 32
// (printable ASCII is 0-94 then) and of 255 for a comma or a quote.
constexpr std::size_t kPlainBlock = 16;
static_assert(kTextBytes >= kPlainBlock);

template <std::size_t... Block>
bool HoldsPlainText(const CitationRecord& record, std::index_sequence<Block...>) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  unsigned char most[kPlainBlock] = {};
  auto test = [&](const unsigned char* block) {
    for (std::size_t i = 0; i < kPlainBlock; ++i) {
      const unsigned char c = block[i];
      const auto above_blank = static_cast<unsigned char>(c - 32);
      const auto separator = static_cast<unsigned char>(-static_cast<int>((c == ',') | (c == '"')));
      most[i] = std::max(most[i], std::max(above_blank, separator));
    }
  };
  (test(bytes + std::min(Block * kPlainBlock, kTextBytes - kPlainBlock)), ...);
  // What each lane has over 94, looked at as two words.
  constexpr unsigned char kMostPlain = 126 - 32;
  unsigned char over[kPlainBlock];
  for (std::size_t i = 0; i < kPlainBlock; ++i) {
    over[i] = static_cast<unsigned char>(most[i] > kMostPlain ? most[i] - kMostPlain : 0);
  }
  std::uint64_t words[kPlainBlock / 8];
  std::memcpy(words, over, sizeof words);
  return (words[0] | words[1]) == 0;
}

bool HoldsPlainText(const CitationRecord& record) {
  return HoldsPlainText(record, std::make_index_sequence<(kTextBytes + kPlainBlock - 1) / kPlainBlock>());
}

// Whether a text that begins with each byte value gets the formula guard.
constexpr auto kGuardedFirstBytes = [] {
  std::array<unsigned char, 256> guarded{};
  for (int code = 0; code < 256; ++code) guarded[code] = NeedsFormulaGuard(static_cast<char>(code)) ? 1 : 0;
  return guarded;
}();

// Whether some text field of the record begins with a byte that gets the formula
// guard. A field of blanks begins with a blank, which needs none.
template <std::size_t... Index>
bool NeedsSomeFormulaGuard(const CitationRecord& record, std::index_sequence<Index...>) {
  // Or'ed, not ||, so that all are looked up without a branch.
  return (kGuardedFirstBytes[static_cast<unsigned char>(*FieldBytes(record, kFields[Index]))] | ...) != 0;
}

// The plain text fields read each field as whole words, a field shorter than a
// word with the bytes after it in the record, and may write past a field's end up
// to MostPrintableTextBytes.
constexpr bool ShortFieldsHaveAWordToRead() {
  for (std::size_t index = 0; index < kTextFieldCount; ++index) {
    if (kFields[index].offset + std::max<std::size_t>(kFields[index].size, 8) > kRecordSize) return false;
  }
  return true;
}
static_assert(ShortFieldsHaveAWordToRead());

constexpr std::size_t MostPlainRowBytes() {
  std::size_t most = kCitationColumnCount - 1 + kCsvLineEnd.size() + 2 * kMostExchangeSingleBytes;
  for (std::size_t index = 0; index < kTextFieldCount; ++index) most += MostPrintableTextBytes(kFields[index].size);
  return most;
}
static_assert(MostPlainRowBytes() <= kMostCitationRowBytes);

// The text fields of a record that HoldsPlainText, each followed by its separator;
// with FormulaGuard::None for a record that needs no guard.
template <FormulaGuard guard, std::size_t... Index>
char* WritePlainTextFields(char* out, const CitationRecord& record, std::index_sequence<Index...>) {
  ((out = WritePrintableExchangeText<kFields[Index].size, guard>(out, FieldBytes(record, kFields[Index])),
    *out++ = kCsvSeparator),
   ...);
  return out;
}

// Whether a byte stands for itself in the text of a field that needs no quotes:
// printable ASCII other than a comma and a quote.
constexpr auto kPlainBytes = [] {
  std::array<unsigned char, 256> plain{};
  for (int code = 32; code < 127; ++code) plain[code] = code != ',' && code != '"' ? 1 : 0;
  return plain;
}();

// The widest text field.
constexpr std::size_t kWidestText = [] {
  std::size_t widest = 0;
  for (const FieldSpec& field : kFields) {
    if (!field.number && field.size > widest) widest = field.size;
  }
  return widest;
}();

// The text of a stored field that holds some byte that is not plain (kPlainBytes):
// through the table of its characters, and in quotes when it holds a comma or a
// quote (the exchanged text holds them only where the stored bytes do, as every
// other byte becomes a character of its own).
char* WriteOddTextField(char* out, std::string_view stored) {
  if (!HoldsCommaOrQuote(stored)) return WriteExchangeText(out, stored);
  char text[MostExchangeTextBytes(kWidestText)];
  const char* end = WriteExchangeText(text, stored);
  return WriteCsvField(out, std::string_view(text, static_cast<std::size_t>(end - text)));
}

// The text of a stored field of N bytes as the row holds it: a field of plain bytes
// whole (WritePrintableExchangeText), any other one as WriteOddTextField writes it.
template <std::size_t N>
inline char* WriteTextField(char* out, const char* stored) {
  unsigned char plain = 1;
  for (std::size_t i = 0; i < N; ++i) plain &= kPlainBytes[static_cast<unsigned char>(stored[i])];
  if (plain != 0) return WritePrintableExchangeText<N>(out, stored);
  return WriteOddTextField(out, std::string_view(stored, N));
}

// The text fields of any record, each followed by its separator.
template <std::size_t... Index>
char* WriteTextFields(char* out, const CitationRecord& record, std::index_sequence<Index...>) {
  ((out = WriteTextField<kFields[Index].size>(out, FieldBytes(record, kFields[Index])), *out++ = kCsvSeparator),
   ...);
  return out;
}

// The two numbers after the text fields, and the line end. A number text holds no
// character that needs quotes.
char* WriteNumbersAndLineEnd(char* out, const CitationRecord& record) {
  out = WriteExchangeSingle(out, record.AmountReceived.Get());
  *out++ = kCsvSeparator;
  out = WriteExchangeSingle(out, record.CitationNumber.Get());
  return std::copy(kCsvLineEnd.begin(), kCsvLineEnd.end(), out);
}

// A text that is printable ASCII, fits the field of N bytes at `field` and needs no
// look for a formula guard: its bytes go straight there, and the blanks there pad
// it, as ReadExchangeText would. False for any other text.
template <std::size_t N>
bool CopyPlainText(std::string_view text, char* field) {
  return text.size() <= N && (text.empty() || text[0] != kFormulaGuard) && CopyPrintableAsciiText(text, field);
}

// ReadExchangeSingle of the usual numbers; false for any other text.
bool ReadShortNumber(std::string_view text, StoredSingle& number) {
  float value = 0;
  if (!ReadShortWholeNumber(text, value) && !ReadShortDecimal(text, value)) return false;
  number.Set(value);
  return true;
}

// A row in record order, as the export writes it, whose texts CopyPlainText takes
// and whose numbers ReadShortNumber reads, read into a blank record with each
// field's place and width known to the compiler. False, with the record
// unspecified, for any other row.
template <std::size_t... Index>
bool ReadPlainRowInRecordOrder(const std::string_view* texts, CitationRecord& record, std::index_sequence<Index...>) {
  char* const bytes = reinterpret_cast<char*>(&record);
  return (CopyPlainText<kFields[Index].size>(texts[Index], bytes + kFields[Index].offset) && ...) &&
         ReadShortNumber(texts[kTextFieldCount], record.AmountReceived) &&
         ReadShortNumber(texts[kTextFieldCount + 1], record.CitationNumber);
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

char* WriteCitationRow(char* out, const CitationRecord& record) {
  if (!HoldsPlainText(record)) return WriteCitationRowByField(out, record);
  constexpr auto kTextFields = std::make_index_sequence<kTextFieldCount>();
  out = NeedsSomeFormulaGuard(record, kTextFields) ? WritePlainTextFields<FormulaGuard::Added>(out, record, kTextFields)
                                                   : WritePlainTextFields<FormulaGuard::None>(out, record, kTextFields);
  return WriteNumbersAndLineEnd(out, record);
}

char* WriteCitationRowByField(char* out, const CitationRecord& record) {
  out = WriteTextFields(out, record, std::make_index_sequence<kTextFieldCount>());
  return WriteNumbersAndLineEnd(out, record);
}

void AppendCitationRow(std::string& out, const CitationRecord& record) {
  const std::size_t start = out.size();
  out.resize(start + kMostCitationRowBytes);
  char* end = WriteCitationRow(out.data() + start, record);
  out.resize(static_cast<std::size_t>(end - out.data()));
}

void CitationCsvErrors::Add(CitationCsvError error) {
  ++count_;
  if (listed_.size() < limit_) listed_.push_back(std::move(error));
}

void CitationCsvErrors::AddLater(CitationCsvErrors later, std::int64_t lines_before) {
  const bool hint_given = charset_hint_given_;
  for (CitationCsvError& error : later.listed_) {
    error.line += lines_before;
    // Only the first problem that the hint explains carries it.
    if (error.charset_hint && hint_given) {
      error.problem.resize(error.problem.size() - kCharsetHint.size());
      error.charset_hint = false;
    }
    if (listed_.size() < limit_) listed_.push_back(std::move(error));
  }
  count_ += later.count_;
  charset_hint_given_ = charset_hint_given_ || later.charset_hint_given_;
}

bool CitationCsvLayout::ReadHeader(const CsvRow& header, CitationCsvErrors& errors) {
  field_of_column_.clear();
  column_fields_.clear();
  in_record_order_ = false;
  present_.fill(false);
  if (header.fault != CsvFault::None) {
    errors.Add({header.fault_line, FieldPlace(header.fault_field), FaultProblem(header.fault)});
    return false;
  }
  bool good = true;
  for (std::size_t column = 0; column < header.fields.size(); ++column) {
    const std::string_view name = header.fields[column];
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
    if (field != kUnknownField) column_fields_.push_back(kFields[field]);
  }
  in_record_order_ = good && field_of_column_.size() == kFields.size();
  for (std::size_t column = 0; in_record_order_ && column < field_of_column_.size(); ++column) {
    in_record_order_ = field_of_column_[column] == column;
  }
  return good;
}

std::string SeparatorHint(const CsvRow& header) {
  for (const std::string_view name : header.fields) {
    if (name.find(';') != std::string::npos) {
      return "the header holds semicolons: the file is separated by semicolons, not commas "
             "(save it from the spreadsheet as CSV with commas)";
    }
  }
  return {};
}

std::vector<std::string> CitationCsvLayout::MissingColumnNotes() const {
  std::vector<std::string> notes;
  for (std::size_t field = 0; field < kFields.size(); ++field) {
    if (!present_[field]) {
      notes.push_back("no column " + std::string(kFields[field].name) + ": " + std::string(kMissingFields[field]));
    }
  }
  return notes;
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

  // Most rows: every column of the export in its order, of plain texts and short numbers.
  std::memset(&record, ' ', sizeof record);
  if (in_record_order_ &&
      ReadPlainRowInRecordOrder(row.fields.data(), record, std::make_index_sequence<kTextFieldCount>())) {
    return true;
  }
  // The fields no column names: blank text, numbers 0.
  std::memset(&record, ' ', sizeof record);
  record.AmountReceived.Set(0);
  record.CitationNumber.Set(0);
  bool good = true;
  for (std::size_t column = 0; column < columns; ++column) {
    const FieldSpec& field = column_fields_[column];
    const std::string_view text = row.fields[column];
    if (field.number) {
      const NumberReading reading = ReadExchangeSingle(text);
      if (reading.fault == NumberFault::None) {
        NumberOf(record, field).Set(reading.value);
        continue;
      }
      errors.Add({row.field_lines[column], place(column), NumberProblem(reading.fault, text)});
    } else {
      // Most texts are printable ASCII that fits without a formula guard: their
      // bytes are the field's, and the blanks above pad it, as ReadExchangeText
      // would.
      if (text.size() <= field.size && (text.empty() || text[0] != kFormulaGuard) &&
          CopyPrintableAsciiText(text, FieldBytes(record, field))) {
        continue;
      }
      const TextReading reading = ReadExchangeText(text, FieldBytes(record, field), field.size);
      if (reading.fault == TextFault::None) continue;
      std::string problem = TextProblem(reading, field);
      const bool hint = reading.fault == TextFault::NotInCodePage && LooksReadAsSingleByteCharset(text) &&
                        errors.TakeCharsetHint();
      if (hint) problem += kCharsetHint;
      errors.Add({row.field_lines[column], place(column), std::move(problem), hint});
    }
    good = false;
  }
  return good;
}

}  // namespace velmarik
