/*
 * Shifts rather than a memory copy fix the order of the bytes, whatever the host's own order.
 */
#include "db/citation_record.hpp"

#include <bit>
#include <cstring>

namespace velmarik {

void StoredSingle::Set(float value) {
  auto bits = std::bit_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace velmarik
