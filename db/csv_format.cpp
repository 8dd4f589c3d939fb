#include "db/csv_format.hpp"

#include <algorithm>

namespace velmarik {

namespace {

constexpr std::size_t kReadSize = 64 * 1024;

bool NeedsQuotes(std::string_view field) {
  for (char c : field) {
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }

// What ends a run of bytes in a field without quotes: a separator, a line end, or a
// quote, which such a field may not hold.
bool EndsUnquotedRun(char c) { return c == kCsvSeparator || c == '"' || c == '\r' || c == '\n'; }

}  // namespace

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
  row.resize(start + MostCsvFieldBytes(field.size()));
  char* end = WriteCsvField(row.data() + start, field);
  row.resize(static_cast<std::size_t>(end - row.data()));
}

CsvReader::CsvReader(CsvSource& source) : source_(source), buffer_(kReadSize) {}

bool CsvReader::Fill() {
  if (source_ended_) return false;
  size_ = source_.Read(buffer_.data(), buffer_.size());
  position_ = 0;
  if (size_ == 0) source_ended_ = true;
  return size_ > 0;
}

int CsvReader::Peek() {
  if (position_ == size_ && !Fill()) return kEnd;
  return static_cast<unsigned char>(buffer_[position_]);
}

int CsvReader::Get() {
  int c = Peek();
  if (c != kEnd) ++position_;
  return c;
}

void CsvReader::TakeLineEnd() {
  if (Get() == '\r' && Peek() == '\n') Get();
  ++line_;
}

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
    std::size_t got = source_.Read(buffer_.data() + size_, buffer_.size() - size_);
    if (got == 0) source_ended_ = true;
    size_ += got;
  }
  if (std::string_view(buffer_.data() + position_, size_ - position_).starts_with(kMark)) {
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

  auto fail = [&](CsvFault fault) {
    row.fault = fault;
    row.fault_field = row.fields.size() - 1;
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
      long_field = row.fields.size() - 1;
    }
  };
  while (true) {
    if (row.fields.size() == kCsvMostFields) {
      // The field past the bound is named, though it is not kept.
      row.fault = CsvFault::TooManyFields;
      row.fault_field = kCsvMostFields;
      row.fault_line = line_;
      SkipLine();
      return true;
    }
    row.fields.emplace_back();
    row.field_lines.push_back(line_);
    std::string& field = row.fields.back();
    if (Peek() == '"') {
      const std::int64_t opened = line_;
      Get();
      while (true) {
        int c = Get();
        if (c == kEnd) {
          fail(CsvFault::UnclosedQuote);
          row.fault_line = opened;
          return true;
        }
        if (c == '"') {
          if (Peek() != '"') break;
          Get();
        } else if (c == '\n' || (c == '\r' && Peek() != '\n')) {
          ++line_;
        }
        keep(field, c);
      }
      int next = Peek();
      if (next != kCsvSeparator && next != kEnd && !IsLineEnd(next)) {
        fail(CsvFault::TextAfterQuote);
        SkipLine();
        return true;
      }
    } else {
      while (true) {
        if (position_ == size_ && !Fill()) break;
        // The bytes up to the next separator, quote or line end of the buffer are
        // taken at once.
        const char* const run = buffer_.data() + position_;
        const char* const buffer_end = buffer_.data() + size_;
        const char* stop = run;
        while (stop != buffer_end && !EndsUnquotedRun(*stop)) ++stop;
        const auto length = static_cast<std::size_t>(stop - run);
        const std::size_t room = field.size() < kCsvMostFieldBytes ? kCsvMostFieldBytes - field.size() : 0;
        field.append(run, std::min(length, room));
        if (length > room && !too_long) {
          too_long = true;
          long_field = row.fields.size() - 1;
        }
        position_ += length;
        if (stop == buffer_end) continue;
        if (*stop == '"') {
          fail(CsvFault::QuoteInsideField);
          SkipLine();
          return true;
        }
        break;
      }
    }
    if (Peek() != kCsvSeparator) break;
    Get();
  }
  if (Peek() != kEnd) TakeLineEnd();
  if (too_long) {
    row.fault = CsvFault::FieldTooLong;
    row.fault_field = long_field;
    row.fault_line = row.field_lines[long_field];
  }
  return true;
}

}  // namespace velmarik
