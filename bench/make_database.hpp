// Database files of any size for benchmarks and tests: realistic citations with
// varied plates, names, vehicles and amounts, written as whole 118-byte records,
// optionally followed by a partial record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "db/citation_record.hpp"

namespace velmarik {

struct DatabaseShape {
  std::int64_t records = 0;
  // Bytes of a partial record after the whole ones, 0 to 117.
  std::size_t tail_bytes = 0;
  std::uint64_t seed = 1;
};

// A small generator with the same sequence on every platform, so a file made from
// a seed is the same file everywhere.
class CitationGenerator {
 public:
  explicit CitationGenerator(std::uint64_t seed) : state_(seed) {}
  // The citation with this record number (1-based): citation numbers run upwards
  // from 1001 with the record number, everything else is drawn from the sequence.
  CitationRecord Next(std::int64_t record_number);
  std::uint64_t NextNumber();
  // A number from 0 to `bound` - 1.
  std::uint32_t Below(std::uint32_t bound);

 private:
  std::uint64_t state_;
};

// The characters a generated plate is made of. A search text with none of them
// (such as "#") matches no plate.
inline constexpr const char* kPlateCharacters = "ABCDEFGHJKLMNPRSTUVWXYZ0123456789";

// Writes a new database file of this shape at `path`, replacing any file there.
// False with a message in `error` when the file cannot be written.
bool MakeDatabase(const std::string& path, const DatabaseShape& shape, std::string* error);

}  // namespace velmarik
