/*
 * Turns citation records into what a PostgreSQL server takes, and its answers back into records:
 * text parameters for a single insert, binary COPY data for many rows. Both directions walk
 * kCitationFields in order, as the SQL's column lists do, so values and columns match by position
 * alone. A COPY sent must run header, rows, trailer. Rows written begin with the record number,
 * while CopyRowReader expects rows of the fields alone.
 */
#include "db/server_rows.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "console/cp437.hpp"
#include "db/citation_fields.hpp"
#include "db/csv_number.hpp"
#include "db/csv_text.hpp"

namespace velmarik {

namespace {

// "PGCOPY\n\377\r\n\0", then no flags and no header extension.
constexpr char kCopySignature[] = "PGCOPY\n\377\r\n";
constexpr std::size_t kCopyHeaderSize = 11 + 4 + 4;
constexpr std::uint8_t kUnknownCode = '?';

void AppendBigEndian(std::string& out, std::uint64_t value, int bytes) {
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint64_t ReadBigEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  // Without the cast, a byte such as 0xFF could widen to a negative value and set every higher
  // bit.
  for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
  return value;
}

// The NaN that the CSV reads "NaN" as, whatever bits a NaN had.
float CanonicalSingle(float value) { return std::isnan(value) ? std::numeric_limits<float>::quiet_NaN() : value; }

}  // namespace

std::string ColumnText(std::string_view stored) {
  std::string text;
  AppendExchangeText(text, stored, FormulaGuard::None);
  return text;
}

void ReadColumnText(std::string_view text, char* field, std::size_t width) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size() && count < width) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::uint8_t code = kUnknownCode;
    std::size_t length = 1;
    if (lead >= 32 && lead < 127) {
      code = lead;
    } else if (lead >= 128) {
      length = Utf8SequenceLength(lead);
      std::optional<char32_t> character;
      if (length > 0 && i + length <= text.size()) character = DecodeUtf8(text.substr(i, length));
      if (!character) {
        // A broken or cut-off sequence costs one "?" for its lead byte, and reading resumes at the
        // next byte. With a length of 0, `i` would stand still and "?" would fill the rest of the
        // field.
        length = 1;
      } else if (*character == kNullSymbol) {
        code = 0;
      } else if (std::optional<std::uint8_t> found = UnicodeToCp437(*character)) {
        code = *found;
      }
    }
    field[count++] = static_cast<char>(code);
    i += length;
  }
  for (; count < width; ++count) field[count] = ' ';
}

float ReadColumnReal(std::string_view bytes) {
  if (bytes.size() != 4) return 0;
  return CanonicalSingle(std::bit_cast<float>(static_cast<std::uint32_t>(ReadBigEndian(bytes))));
}

ServerParameters RowParameters(const CitationRecord& record) {
  ServerParameters parameters;
  parameters.reserve(kCitationFields.size());
  for (const CitationField& field : kCitationFields) {
    std::string text;
    if (field.number) {
      AppendExchangeSingle(text, NumberOf(record, field).Get());
    } else {
      AppendExchangeText(text, std::string_view(FieldBytes(record, field), field.size), FormulaGuard::None);
    }
    parameters.push_back(std::move(text));
  }
  return parameters;
}

void AppendCopyHeader(std::string& out) {
  // The count of 11 takes in the literal's own terminating zero, the signature's last byte, which
  // an append without a count would drop.
  out.append(kCopySignature, 11);
  AppendBigEndian(out, 0, 4);
  AppendBigEndian(out, 0, 4);
}

void AppendCopyRow(std::string& out, std::int64_t record_number, const CitationRecord& record) {
  // Fifteen fields and the record number make 16, sent as 00 10; each value then follows its own
  // length in bytes.
  AppendBigEndian(out, kCitationFields.size() + 1, 2);
  AppendBigEndian(out, 8, 4);
  AppendBigEndian(out, static_cast<std::uint64_t>(record_number), 8);
  for (const CitationField& field : kCitationFields) {
    if (field.number) {
      AppendBigEndian(out, 4, 4);
      AppendBigEndian(out, std::bit_cast<std::uint32_t>(CanonicalSingle(NumberOf(record, field).Get())), 4);
    } else {
      std::string text = ColumnText(std::string_view(FieldBytes(record, field), field.size));
      // The length is that of the converted text, not field.size: trimmed blanks shorten it, and a
      // character outside ASCII takes two or three bytes.
      AppendBigEndian(out, text.size(), 4);
      out += text;
    }
  }
}

// Stands where a row has its field count: -1 in 16 bits, which CopyRowReader::Read refuses because
// it is not the number of fields.
void AppendCopyTrailer(std::string& out) { AppendBigEndian(out, 0xFFFF, 2); }

// After false, `record` may already hold some fields of the refused row, so it is to be used only
// after true.
bool CopyRowReader::Read(std::string_view message, CitationRecord& record) {
  if (!header_read_) {
    if (message.size() < kCopyHeaderSize || message.substr(0, 11) != std::string_view(kCopySignature, 11)) {
      return false;
    }
    const std::uint64_t extension = ReadBigEndian(message.substr(15, 4));
    if (message.size() < kCopyHeaderSize + extension) return false;
    message.remove_prefix(kCopyHeaderSize + extension);
    header_read_ = true;
  }
  if (message.size() < 2 || ReadBigEndian(message.substr(0, 2)) != kCitationFields.size()) return false;
  message.remove_prefix(2);
  for (const CitationField& field : kCitationFields) {
    if (message.size() < 4) return false;
    // A NULL is sent with length -1, read here as 4294967295; that exceeds what is left of the
    // message, so the row is refused.
    const std::uint64_t length = ReadBigEndian(message.substr(0, 4));
    message.remove_prefix(4);
    if (length > message.size()) return false;
    const std::string_view value = message.substr(0, length);
    message.remove_prefix(length);
    if (field.number) {
      NumberOf(record, field).Set(ReadColumnReal(value));
    } else {
      ReadColumnText(value, FieldBytes(record, field), field.size);
    }
  }
  return true;
}

}  // namespace velmarik
