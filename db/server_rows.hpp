// A citation as a row of a server's table: each text as the CSV writes it (pad
// blanks trimmed, code page 437 as UTF-8, byte 0 as U+2400) but without the formula
// guard, each amount as a real; and the rows of a binary COPY.
//
// Reading is lenient where another program wrote the row: a character code page 437
// lacks reads as "?", a text longer than its field is cut, and any NaN is the one
// NaN the CSV writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/citation_record.hpp"
#include "db/server_connection.hpp"

namespace velmarik {

// The fifteen fields as statement parameters: the texts, then the amounts as the
// shortest decimals that read back as the same singles.
ServerParameters RowParameters(const CitationRecord& record);

// The text of a stored field for its column.
std::string ColumnText(std::string_view stored);
// Fills the `width` bytes of `field` from a column's UTF-8 text, padded with blanks.
void ReadColumnText(std::string_view text, char* field, std::size_t width);
// A real's four bytes as the server sends them (most significant first).
float ReadColumnReal(std::string_view bytes);

// Binary COPY: the signature and header before the first row, one row of the
// record number and the fifteen fields, and the end after the last.
void AppendCopyHeader(std::string& out);
void AppendCopyRow(std::string& out, std::int64_t record_number, const CitationRecord& record);
void AppendCopyTrailer(std::string& out);

// Reads the rows of a binary COPY of the fifteen fields, message by message.
class CopyRowReader {
 public:
  // Reads the record of one COPY message (the first one begins with the header);
  // false for the end mark, or for a message that is no row of the fields.
  bool Read(std::string_view message, CitationRecord& record);

 private:
  bool header_read_ = false;
};

}  // namespace velmarik
