// CitationRecord: one parking citation as it is stored, 118 bytes with no gaps.
// Text fields are fixed-length, left-justified and padded with blanks; the two
// numbers are IEEE single-precision values stored least significant byte first.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace velmarik {

inline constexpr std::size_t kRecordSize = 118;

// A single-precision number stored as four bytes, least significant first.
struct StoredSingle {
  std::uint8_t bytes[4];
  // Inline, as the export reads two for each record.
  float Get() const {
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return std::bit_cast<float>(bits);
  }
  void Set(float value);
};

struct CitationRecord {
  char LIC[7];         // licence plate number
  char LIS[2];         // licence plate state
  char LIY[2];         // licence plate year
  char VMA[4];         // vehicle make
  char VMO[4];         // vehicle model
  char VYR[2];         // vehicle year
  char VCO[7];         // vehicle colour
  char LastName[15];   // violator's last name
  char FirstName[10];  // violator's first name
  char Address[25];    // violator's street address
  char City[25];       // violator's city
  char State[2];       // violator's state
  char ZIP[5];         // violator's ZIP code
  StoredSingle AmountReceived;  // in dollars
  StoredSingle CitationNumber;
};

static_assert(sizeof(CitationRecord) == kRecordSize);
static_assert(offsetof(CitationRecord, LIS) == 7);
static_assert(offsetof(CitationRecord, LIY) == 9);
static_assert(offsetof(CitationRecord, VMA) == 11);
static_assert(offsetof(CitationRecord, VMO) == 15);
static_assert(offsetof(CitationRecord, VYR) == 19);
static_assert(offsetof(CitationRecord, VCO) == 21);
static_assert(offsetof(CitationRecord, LastName) == 28);
static_assert(offsetof(CitationRecord, FirstName) == 43);
static_assert(offsetof(CitationRecord, Address) == 53);
static_assert(offsetof(CitationRecord, City) == 78);
static_assert(offsetof(CitationRecord, State) == 103);
static_assert(offsetof(CitationRecord, ZIP) == 105);
static_assert(offsetof(CitationRecord, AmountReceived) == 110);
static_assert(offsetof(CitationRecord, CitationNumber) == 114);

// The field as stored, pad blanks included.
template <std::size_t N>
std::string_view Stored(const char (&field)[N]) {
  return std::string_view(field, N);
}
// The field without its trailing blanks (code 32 only); leading blanks stay.
template <std::size_t N>
std::string_view Trimmed(const char (&field)[N]) {
  std::string_view text(field, N);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace velmarik
