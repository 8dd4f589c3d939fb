// Finding runs of ordinary characters in item text quickly: the screen and the
// printer both treat bytes from 32 up alike and look closer only at the bytes
// below 32, which item texts seldom hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmarik {

// The index of the first byte below 32 in [from, limit), or `limit` when there is
// none. Eight bytes are looked at together.
inline std::size_t FirstControlByte(const std::uint8_t* bytes, std::size_t from,
                                    std::size_t limit) {
  // True when none of the eight bytes at `at` is below 32.
  auto none_below_32 = [bytes](std::size_t at) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    return ((word - kOnes * 32) & ~word & kHighBits) == 0;
  };
  std::size_t at = from;
  while (at + 8 <= limit && none_below_32(at)) at += 8;
  // Fewer than eight bytes left: the last eight bytes of the range, read again
  // where they overlap the part already looked at, finish it at once.
  if (at < limit && at + 8 > limit && limit - from >= 8 && none_below_32(limit - 8)) {
    return limit;
  }
  while (at < limit && bytes[at] >= 32) ++at;
  return at;
}

}  // namespace velmarik
