#include "db/csv_run.hpp"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmarik {

namespace {

bool EndsUnquotedRun(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

#if defined(__SSE2__)
// Bit i set where byte i of the sixteen at `bytes` ends a run: each byte compared
// with the four at once.
unsigned RunEndsOfSixteen(const char* bytes) {
  const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i ends =
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8(',')), _mm_cmpeq_epi8(sixteen, _mm_set1_epi8('"'))),
                   _mm_or_si128(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(sixteen, _mm_set1_epi8('\n'))));
  return static_cast<unsigned>(_mm_movemask_epi8(ends));
}
#endif

}  // namespace

const char* FindUnquotedRunEndByByte(const char* begin, const char* end) {
  while (begin != end && !EndsUnquotedRun(*begin)) ++begin;
  return begin;
}

const char* FindUnquotedRunEnd(const char* begin, const char* end) {
#if defined(__SSE2__)
  // The lowest bit set is the first byte that ends the run.
  while (end - begin >= 16) {
    if (const unsigned ends = RunEndsOfSixteen(begin)) return begin + std::countr_zero(ends);
    begin += 16;
  }
#endif
  return FindUnquotedRunEndByByte(begin, end);
}

const char* UnquotedRunEnds::FromLaterBytes(const char* from) {
#if defined(__SSE2__)
  for (; end_ - from >= 64; from += 64) {
    block_ = from;
    block_end_ = from + 64;
    ends_ = 0;
    for (int piece = 0; piece < 4; ++piece) {
      ends_ |= static_cast<std::uint64_t>(RunEndsOfSixteen(from + 16 * piece)) << (16 * piece);
    }
    if (ends_ != 0) return from + std::countr_zero(ends_);
  }
#endif
  // The last bytes, too few for a look at 64.
  return FindUnquotedRunEnd(from, end_);
}

}  // namespace velmarik
