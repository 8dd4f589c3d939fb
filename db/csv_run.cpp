#include "db/csv_run.hpp"

#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmarik {

namespace {

bool EndsUnquotedRun(char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; }

}  // namespace

const char* FindUnquotedRunEndByByte(const char* begin, const char* end) {
  while (begin != end && !EndsUnquotedRun(*begin)) ++begin;
  return begin;
}

const char* FindUnquotedRunEnd(const char* begin, const char* end) {
#if defined(__SSE2__)
  // Each of the sixteen bytes compared with the four at once; the lowest bit set in
  // the mask is the first byte that ends the run.
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - begin >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin));
    const __m128i ends = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, comma), _mm_cmpeq_epi8(bytes, quote)),
                                      _mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(ends))) {
      return begin + std::countr_zero(mask);
    }
    begin += 16;
  }
#endif
  return FindUnquotedRunEndByByte(begin, end);
}

}  // namespace velmarik
