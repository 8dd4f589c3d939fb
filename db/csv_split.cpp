#include "db/csv_split.hpp"

#include <cstring>

namespace velmarik {

namespace {

// The quotes in `bytes`: few or none in most CSVs, so each is found by memchr.
std::size_t QuotesIn(const char* begin, const char* end) {
  std::size_t quotes = 0;
  while (begin != end) {
    const auto* quote = static_cast<const char*>(std::memchr(begin, '"', static_cast<std::size_t>(end - begin)));
    if (quote == nullptr) break;
    ++quotes;
    begin = quote + 1;
  }
  return quotes;
}

}  // namespace

std::size_t CsvSplitPoint(std::string_view bytes) {
  const char* const begin = bytes.data();
  const char* end = begin + bytes.size();
  // The quotes before `end`, from the last LF back.
  std::size_t quotes = QuotesIn(begin, end);
  while (end != begin) {
    const auto* line_end = static_cast<const char*>(memrchr(begin, '\n', static_cast<std::size_t>(end - begin)));
    if (line_end == nullptr) return 0;
    quotes -= QuotesIn(line_end + 1, end);
    if (quotes % 2 == 0) return static_cast<std::size_t>(line_end + 1 - begin);
    end = line_end;
  }
  return 0;
}

}  // namespace velmarik
