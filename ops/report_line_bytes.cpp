#include "ops/report_line_bytes.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/number_text.hpp"
#include "console/print_zone.hpp"
#include "db/citation_record.hpp"

namespace velmarik {

namespace {

constexpr std::size_t Length(std::string_view text) { return text.size(); }

// The column after a zone move from `column`, at its longest.
constexpr std::size_t AfterZone(std::size_t column) { return (column / kZoneWidth + 1) * kZoneWidth; }

constexpr std::size_t kLongestLines[] = {
    Length("Citation number:   ") + kSingleTextLongest + 1,
    Length("Violator   : ") + sizeof(CitationRecord::LastName) + 1 + sizeof(CitationRecord::FirstName),
    Length("Address    : ") + sizeof(CitationRecord::Address),
    Length("City, State: ") + sizeof(CitationRecord::City) + 1 + sizeof(CitationRecord::State),
    AfterZone(AfterZone(AfterZone(Length("Vehicle Information:VYR/") + sizeof(CitationRecord::VYR)) + 4 +
                                  sizeof(CitationRecord::VMA)) +
                        4 + sizeof(CitationRecord::VMO)) +
        4 + sizeof(CitationRecord::VCO),
    AfterZone(AfterZone(Length("License Number     :LIC/") + sizeof(CitationRecord::LIC)) + 4 +
              sizeof(CitationRecord::LIS)) +
        4 + sizeof(CitationRecord::LIY),
    Length("Amount Received: $") + kSingleTextLongest + 1,
};

// Every line of a citation whose fields hold no control byte is shorter than the
// printer's line: no item of it moves to a new line and the printer never breaks it
// by itself, so its bytes are its items' texts one after the other. (A zone move is
// checked where it is made.)
constexpr bool AllShorterThanALine() {
  for (std::size_t length : kLongestLines) {
    if (length >= static_cast<std::size_t>(kLineWidth)) return false;
  }
  return true;
}
static_assert(AllShorterThanALine());

// The room holds the longest lines with their line ends and the empty line, and
// what the last stores write past them (a field's last word, a zone, a number).
constexpr bool FitsTheRoom() {
  std::size_t bytes = 2;
  for (std::size_t length : kLongestLines) bytes += length + 2;
  return bytes + 8 + kZoneWidth + kSingleTextRoom <= kReportLinesRoom;
}
static_assert(FitsTheRoom());

// The printed text fields lie together at the start of a record, up to the ZIP code.
constexpr std::size_t kPrintedTextBytes = offsetof(CitationRecord, ZIP);
static_assert(offsetof(CitationRecord, LIC) == 0 && offsetof(CitationRecord, State) + 2 == kPrintedTextBytes);

constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;

// True when one of `size` bytes is below 32, looked at eight at a time: the lowest
// such byte of a word is the first whose subtraction of 32 borrows, so it turns its
// top bit on while its own top bit is off; with none, no byte borrows, and a byte
// whose top bit the subtraction leaves on has it on itself.
bool HoldsControlByte(const char* bytes, std::size_t size) {
  constexpr std::uint64_t kTopBits = 0x8080808080808080u;
  std::uint64_t found = 0;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    found |= (word - kEightBlanks) & ~word & kTopBits;
  }
  for (; i < size; ++i) found |= static_cast<unsigned char>(bytes[i]) < 32 ? 1 : 0;
  return found != 0;
}

// A printed field: where it lies in the record, and its length. Each has eight bytes
// of the record from its start on (the last, State, is followed by the ZIP code and
// the amounts), which the builder reads whole.
struct FieldAt {
  std::size_t offset;
  std::size_t size;
};
#define VELMARIK_FIELD_AT(name) FieldAt{offsetof(CitationRecord, name), sizeof(CitationRecord::name)}
constexpr FieldAt kLIC = VELMARIK_FIELD_AT(LIC);
constexpr FieldAt kLIS = VELMARIK_FIELD_AT(LIS);
constexpr FieldAt kLIY = VELMARIK_FIELD_AT(LIY);
constexpr FieldAt kVMA = VELMARIK_FIELD_AT(VMA);
constexpr FieldAt kVMO = VELMARIK_FIELD_AT(VMO);
constexpr FieldAt kVYR = VELMARIK_FIELD_AT(VYR);
constexpr FieldAt kVCO = VELMARIK_FIELD_AT(VCO);
constexpr FieldAt kLastName = VELMARIK_FIELD_AT(LastName);
constexpr FieldAt kFirstName = VELMARIK_FIELD_AT(FirstName);
constexpr FieldAt kAddress = VELMARIK_FIELD_AT(Address);
constexpr FieldAt kCity = VELMARIK_FIELD_AT(City);
constexpr FieldAt kState = VELMARIK_FIELD_AT(State);
#undef VELMARIK_FIELD_AT

// The length of a field without its trailing blanks, as Trimmed gives it, found
// eight bytes at a time from the end: in a word read from memory the byte at the
// highest address is the most significant, so the last byte that is not a blank is
// the highest one that differs from a blank.
static_assert(std::endian::native == std::endian::little);
template <std::size_t N>
std::size_t TrimmedLength(const char* field) {
  constexpr std::size_t kHead = N % 8;
  for (std::size_t end = N; end >= kHead + 8; end -= 8) {
    std::uint64_t word;
    std::memcpy(&word, field + end - 8, 8);
    const std::uint64_t differs = word ^ kEightBlanks;
    if (differs != 0) return end - static_cast<std::size_t>(std::countl_zero(differs)) / 8;
  }
  if constexpr (kHead == 0) {
    return 0;
  } else {
    // The first bytes, the low end of the word at the field's start; all blanks
    // count none.
    std::uint64_t word;
    std::memcpy(&word, field, 8);
    const std::uint64_t differs = (word ^ kEightBlanks) & ((std::uint64_t{1} << (8 * kHead)) - 1);
    return 8 - static_cast<std::size_t>(std::countl_zero(differs)) / 8;
  }
}

// Writes at a cursor into the caller's room, which always has more than a field and
// a zone's width left, so that whole fields and zones are copied and the cursor then
// moves by what counts.
struct LineWriter {
  char* at;
  char* line_start;
  // The record's bytes, where its fields are read.
  const char* record = nullptr;
  bool zones_fit = true;

  template <std::size_t N>
  void Text(const char (&literal)[N]) {
    std::memcpy(at, literal, N - 1);
    at += N - 1;
  }
  template <FieldAt F>
  void Field() {
    // Copied in whole words, which the record has room for.
    constexpr std::size_t kWords = (F.size + 7) / 8 * 8;
    static_assert(F.offset + kWords <= sizeof(CitationRecord));
    std::memcpy(at, record + F.offset, kWords);
    at += TrimmedLength<F.size>(record + F.offset);
  }
  void Number(float value) {
    at = PutSingleText(value, at);
    *at++ = ' ';
  }
  void NextZone() {
    const int blanks = ZoneBlanks(static_cast<int>(at - line_start));
    // A move that would end the line instead never comes up with these fields; it
    // is left to the print items all the same.
    if (blanks < 0) {
      zones_fit = false;
      return;
    }
    std::memset(at, ' ', kZoneWidth);
    at += blanks;
  }
  void LineEnd() {
    *at++ = '\r';
    *at++ = '\n';
    line_start = at;
  }
};

}  // namespace

std::size_t CitationLineBytes(const CitationRecord& record, char* out) {
  if (HoldsControlByte(record.LIC, kPrintedTextBytes)) return 0;
  LineWriter line{out, out, reinterpret_cast<const char*>(&record)};
  line.Text("Citation number:   ");
  line.Number(record.CitationNumber.Get());
  line.LineEnd();
  line.LineEnd();

  line.Text("Violator   : ");
  line.Field<kLastName>();
  line.Text(",");
  line.Field<kFirstName>();
  line.LineEnd();

  line.Text("Address    : ");
  line.Field<kAddress>();
  line.LineEnd();

  line.Text("City, State: ");
  line.Field<kCity>();
  line.Text(",");
  line.Field<kState>();
  line.LineEnd();

  line.Text("Vehicle Information:VYR/");
  line.Field<kVYR>();
  line.NextZone();
  line.Text("VMA/");
  line.Field<kVMA>();
  line.NextZone();
  line.Text("VMO/");
  line.Field<kVMO>();
  line.NextZone();
  line.Text("VCO/");
  line.Field<kVCO>();
  line.LineEnd();

  line.Text("License Number     :LIC/");
  line.Field<kLIC>();
  line.NextZone();
  line.Text("LIS/");
  line.Field<kLIS>();
  line.NextZone();
  line.Text("LIY/");
  line.Field<kLIY>();
  line.LineEnd();

  line.Text("Amount Received: $");
  line.Number(record.AmountReceived.Get());
  line.LineEnd();
  if (!line.zones_fit) return 0;
  return static_cast<std::size_t>(line.at - out);
}

std::size_t PageEndBytes(std::int64_t page_number, char* out) {
  LineWriter line{out, out};
  line.Text("PAGE ");
  line.at = PutWholeNumberText(page_number, line.at);
  *line.at++ = ' ';
  line.LineEnd();
  line.Text("\f");
  line.LineEnd();
  line.LineEnd();
  line.LineEnd();
  return static_cast<std::size_t>(line.at - out);
}

}  // namespace velmarik
