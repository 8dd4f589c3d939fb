/*
 * Writes CSV fields and reads CSV rows, either through a 64 KiB buffer filled from a source or
 * from input given whole. ReadRow first tries ReadRowInBuffer, which hands out views and moves the
 * reading position only when it succeeds. If the row runs past the buffer, ReadMore shifts and
 * refills it for one more try. What still fails goes, from the same first byte, to ReadRowByByte,
 * which copies the fields and names the fault. Both paths update position_, line_ and
 * at_row_start_, so they must count lines alike.
 */
#include "db/csv_format.hpp"

#include <algorithm>
#include <cstring>

#include "db/csv_run.hpp"

namespace velmarik {

namespace {

bool NeedsQuotes(std::string_view field) {
  for (char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

}  // namespace

// A field without special bytes is copied as it is; otherwise 5"x becomes "5""x", six bytes for
// three.
char* WriteCsvField(char* out, std::string_view field) {
  if (!NeedsQuotes(field)) return std::copy(field.begin(), field.end(), out);
  *out++ = '"';
  for (char c : field) {
    if (c == '"') *out++ = '"';
    *out++ = c;
  }
  *out++ = '"';
  return out;
}

void AppendCsvField(std::string& row, std::string_view field) {
  const std::size_t start = row.size();
  // Grown to the worst case so that WriteCsvField needs no bounds checks, then cut to what was
  // used: a,b takes 5 of its 8 bytes.
  row.resize(start + MostCsvFieldBytes(field.size()));
  char* end = WriteCsvField(row.data() + start, field);
  row.resize(static_cast<std::size_t>(end - row.data()));
}

namespace {

// The source of a reader given all of its input at once.
class NoMoreBytes : public CsvSource {
 public:
  std::size_t Read(char*, std::size_t) override { return 0; }
};
// Gives source_ something to refer to in a reader of whole input; as source_ended_ is set there
// from the start, its Read is not called.
NoMoreBytes no_more_bytes;

}  // namespace

CsvReader::CsvReader(CsvSource& source, CsvStart start)
    : source_(source), storage_(std::make_unique_for_overwrite<char[]>(kCsvReadBytes)), buffer_(storage_.get()),
      scratch_(std::make_unique_for_overwrite<char[]>(kCsvReadBytes)), started_(start == CsvStart::AtRow) {}

// storage_ stays null here, so source_ended_ must start true to keep Fill and ReadMore from
// reading into it. The scratch can be as small as the input, because undoubling quotes never
// lengthens text.
CsvReader::CsvReader(std::string_view input, CsvStart start)
    : source_(no_more_bytes), buffer_(input.data()),
      scratch_(std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(input.size(), 1))), size_(input.size()),
      source_ended_(true), started_(start == CsvStart::AtRow) {}

// Overwrites the buffer from its front, so it may be called only when every byte in it has been
// taken.
bool CsvReader::Fill() {
  if (source_ended_) return false;
  size_ = source_.Read(storage_.get(), kCsvReadBytes);
  position_ = 0;
  if (size_ == 0) source_ended_ = true;
  return size_ > 0;
}

bool CsvReader::ReadMore() {
  const std::size_t unread = size_ - position_;
  if (source_ended_ || unread == kCsvReadBytes) return false;
  // The old and new places can overlap, hence memmove. Views made by the failed try no longer
  // hold, which is why the row is read again from its first byte.
  std::memmove(storage_.get(), buffer_ + position_, unread);
  position_ = 0;
  size_ = unread;
  const std::size_t got = source_.Read(storage_.get() + size_, kCsvReadBytes - size_);
  // The result is still true: with source_ended_ now set, the retry takes the end of the buffer as
  // the end of the row, which completes a last row without a line end.
  if (got == 0) source_ended_ = true;
  size_ += got;
  return true;
}

int CsvReader::Peek() {
  if (position_ == size_ && !Fill()) return kEnd;
  // The cast keeps a byte of 0xFF at 255, apart from kEnd, which is -1.
  return static_cast<unsigned char>(buffer_[position_]);
}

int CsvReader::Get() {
  int c = Peek();
  if (c != kEnd) ++position_;
  return c;
}

void CsvReader::TakeLineEnd() {
  // Peek refills when needed, so a CR LF split between two reads still counts as one line.
  if (Get() == '\r' && Peek() == '\n') Get();
  ++line_;
  at_row_start_ = true;
}

// Quotes are not heeded: a line end inside a quoted field stops the skipping too.
void CsvReader::SkipLine() {
  while (true) {
    int c = Peek();
    if (c == kEnd) return;
    if (IsLineEnd(c)) {
      TakeLineEnd();
      return;
    }
    Get();
  }
}

void CsvReader::SkipByteOrderMark() {
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  // The start of the input, however few bytes each read gives.
  while (size_ < kMark.size() && !source_ended_) {
    std::size_t got = source_.Read(storage_.get() + size_, kCsvReadBytes - size_);
    if (got == 0) source_ended_ = true;
    size_ += got;
  }
  if (std::string_view(buffer_ + position_, size_ - position_).starts_with(kMark)) {
    position_ += kMark.size();
  }
}

bool CsvReader::ReadRow(CsvRow& row) {
  row.fields.clear();
  row.field_lines.clear();
  row.fault = CsvFault::None;
  if (!started_) {
    started_ = true;
    SkipByteOrderMark();
  }
  while (IsLineEnd(Peek())) TakeLineEnd();
  if (Peek() == kEnd) return false;
  row.line = line_;
  at_row_start_ = false;
  InBuffer read = ReadRowInBuffer(row);
  // One refill only: a source that gives few bytes at a time may leave the row incomplete again,
  // and ReadRowByByte then finishes it, filling as it goes.
  if (read == InBuffer::NeedsMore && ReadMore()) read = ReadRowInBuffer(row);
  if (read != InBuffer::Read) {
    ReadRowByByte(row);
    // The views are taken once the row is complete, because owned_fields_ can move its strings as
    // it grows.
    row.fields.assign(owned_fields_.begin(), owned_fields_.end());
  }
  return true;
}

CsvReader::InBuffer CsvReader::ReadRowInBuffer(CsvRow& row) {
  const char* const start = buffer_;
  const char* const end = start + size_;
  const char* next = start + position_;
  std::int64_t line = line_;
  char* const scratch = scratch_.get();
  std::size_t scratch_used = 0;
  // Where the buffer ends, the row may go on in bytes not read yet.
  const InBuffer at_end = source_ended_ ? InBuffer::Other : InBuffer::NeedsMore;
  UnquotedRunEnds run_ends(next, end);
  // The fields go to the reader's own arrays first, and to the row at once.
  std::string_view* const fields = field_views_.data();
  std::int64_t* const lines = field_view_lines_.data();
  std::size_t count = 0;
  while (true) {
    // Reached when another field begins after the 256th, so a row of exactly 256 passes.
    if (count == kCsvMostFields) return InBuffer::Other;
    lines[count] = line;
    if (next != end && *next == '"') {
      const char* const open = next + 1;
      // The closing quote: the first quote not followed by another.
      const char* piece = open;
      const char* close = nullptr;
      // Earlier fields of the row keep their text in the scratch, so this one starts behind them.
      const std::size_t unescaped = scratch_used;
      bool doubled = false;
      while (close == nullptr) {
        const auto* quote = static_cast<const char*>(std::memchr(piece, '"', static_cast<std::size_t>(end - piece)));
        if (quote == nullptr) return at_end;  // an unclosed quote is a fault
        // The next byte decides whether this quote closes the field or is the first of a pair.
        if (quote + 1 == end && !source_ended_) return InBuffer::NeedsMore;
        if (quote + 1 != end && quote[1] == '"') {
          // A doubled quote: the text so far and one quote go to the scratch.
          std::memcpy(scratch + scratch_used, piece, static_cast<std::size_t>(quote + 1 - piece));
          scratch_used += static_cast<std::size_t>(quote + 1 - piece);
          // Steps over both quotes. For "a""b" this pass has copied a and one quote, and the copy
          // after the loop adds b, giving a"b.
          piece = quote + 2;
          doubled = true;
        } else {
          close = quote;
        }
      }
      std::string_view field(open, static_cast<std::size_t>(close - open));
      if (doubled) {
        std::memcpy(scratch + scratch_used, piece, static_cast<std::size_t>(close - piece));
        scratch_used += static_cast<std::size_t>(close - piece);
        field = std::string_view(scratch + unescaped, scratch_used - unescaped);
      }
      // Measured after undoubling, as the byte reader does, so both paths put the bound at the
      // same place.
      if (field.size() > kCsvMostFieldBytes) return InBuffer::Other;
      // The line ends inside the quotes: LF, and CR not followed by LF (the closing
      // quote follows the last byte).
      for (const char* c = open; c != close; ++c) {
        if (*c == '\n' || (*c == '\r' && c[1] != '\n')) ++line;
      }
      fields[count++] = field;
      next = close + 1;
      if (next == end) {
        if (!source_ended_) return InBuffer::NeedsMore;
        break;
      }
      if (*next == kCsvSeparator) {
        ++next;
        continue;
      }
      if (!IsLineEnd(*next)) return InBuffer::Other;
      break;
    }
    // A field without quotes: the bytes up to the first comma, quote or line end.
    const char* const stop = run_ends.From(next);
    if (static_cast<std::size_t>(stop - next) > kCsvMostFieldBytes) return InBuffer::Other;
    fields[count++] = std::string_view(next, static_cast<std::size_t>(stop - next));
    next = stop;
    if (stop == end) {
      if (!source_ended_) return InBuffer::NeedsMore;
      break;
    }
    if (*stop == kCsvSeparator) {
      // Another field follows even at the end of the input: a row of a and a comma has two fields,
      // the second empty.
      ++next;
      continue;
    }
    if (*stop == '"') return InBuffer::Other;
    break;
  }
  // The row ends at a line end or at the end of the input.
  const bool line_ended = next != end;
  if (line_ended) {
    if (*next++ == '\r') {
      // Ending the row at this CR would leave an LF that follows to be counted as a line of its
      // own.
      if (next == end && !source_ended_) return InBuffer::NeedsMore;
      if (next != end && *next == '\n') ++next;
    }
    ++line;
  }
  row.fields.assign(fields, fields + count);
  row.field_lines.assign(lines, lines + count);
  at_row_start_ = line_ended;
  position_ = static_cast<std::size_t>(next - start);
  line_ = line;
  return InBuffer::Read;
}

void CsvReader::ReadRowByByte(CsvRow& row) {
  owned_fields_.clear();
  row.field_lines.clear();
  // Blames the field begun last, so one must have been added before this is called.
  auto fail = [&](CsvFault fault) {
    row.fault = fault;
    row.fault_field = owned_fields_.size() - 1;
    row.fault_line = line_;
  };
  // The first field that grew past its bound, whose rest is read but not kept.
  std::size_t long_field = 0;
  bool too_long = false;
  auto keep = [&](std::string& field, int c) {
    if (field.size() < kCsvMostFieldBytes) {
      field += static_cast<char>(c);
    } else if (!too_long) {
      too_long = true;
      long_field = owned_fields_.size() - 1;
    }
  };
  while (true) {
    if (owned_fields_.size() == kCsvMostFields) {
      // The field past the bound is named, though it is not kept.
      row.fault = CsvFault::TooManyFields;
      row.fault_field = kCsvMostFields;
      row.fault_line = line_;
      SkipLine();
      return;
    }
    owned_fields_.emplace_back();
    row.field_lines.push_back(line_);
    std::string& field = owned_fields_.back();
    if (Peek() == '"') {
      const std::int64_t opened = line_;
      Get();
      while (true) {
        int c = Get();
        if (c == kEnd) {
          fail(CsvFault::UnclosedQuote);
          // Replaces the line set by fail, since line_ has by now run on to the end of the input.
          row.fault_line = opened;
          return;
        }
        if (c == '"') {
          if (Peek() != '"') break;
          Get();
        } else if (c == '\n' || (c == '\r' && Peek() != '\n')) {
          // CR LF inside quotes counts once, at its LF.
          ++line_;
        }
        keep(field, c);
      }
      int next = Peek();
      if (next != kCsvSeparator && next != kEnd && !IsLineEnd(next)) {
        fail(CsvFault::TextAfterQuote);
        SkipLine();
        return;
      }
    } else {
      while (true) {
        if (position_ == size_ && !Fill()) break;
        // The bytes up to the next separator, quote or line end of the buffer are
        // taken at once.
        const char* const run = buffer_ + position_;
        const char* const stop = FindUnquotedRunEndByByte(run, buffer_ + size_);
        const auto length = static_cast<std::size_t>(stop - run);
        // With 4090 bytes kept and a run of 10, room is 6: six bytes are added, the other four are
        // dropped and the field is marked too long.
        const std::size_t room = field.size() < kCsvMostFieldBytes ? kCsvMostFieldBytes - field.size() : 0;
        field.append(run, std::min(length, room));
        if (length > room && !too_long) {
          too_long = true;
          long_field = owned_fields_.size() - 1;
        }
        position_ += length;
        // Here stop is the end of the buffer and not a byte to look at; the loop refills and the
        // same field goes on.
        if (position_ == size_) continue;
        if (*stop == '"') {
          fail(CsvFault::QuoteInsideField);
          SkipLine();
          return;
        }
        break;
      }
    }
    if (Peek() != kCsvSeparator) break;
    Get();
  }
  if (Peek() != kEnd) TakeLineEnd();
  // The other faults return earlier, so a long field is reported when nothing else is wrong with
  // the row. Its line is where the field begins, not where it passed the bound.
  if (too_long) {
    row.fault = CsvFault::FieldTooLong;
    row.fault_field = long_field;
    row.fault_line = row.field_lines[long_field];
  }
}

}  // namespace velmarik
