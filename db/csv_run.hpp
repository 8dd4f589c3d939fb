// The end of a run of bytes in a CSV field without quotes: the first comma, double
// quote, CR or LF. A field without quotes ends at a comma or a line end and may hold
// no quote, so the reader takes all bytes before that at once.
#pragma once

#include <bit>
#include <cstdint>

namespace velmarik {

// The first comma, double quote, CR or LF in [begin, end), else `end`. Looks at
// sixteen bytes at a time where the processor compares them at once, and never
// reads outside [begin, end).
const char* FindUnquotedRunEnd(const char* begin, const char* end);

// FindUnquotedRunEnd one byte at a time; the same answer for every input.
const char* FindUnquotedRunEndByByte(const char* begin, const char* end);

// FindUnquotedRunEnd for the runs of a row one after the other: it keeps which of
// the 64 bytes it looked at last end a run, so that the next runs in them take no
// new look.
class UnquotedRunEnds {
 public:
  // For the runs in [begin, end).
  UnquotedRunEnds(const char* begin, const char* end) : end_(end), block_(begin), block_end_(begin) {}
  // FindUnquotedRunEnd(from, end); each `from` lies at or after the one before.
  const char* From(const char* from) {
    if (from < block_end_) {
      // The ends at or after `from` among the bytes looked at last.
      if (const std::uint64_t ends = ends_ >> (from - block_)) return from + std::countr_zero(ends);
    }
    return FromLaterBytes(from < block_end_ ? block_end_ : from);
  }

 private:
  // From(from) for a `from` past the bytes looked at last.
  const char* FromLaterBytes(const char* from);

  const char* end_;
  // The bytes looked at last, none at first, and which of them end a run (bit i
  // for byte i).
  const char* block_;
  const char* block_end_;
  std::uint64_t ends_ = 0;
};

}  // namespace velmarik
