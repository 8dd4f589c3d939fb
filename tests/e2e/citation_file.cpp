/*
 * Lays a citation out as fixed-width bytes, with no separators between the fields.
 */
#include "citation_file.hpp"

#include <bit>
#include <cstdint>

namespace velmarik::e2e {
namespace {

void AppendField(std::string& out, const std::string& value, std::size_t size) {
  // Size 4 turns "ABC" into "ABC" and one blank; size 2 cuts it to "AB".
  std::string field = value.substr(0, size);
  field.resize(size, ' ');
  out += field;
}

}  // namespace

std::string SingleBytes(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  std::string out;
  // Shifting makes the order independent of the host: 1.0f, 0x3F800000, gives 00 00 80 3F.
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((bits >> shift) & 0xFF);
  return out;
}

std::string RecordBytes(const StoredCitation& c) {
  std::string out;
  // The text widths add up to 110, and the two numbers bring the record to kRecordLength, 118.
  AppendField(out, c.lic, 7);
  AppendField(out, c.lis, 2);
  AppendField(out, c.liy, 2);
  AppendField(out, c.vma, 4);
  AppendField(out, c.vmo, 4);
  AppendField(out, c.vyr, 2);
  AppendField(out, c.vco, 7);
  AppendField(out, c.last_name, 15);
  AppendField(out, c.first_name, 10);
  AppendField(out, c.address, 25);
  AppendField(out, c.city, 25);
  AppendField(out, c.state, 2);
  AppendField(out, c.zip, 5);
  out += SingleBytes(c.amount_received);
  out += SingleBytes(c.citation_number);
  return out;
}

}  // namespace velmarik::e2e
