// Builds the bytes of stored citations, so that tests can prepare a database file
// without going through the form.
#pragma once

#include <string>

namespace velmarik::e2e {

struct StoredCitation {
  std::string lic, lis, liy, vma, vmo, vyr, vco;
  std::string last_name, first_name, address, city, state, zip;
  float amount_received = 0;
  float citation_number = 0;
};

inline constexpr int kRecordLength = 118;

// The 118 bytes of one record: text fields padded with blanks (or cut), then the two
// numbers as IEEE single precision, least significant byte first.
std::string RecordBytes(const StoredCitation& citation);
// The four bytes of a single-precision number in file order.
std::string SingleBytes(float value);

}  // namespace velmarik::e2e
