/*
 * Writes files of generated citation records with a given count, tail and seed. MakeDatabase
 * checks the shape, then draws the records in order from one CitationGenerator and writes them in
 * blocks, followed if asked by the first bytes of one more record. The varied fields are picked
 * from tables, letters and digits through Below, and each pick advances the same 64-bit state. The
 * order of the draws therefore matters: one added, dropped or moved changes the values that follow
 * it for the same seed.
 */
#include "bench/make_database.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace velmarik {
namespace {

// An entry is picked by a remainder modulo the table's length, so adding, removing or moving
// entries in these tables changes the files that existing seeds give.
constexpr std::string_view kStates[] = {"CA", "NV", "OR", "AZ", "WA", "TX", "NY", "UT", "ID", "NM"};
constexpr std::string_view kMakes[] = {"FORD", "CHEV", "TOYT", "HOND", "DODG", "NISS", "VW",
                                       "BMW",  "MERZ", "SUBA", "JEEP", "GMC",  "KIA",  "AUDI"};
constexpr std::string_view kModels[] = {"F150", "CAMR", "CIVC", "ACCD", "RAM",  "ALTM", "JETT",
                                        "325I", "OUTB", "WRNG", "SIER", "SOUL", "A4",   "MUST"};
constexpr std::string_view kColours[] = {"WHITE", "BLACK", "SILVER", "RED",    "BLUE",
                                         "GRAY",  "GREEN", "MAROON", "YELLOW", "TAN"};
// Mixed case and lengths, one of exactly 15 characters and one blank name.
constexpr std::string_view kLastNames[] = {
    "SMITH",   "Johnson", "WILLIAMS", "Brown",   "JONES",           "Garcia", "MILLER",
    "Davis",   "RODRIGUEZ", "Martinez", "HERNANDEZ", "Lopez",       "GONZALEZ", "Wilson",
    "ANDERSON", "Thomas", "TAYLOR",   "Moore",   "JACKSON",         "Martin", "LEE",
    "Perez",   "THOMPSON", "White",   "HARRIS",  "Sanchez",         "CLARK",  "Ramirez",
    "LEWIS",   "Robinson", "Smithers", "O'NEIL", "VANDERSCHOOTENS", "",       "Nguyen",
    "MacDonald"};
constexpr std::string_view kFirstNames[] = {
    "JAMES", "Mary",   "JOHN",  "Patricia", "ROBERT", "Jennifer", "MICHAEL", "Linda",
    "DAVID", "Susan",  "ANA",   "Jose",     "WEI",    "Fatima",   "CHRISTOPHR", "Li"};
constexpr std::string_view kStreets[] = {"Main St", "Oak Ave", "Elm St", "Pine Rd", "Maple Dr",
                                         "Cedar Ln", "Lakeview Blvd", "Mission St",
                                         "Canyon Rd", "Sunset Way"};
constexpr std::string_view kCities[] = {"Springfield", "Riverside",     "Fairview", "Franklin",
                                        "Greenville",  "Bristol",       "Clinton",  "Salem",
                                        "Madison",     "Georgetown",    "Marion",   "Oxford",
                                        "San Buenaventura", "Lake Havasu City"};
// Amounts in cents: the usual fines, halves that round to even, a refund and a few
// odd values that a single cannot hold exactly in cents.
constexpr std::int32_t kAmountCents[] = {2500, 1250, 3500, 5000, 7500, 10000, 1550, 0,
                                         2000, 4550, 1999, 25000, -100,  1233,  875, 3333};

// Pads the text with blanks to the field's full width, cuts what does not fit and stores no
// terminating zero. In a field of four characters "VW" becomes "VW" and two blanks.
template <std::size_t N>
void Fill(char (&field)[N], std::string_view text) {
  std::memset(field, ' ', N);
  // An empty text may have no data at all, so it copies nothing.
  if (!text.empty()) std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

template <std::size_t M>
std::string_view Pick(CitationGenerator& generator, const std::string_view (&choices)[M]) {
  return choices[generator.Below(M)];
}

// Keeps the last two decimal digits, with a leading zero where needed: 7 gives "07" and 123 would
// give "23".
std::string TwoDigits(std::uint32_t value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace

// Only the addition changes the stored state; the shifts and multiplications mix the copy in z.
// Unsigned overflow wraps by definition, so a seed of 0 or a very large one needs no special case.
std::uint64_t CitationGenerator::NextNumber() {
  // SplitMix64: small, fast and fully determined by the seed.
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// The bound must not be 0, as it is the divisor. The remainder of a 64-bit number favours low
// results by less than one part in 2^32 for a 32-bit bound, so no draw is repeated to even it out.
std::uint32_t CitationGenerator::Below(std::uint32_t bound) {
  return static_cast<std::uint32_t>(NextNumber() % bound);
}

CitationRecord CitationGenerator::Next(std::int64_t record_number) {
  CitationRecord record;
  // Plates of 2 to 7 characters, so both places of the licence line's zones occur.
  std::string plate;
  const std::uint32_t plate_length = 2 + Below(6);
  const std::size_t plate_alphabet = std::strlen(kPlateCharacters);
  for (std::uint32_t i = 0; i < plate_length; ++i) {
    plate.push_back(kPlateCharacters[Below(static_cast<std::uint32_t>(plate_alphabet))]);
  }
  Fill(record.LIC, plate);
  Fill(record.LIS, Pick(*this, kStates));
  Fill(record.LIY, TwoDigits(Below(30)));
  Fill(record.VMA, Pick(*this, kMakes));
  Fill(record.VMO, Pick(*this, kModels));
  // Below(30) gives 0 to 29, so this runs from "70" to "99", while LIY above runs from "00" to
  // "29".
  Fill(record.VYR, TwoDigits(70 + Below(30)));
  Fill(record.VCO, Pick(*this, kColours));
  Fill(record.LastName, Pick(*this, kLastNames));
  Fill(record.FirstName, Pick(*this, kFirstNames));
  std::string address = std::to_string(1 + Below(9999)) + " " + std::string(Pick(*this, kStreets));
  Fill(record.Address, address);
  Fill(record.City, Pick(*this, kCities));
  // Now and then a blank state, which ends the city line with its comma.
  Fill(record.State, Below(20) == 0 ? std::string_view() : Pick(*this, kStates));
  std::string zip;
  // Digits are drawn one by one, so a code may begin with 0 and still has five characters.
  for (int i = 0; i < 5; ++i) zip.push_back(static_cast<char>('0' + Below(10)));
  Fill(record.ZIP, zip);
  record.AmountReceived.Set(static_cast<float>(kAmountCents[Below(std::size(kAmountCents))]) / 100.0f);
  // Record 1 gets 1001. A single holds every whole number up to 16,777,216 exactly, so the numbers
  // stay distinct up to record 16,776,216.
  record.CitationNumber.Set(static_cast<float>(1000 + record_number));
  return record;
}

// A shape out of range is refused before the file is opened, so a file already at the path stays
// as it was. A failure after the open can leave a shortened file there.
bool MakeDatabase(const std::string& path, const DatabaseShape& shape, std::string* error) {
  // Reads errno at the moment of the call, so nothing that may change it can come between the
  // failed system call and this.
  auto fail = [&](const char* what) {
    if (error != nullptr) *error = std::string(what) + " " + path + ": " + std::strerror(errno);
    return false;
  };
  if (shape.records < 0 || shape.tail_bytes >= kRecordSize) {
    if (error != nullptr) *error = "a database needs a record count >= 0 and a tail of 0 to 117 bytes";
    return false;
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot create");
  CitationGenerator generator(shape.seed);
  // Records go out in blocks, so making a large file takes few system calls.
  constexpr std::int64_t kBlockRecords = 4096;
  std::vector<CitationRecord> block;
  block.reserve(kBlockRecords);
  // A write may take fewer bytes than asked, so the loop goes on where it stopped: if 600 of 1000
  // bytes are taken, the next call offers the last 400. EINTR is tried again; another error
  // returns false with errno still set for the message.
  auto write_all = [&](const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
      ssize_t written = write(fd, bytes, size);
      if (written < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      bytes += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  };
  for (std::int64_t n = 1; n <= shape.records; ++n) {
    block.push_back(generator.Next(n));
    // The second test sends the last, shorter block: 5000 records go out as 4096 and then 904.
    if (static_cast<std::int64_t>(block.size()) == kBlockRecords || n == shape.records) {
      if (!write_all(block.data(), block.size() * sizeof(CitationRecord))) {
        // Closing may overwrite errno, and the message has to give the reason the write failed.
        int saved = errno;
        close(fd);
        errno = saved;
        return fail("cannot write");
      }
      block.clear();
    }
  }
  if (shape.tail_bytes > 0) {
    // The start of one more citation, as a write cut short would leave it.
    CitationRecord partial = generator.Next(shape.records + 1);
    if (!write_all(&partial, shape.tail_bytes)) {
      int saved = errno;
      close(fd);
      errno = saved;
      return fail("cannot write");
    }
  }
  // Some file systems report a failed write only at the close, so its result counts as well.
  if (close(fd) != 0) return fail("cannot close");
  return true;
}

}  // namespace velmarik
