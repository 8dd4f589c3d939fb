// Fuzzes the viewer, the search and the printed report on database files of any
// bytes: a damaged file, or one that another program wrote.
//
// Input: one byte choosing the operation and its answers, for the search a category
// byte, a length byte and the search text, then the bytes of the database file.
// Each operation runs on a headless console with exactly the Enter keys that it
// should ask for. It must not stop the program (only the report may, with error 6,
// for an amount that is no finite number), must take every key it was
// given and no more, and must leave the file as it was.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "console/ascii_case.hpp"
#include "console/console.hpp"
#include "console/number_text.hpp"
#include "console/printer/printer_channel.hpp"
#include "console/program_stop.hpp"
#include "console/prompted_input.hpp"
#include "console/text_functions.hpp"
#include "db/citation_record.hpp"
#include "ops/citation_report.hpp"
#include "ops/record_viewer.hpp"
#include "ops/search.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using fuzzing::Expect;

// The database file, in a scratch directory that the runs share. The fuzzer's own
// directory stays the current one, since its corpus and crash paths are relative.
std::string database_path;

void WriteFile(std::string_view bytes) {
  int fd = open(database_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) fuzzing::Fail("cannot write the database file");
  Expect(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
         "cannot write the database file");
  close(fd);
}

std::string ReadFile() {
  std::string bytes;
  int fd = open(database_path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  char buffer[4096];
  ssize_t count = 0;
  while ((count = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(count));
  close(fd);
  return bytes;
}

CitationRecord RecordAt(std::string_view file, std::size_t index) {
  CitationRecord record;
  std::memcpy(&record, file.data() + index * kRecordSize, kRecordSize);
  return record;
}

// Runs one operation; false when it stopped the program.
template <typename Operation>
bool Runs(Operation operation, ProgramStop& stop) {
  try {
    operation();
  } catch (const ProgramStop& caught) {
    stop = caught;
    return false;
  }
  return true;
}

// After an operation that should have taken every key: one more entry must find no
// key left, neither unread nor put back from the last batch.
void ExpectAllKeysTaken(testing::HeadlessConsole& headless) {
  std::string ignored;
  ProgramStop stop;
  bool returned = Runs([&] { PromptedInput(headless.console, "", &ignored); }, stop);
  Expect(!returned && stop.kind == StopKind::Error && stop.error_number == 62,
         "the operation left keys unread: it paused fewer times than it should");
}

void Type(testing::HeadlessConsole& headless, std::string_view text) {
  for (char c : text) headless.keys.Add(CodeKey(static_cast<std::uint8_t>(c)));
  headless.keys.Add(CodeKey(kEnterCode));
}

void View(std::string_view file) {
  testing::HeadlessConsole headless;
  std::size_t records = file.size() / kRecordSize;
  for (std::size_t i = 0; i <= records; ++i) Type(headless, "");
  ProgramStop stop;
  Expect(Runs([&] { ViewCitations(headless.console, database_path); }, stop), "the viewer stopped the program");
  ExpectAllKeysTaken(headless);
  Expect(testing::Dump(headless.console.Screen()).find("** End of file reached **") != std::string::npos,
         "the viewer shows no end-of-file line");
}

// The search text as typed: no comma or quote and no Backspace (127), so that it is
// taken as typed apart from its leading blanks and trailing spaces.
std::string SearchText(std::string_view typed) {
  std::string text;
  for (char c : typed) {
    auto code = static_cast<std::uint8_t>(c);
    if (code >= 32 && code != 127 && c != ',' && c != '"') text.push_back(c);
  }
  return text;
}

void Search(std::string_view file, int category, const std::string& typed) {
  testing::HeadlessConsole headless;
  Type(headless, category == 1 ? "1" : "2");
  Type(headless, typed);
  Type(headless, "");
  ProgramStop stop;
  Expect(Runs([&] { SearchCitations(headless.console, database_path); }, stop), "the search stopped the program");
  ExpectAllKeysTaken(headless);

  std::size_t first = typed.find_first_not_of(' ');
  std::string text = first == std::string::npos ? "" : typed.substr(first);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  std::size_t matches = 0;
  for (std::size_t i = 0; i < file.size() / kRecordSize; ++i) {
    CitationRecord record = RecordAt(file, i);
    std::string field = category == 1 ? std::string(Stored(record.LIC)) : std::string(Stored(record.LastName));
    if (UpperAscii(field).find(UpperAscii(text)) != std::string::npos) ++matches;
  }
  if (matches == 0) {
    Expect(testing::Dump(headless.console.Screen()).find(" not found in") != std::string::npos,
           "the search shows no not-found line");
  }
}

// An exact whole number as its sign and decimal digits, added digit by digit: an
// account of the report's total that owes nothing to the report's own arithmetic.
struct Decimal {
  bool negative = false;
  std::string digits = "0";  // the magnitude, no leading zeros
};

int CompareMagnitudes(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

std::string WithoutLeadingZeros(std::string digits) {
  std::size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// a + b, or a - b for a >= b, of magnitudes.
std::string AddMagnitudes(const std::string& a, const std::string& b, bool subtract) {
  std::string sum;
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    int x = i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
    int y = i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
    int digit = subtract ? x - y - carry : x + y + carry;
    carry = subtract ? (digit < 0) : (digit > 9);
    digit = subtract ? (digit + 10) % 10 : digit % 10;
    sum.insert(sum.begin(), static_cast<char>('0' + digit));
  }
  if (carry != 0) sum.insert(sum.begin(), '1');
  return WithoutLeadingZeros(sum);
}

Decimal Add(const Decimal& total, const Decimal& amount) {
  if (total.negative == amount.negative) return {total.negative, AddMagnitudes(total.digits, amount.digits, false)};
  if (CompareMagnitudes(total.digits, amount.digits) >= 0) {
    Decimal rest{total.negative, AddMagnitudes(total.digits, amount.digits, true)};
    if (rest.digits == "0") rest.negative = false;
    return rest;
  }
  return {amount.negative, AddMagnitudes(amount.digits, total.digits, true)};
}

// A whole number held exactly by a double, as the C library prints it in full.
Decimal DecimalOf(double whole) {
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", std::fabs(whole));
  Decimal decimal{whole < 0, text};
  if (decimal.digits == "0") decimal.negative = false;
  return decimal;
}

// The total line's number text: sign character, dollars, and the cents without a
// trailing zero when there are any, then a blank. Like every number text it has no
// zero before the point: 1 cent prints as .01.
std::string TotalText(const Decimal& cents) {
  std::string padded = cents.digits;
  if (padded.size() < 3) padded.insert(0, 3 - padded.size(), '0');
  std::string dollars = WithoutLeadingZeros(padded.substr(0, padded.size() - 2));
  const std::string rest = padded.substr(padded.size() - 2);
  if (dollars == "0" && rest != "00") dollars.clear();
  std::string text = (cents.negative ? "-" : " ") + dollars;
  if (rest != "00") {
    text += '.';
    text += rest[0];
    if (rest[1] != '0') text += rest[1];
  }
  return text + " ";
}

// A printer that gathers statements into large writes, as a file does, its bytes in
// memory.
class GatheringPrinter : public testing::MemoryPrinter {
 public:
  using MemoryPrinter::MemoryPrinter;
  PrinterPace Pace() const override { return PrinterPace::LargeWrites; }
};

// The report on a printer that gathers statements, where the citations' lines are
// built as bytes in one pass: the bytes it gets, with what the program's end sends
// after a stop.
std::string GatheredReport(std::string_view answer, bool& finished) {
  std::string bytes;
  testing::HeadlessConsole headless;
  PrinterChannel printer(std::make_unique<GatheringPrinter>(&bytes));
  Console console(headless.keys, printer, headless.no_terminal);
  Type(headless, answer);
  ProgramStop stop;
  finished = Runs([&] { PrintCitations(console, database_path); }, stop);
  if (!finished) printer.SendHeldBytes();
  printer.Close();
  return bytes;
}

void Print(std::string_view file, std::string_view answer) {
  testing::HeadlessConsole headless;
  Type(headless, answer);
  ProgramStop stop;
  const std::string date = DateText();
  bool finished = Runs([&] { PrintCitations(headless.console, database_path); }, stop);
  ExpectAllKeysTaken(headless);
  // The same report to a file, whose citation lines are built another way, is the
  // same bytes (unless midnight passed between the two).
  bool gathered_finished = false;
  const std::string gathered = GatheredReport(answer, gathered_finished);
  Expect(gathered_finished == finished, "a report to a file stops where one to a printer does not");
  Expect(gathered == headless.printed || DateText() != date,
         "a report to a file differs from the same report to a printer");
  // Every number text the report has is that of the exact digits.
  for (std::size_t i = 0; i < file.size() / kRecordSize; ++i) {
    const CitationRecord record = RecordAt(file, i);
    for (float number : {record.CitationNumber.Get(), record.AmountReceived.Get()}) {
      Expect(SingleText(number) == SingleTextFromExactDigits(number),
             "a number's text differs from that of its exact digits");
    }
  }
  if (answer != "P" && answer != "p" && answer != " P ") {
    Expect(finished, "the report stopped the program without printing");
    Expect(headless.printed.empty(), "the report printed without a P");
    return;
  }

  // The total in exact cents, of any size; only an amount that is no finite number
  // stops it.
  std::size_t records = file.size() / kRecordSize;
  Decimal total;
  bool overflow = false;
  for (std::size_t i = 0; i < records; ++i) {
    float amount = RecordAt(file, i).AmountReceived.Get();
    if (!std::isfinite(amount)) {
      overflow = true;
      break;
    }
    // A single times 100 is exact in a double, and so is its rounding to the cent.
    total = Add(total, DecimalOf(std::nearbyint(static_cast<double>(amount) * 100.0)));
  }
  if (overflow) {
    Expect(!finished && stop.kind == StopKind::Error && stop.error_number == 6,
           "an amount that is no finite number did not stop the report with error 6");
    return;
  }
  Expect(finished, "the report stopped the program");
  std::string total_line = "Total amount received:  $" + TotalText(total) + "\r\n";
  Expect(headless.printed.find(total_line) != std::string::npos, "the report prints another total");
  std::string ending = "PAGE  " + std::to_string(records / 5 + 1) + " \r\n\x0c\r\n";
  Expect(headless.printed.size() >= ending.size() &&
             headless.printed.compare(headless.printed.size() - ending.size(), ending.size(), ending) == 0,
         "the report does not end with its last page line and form feed");
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return;
  std::uint8_t choice = data[0];
  std::size_t at = 1;
  int operation = choice % 3;
  int category = 1;
  std::string typed;
  if (operation == 1) {
    if (size < 3) return;
    category = 1 + data[1] % 2;
    std::size_t length = data[2] % 20;
    at = 3 + length < size ? 3 + length : size;
    typed = SearchText(std::string_view(reinterpret_cast<const char*>(data + 3), at - 3));
  }
  std::string_view file(reinterpret_cast<const char*>(data + at), size - at);
  WriteFile(file);
  switch (operation) {
    case 0:
      View(file);
      break;
    case 1:
      Search(file, category, typed);
      break;
    case 2: {
      static constexpr std::string_view kAnswers[] = {"P", "p", " P ", "R", "", "PP"};
      Print(file, kAnswers[(choice / 3) % 6]);
      break;
    }
  }
  Expect(ReadFile() == file, "the operation changed the database file");
}

}  // namespace
}  // namespace velmarik

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmarik-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  static const std::string directory = pattern;
  velmarik::database_path = directory + "/Velmarik";
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(directory, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmarik::Run(data, size);
  return 0;
}
