// Comma-separated values as RFC 4180 writes them: fields separated by commas, rows
// ended by CR LF, and a field that holds a comma, a double quote, a CR or a LF
// written between double quotes with each of its quotes doubled. The reader takes
// the same form and is lenient only where other programs write otherwise: LF alone
// and CR alone end a row as CR LF does, and a UTF-8 byte order mark at the start is
// skipped.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velmarik {

inline constexpr char kCsvSeparator = ',';
inline constexpr std::string_view kCsvLineEnd = "\r\n";

// The most bytes of a field and the most fields of a row that the reader keeps, so
// that a hostile file cannot fill the memory; both are far beyond any citation.
inline constexpr std::size_t kCsvMostFieldBytes = 4096;
inline constexpr std::size_t kCsvMostFields = 256;

// Appends one field to a row being written, quoted when it must be. The caller
// writes the separators and the line end.
void AppendCsvField(std::string& row, std::string_view field);

// The most bytes a field of `size` bytes takes in a row: two quotes, and each of its
// bytes twice.
constexpr std::size_t MostCsvFieldBytes(std::size_t size) { return 2 + 2 * size; }

// Writes one field at `out`, which has room for MostCsvFieldBytes(field.size())
// bytes, quoted when it must be; returns the end.
char* WriteCsvField(char* out, std::string_view field);

// The bytes the reader asks its source for at a time, and holds.
inline constexpr std::size_t kCsvReadBytes = 64 * 1024;

// Where the bytes of a CSV come from.
class CsvSource {
 public:
  // Reads up to `size` bytes into `buffer`; 0 at the end of the input.
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;

 protected:
  ~CsvSource() = default;
};

// What makes a row malformed.
enum class CsvFault {
  None,
  QuoteInsideField,  // a double quote in a field that does not begin with one
  TextAfterQuote,    // something other than a comma or a line end after a closing quote
  UnclosedQuote,     // the input ends inside a quoted field
  FieldTooLong,      // a field of more than kCsvMostFieldBytes bytes
  TooManyFields,     // a row of more than kCsvMostFields fields
};

// One row as read. Its fields are views into the reader's own buffers: they stay
// valid until the reader reads the next row. Lines count from 1, a line end inside
// a quoted field included, so they are the line numbers a text editor shows.
struct CsvRow {
  std::vector<std::string_view> fields;
  std::vector<std::int64_t> field_lines;  // the line on which each field begins
  std::int64_t line = 0;                  // the line on which the row begins
  CsvFault fault = CsvFault::None;
  std::size_t fault_field = 0;  // the index of the field with the fault
  std::int64_t fault_line = 0;  // the line on which the fault was found
};

// Where a reader's first byte stands: at the start of the input, where a byte order
// mark may come, or at the start of a row further on (the first line then counts as
// 1 too, and the caller adds the lines before).
enum class CsvStart { AtInput, AtRow };

class CsvReader {
 public:
  explicit CsvReader(CsvSource& source, CsvStart start = CsvStart::AtInput);
  // A reader of the bytes of `input`, all of its input, which it reads in place:
  // they stay where they are while the reader is used.
  CsvReader(std::string_view input, CsvStart start);

  // Reads the next row into `row`; false at the end of the input. Empty lines are
  // skipped. A malformed row holds the fields read up to its fault and ends with
  // the line on which the fault stands, so that reading goes on at the next line;
  // an unclosed quote ends the input. A field that is too long is read to its end
  // and kept cut at its bound.
  bool ReadRow(CsvRow& row);

  // The line of the next byte to read.
  std::int64_t Line() const { return line_; }
  // Whether the reader stands at the start of a row: nothing read yet, or the last
  // row ended with its line end (not with the end of the input or inside quotes).
  bool AtRowStart() const { return at_row_start_; }
  // The bytes taken from the source and not read yet; valid until the next ReadRow.
  std::string_view Unread() const { return {buffer_ + position_, size_ - position_}; }

 private:
  // How reading a row inside the buffer went.
  enum class InBuffer {
    Read,       // the row is read
    NeedsMore,  // the row goes on past the bytes in the buffer
    Other,      // a malformed row or a field past its bound: ReadRowByByte reads it
  };
  // Reads the row at the reading position when the buffer holds all of it and it is
  // well formed, its fields as views into the buffer, or into `scratch_` for those
  // whose quotes were doubled. Takes nothing otherwise.
  InBuffer ReadRowInBuffer(CsvRow& row);
  // Moves the bytes not read yet to the front of the buffer and reads more behind
  // them; false when the buffer is full or the input has ended.
  bool ReadMore();
  // Reads any row one byte at a time, its fields into `owned_fields_`.
  void ReadRowByByte(CsvRow& row);

  static constexpr int kEnd = -1;
  int Peek();
  int Get();
  // Takes a line end (CR LF, LF or CR) that Peek shows.
  void TakeLineEnd();
  // Drops the rest of the line, line end included.
  void SkipLine();
  // Skips the UTF-8 byte order mark that some programs write at the start.
  void SkipByteOrderMark();
  bool Fill();

  CsvSource& source_;
  // The bytes read, not set before they are read: from the source into `storage_`,
  // or the input given whole.
  std::unique_ptr<char[]> storage_;
  const char* buffer_;
  // The quoted fields with doubled quotes of a row read in the buffer, each quote
  // once: never more bytes than the buffer, so that it never moves.
  std::unique_ptr<char[]> scratch_;
  std::vector<std::string> owned_fields_;
  // The fields of a row read in the buffer and their lines, until it is read whole.
  std::array<std::string_view, kCsvMostFields> field_views_;
  std::array<std::int64_t, kCsvMostFields> field_view_lines_;
  std::size_t position_ = 0;
  std::size_t size_ = 0;
  bool source_ended_ = false;
  std::int64_t line_ = 1;
  bool started_ = false;
  bool at_row_start_ = true;
};

}  // namespace velmarik
