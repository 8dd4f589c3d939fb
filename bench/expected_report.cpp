/*
 * Rebuilds, from the raw records of a database file, the text that the printed report and the
 * search listing should contain. ReadRecords turns the bytes into records, and ExpectedReport and
 * ListingLines lay them out with the same helpers for fields, zones and numbers. Single amounts
 * are printed from their float value, but the report's total is summed in whole cents. No state is
 * kept between calls.
 */
#include "bench/expected_report.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

namespace velmarik::bench {
namespace {

std::string Stored(const char* field, std::size_t size) { return std::string(field, size); }
std::string Trim(const char* field, std::size_t size) {
  while (size > 0 && field[size - 1] == ' ') --size;
  return std::string(field, size);
}
// The width comes from sizeof, so the argument must be the array member itself; a pointer would
// give the pointer's size.
#define STORED(field) Stored(field, sizeof(field))
#define TRIMMED(field) Trim(field, sizeof(field))

// Pads a line to the start of the next 14-column zone.
void NextZone(std::string& line) {
  // A line that already ends on a zone boundary moves on by a whole zone: length 26 grows to 28,
  // but 28 grows to 42. At least one blank therefore separates two items.
  std::size_t next = (line.size() / 14 + 1) * 14;
  line.resize(next, ' ');
}

std::string WholeItem(std::int64_t value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value) + " ";
}

// The exact total in cents as the report prints it: sign, dollars, and the cents
// without a trailing zero when there are any.
std::string CentsItem(std::int64_t cents) {
  // 1250 cents give " 12.5 ", 1205 give " 12.05 " and 1200 give " 12 ".
  std::string text = cents < 0 ? "-" : " ";
  std::int64_t magnitude = cents < 0 ? -cents : cents;
  text += std::to_string(magnitude / 100);
  std::int64_t rest = magnitude % 100;
  if (rest != 0) {
    text += '.';
    text += static_cast<char>('0' + rest / 10);
    if (rest % 10 != 0) text += static_cast<char>('0' + rest % 10);
  }
  return text + " ";
}

}  // namespace

std::vector<CitationRecord> ReadRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The division drops an incomplete record at the end; a file that cannot be opened gives no
  // records.
  std::vector<CitationRecord> records(bytes.size() / kRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::memcpy(&records[i], bytes.data() + i * kRecordSize, kRecordSize);
  }
  return records;
}

std::string SingleItem(float value) {
  // Negative zero gets no minus sign.
  std::string sign = std::signbit(value) && value != 0.0f ? "-" : " ";
  double magnitude = std::fabs(static_cast<double>(value));
  if (magnitude == 0.0) return " 0 ";
  // Seven significant digits; "%.6e" rounds the exact binary value, which differs
  // from rounding half away only at exact ties, which the generator never makes.
  char text[32];
  std::snprintf(text, sizeof text, "%.6e", magnitude);
  // The text has the form d.dddddde+XX: the first digit is at index 0, six more start at index 2,
  // and the signed exponent starts at index 9.
  std::string digits = std::string(1, text[0]) + std::string(text + 2, 6);
  int exponent = std::atoi(text + 9);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int n = static_cast<int>(digits.size());
  // The value is now digits times ten to the power p, and n + p is the number of digits before the
  // point. For 12.5 the digits are 125, the exponent 1, n is 3 and p is -1, so two digits go
  // before the point.
  int p = exponent - (n - 1);
  std::string body;
  // Plain notation needs a last digit no lower than the seventh decimal place and at most seven
  // digits before the point. 1000000 is printed in full, while 10000000 has n + p = 8 and becomes
  // 1E+07.
  if (p >= -7 && n + p <= 7) {
    if (n + p >= 1) {
      body = digits.substr(0, static_cast<std::size_t>(n + (p < 0 ? p : 0)));
      if (p > 0) body += std::string(static_cast<std::size_t>(p), '0');
      if (p < 0) body += "." + digits.substr(static_cast<std::size_t>(n + p));
    } else {
      // Values below one have no zero before the point: 0.05 has n = 1 and p = -2, so one zero is
      // filled in and the result is .05.
      body = "." + std::string(static_cast<std::size_t>(-(n + p)), '0') + digits;
    }
  } else {
    body = digits.substr(0, 1);
    if (n > 1) body += "." + digits.substr(1);
    int shown = p + n - 1;
    char power[24];
    std::snprintf(power, sizeof power, "E%c%02d", shown < 0 ? '-' : '+', shown < 0 ? -shown : shown);
    body += power;
  }
  return sign + body + " ";
}

std::string ExpectedReport(const std::vector<CitationRecord>& records,
                           const std::string& file_name, const std::string& date) {
  std::string out;
  // Adds a carriage return and line feed to whatever it is given, so the "\n" and "\f" passed
  // below come out as that control character followed by the line end.
  auto line = [&out](const std::string& text) { out += text + "\r\n"; };
  for (int i = 0; i < 4; ++i) line("\n");
  line("------------------- Parking Citations --------------------");
  line("");
  line("Date printed:  " + date);
  line("Filename:      " + file_name);
  line("");
  line("THIS WEEKS CITATIONS:");
  line("");
  std::int64_t total_cents = 0;
  std::int64_t page = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CitationRecord& r = records[i];
    line("Citation number:   " + SingleItem(r.CitationNumber.Get()));
    line("");
    line("Violator   : " + TRIMMED(r.LastName) + "," + TRIMMED(r.FirstName));
    line("Address    : " + TRIMMED(r.Address));
    line("City, State: " + TRIMMED(r.City) + "," + TRIMMED(r.State));
    std::string vehicle = "Vehicle Information:VYR/" + TRIMMED(r.VYR);
    NextZone(vehicle);
    vehicle += "VMA/" + TRIMMED(r.VMA);
    NextZone(vehicle);
    vehicle += "VMO/" + TRIMMED(r.VMO);
    NextZone(vehicle);
    vehicle += "VCO/" + TRIMMED(r.VCO);
    line(vehicle);
    std::string plate = "License Number     :LIC/" + TRIMMED(r.LIC);
    NextZone(plate);
    plate += "LIS/" + TRIMMED(r.LIS);
    NextZone(plate);
    plate += "LIY/" + TRIMMED(r.LIY);
    line(plate);
    line("Amount Received: $" + SingleItem(r.AmountReceived.Get()));
    // Each amount is rounded to whole cents before it is added, so float error cannot build up:
    // 12.1 is held as about 12.1000004 and counts as 1210.
    total_cents += static_cast<std::int64_t>(
        std::nearbyint(static_cast<double>(r.AmountReceived.Get()) * 100.0));
    // A page ends after each fifth record. The closing total has its own page number, so ten
    // records give pages 1 to 3 and no records give page 1 alone.
    if ((i + 1) % 5 == 0) {
      line("PAGE " + WholeItem(++page));
      line("\f");
      line("");
      line("");
    }
  }
  line("");
  line("");
  line("Total amount received:  $" + CentsItem(total_cents));
  line("PAGE " + WholeItem(++page));
  line("\f");
  return out;
}

// Names, city and state are trimmed, but the address, vehicle and license fields keep their stored
// blanks, which also count towards the zones. The labels differ from the report's in wording and
// case, so the two layouts cannot share their lines.
std::vector<std::string> ListingLines(const CitationRecord& r, bool with_amount) {
  std::vector<std::string> lines;
  lines.push_back("Citation number:   " + SingleItem(r.CitationNumber.Get()));
  lines.push_back("");
  lines.push_back("Violator   : " + TRIMMED(r.LastName) + "," + TRIMMED(r.FirstName));
  lines.push_back("address    : " + STORED(r.Address));
  lines.push_back("City, State: " + TRIMMED(r.City) + "," + TRIMMED(r.State));
  std::string vehicle = "Vehicle information:" + STORED(r.VYR);
  NextZone(vehicle);
  vehicle += STORED(r.VMA);
  NextZone(vehicle);
  vehicle += STORED(r.VMO);
  NextZone(vehicle);
  vehicle += STORED(r.VCO);
  lines.push_back(vehicle);
  std::string plate = "License Number     :LIC/" + STORED(r.LIC);
  NextZone(plate);
  plate += "LIS/" + STORED(r.LIS);
  NextZone(plate);
  plate += "LIY/" + STORED(r.LIY);
  lines.push_back(plate);
  if (with_amount) lines.push_back("Amount received: $" + SingleItem(r.AmountReceived.Get()));
  return lines;
}

std::string TodayText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[48];
  // tm_mon counts from 0 and tm_year from 1900, hence the additions.
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

}  // namespace velmarik::bench
