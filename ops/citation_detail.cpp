#include "ops/citation_detail.hpp"

#include "console/console.hpp"
#include "db/citation_record.hpp"

namespace velmarik {

void CitationDetail(Console& console, const CitationRecord& record) {
  // The lines of one citation reach the terminal together: nothing waits between
  // them, and one write instead of one per item keeps long listings quick.
  ScreenUpdate update(console.Screen());
  console.SetForeground(2);
  console.PrintString("Citation number:   ", ItemEnd::Stay);
  console.PrintSingle(record.CitationNumber.Get(), ItemEnd::NewLine);
  console.SetForeground(7);
  console.PrintString("", ItemEnd::NewLine);

  console.PrintString("Violator   : ", ItemEnd::Stay);
  console.PrintString(Trimmed(record.LastName), ItemEnd::Stay);
  console.PrintString(",", ItemEnd::Stay);
  console.PrintString(Trimmed(record.FirstName), ItemEnd::NewLine);

  // The address keeps its pad blanks, so this line always has the same length.
  console.PrintString("address    : ", ItemEnd::Stay);
  console.PrintString(Stored(record.Address), ItemEnd::NewLine);

  console.PrintString("City, State: ", ItemEnd::Stay);
  console.PrintString(Trimmed(record.City), ItemEnd::Stay);
  console.PrintString(",", ItemEnd::Stay);
  console.PrintString(Trimmed(record.State), ItemEnd::NewLine);

  // The vehicle and plate fields are shown whole and line up in the print zones.
  console.PrintString("Vehicle information:", ItemEnd::Stay);
  console.PrintString(Stored(record.VYR), ItemEnd::NextZone);
  console.PrintString(Stored(record.VMA), ItemEnd::NextZone);
  console.PrintString(Stored(record.VMO), ItemEnd::NextZone);
  console.PrintString(Stored(record.VCO), ItemEnd::NewLine);

  console.PrintString("License Number     :", ItemEnd::Stay);
  console.PrintString("LIC/", ItemEnd::Stay);
  console.PrintString(Stored(record.LIC), ItemEnd::NextZone);
  console.PrintString("LIS/", ItemEnd::Stay);
  console.PrintString(Stored(record.LIS), ItemEnd::NextZone);
  console.PrintString("LIY/", ItemEnd::Stay);
  console.PrintString(Stored(record.LIY), ItemEnd::NewLine);
}

void AmountLine(Console& console, const CitationRecord& record) {
  console.PrintString("Amount received: $", ItemEnd::Stay);
  console.PrintSingle(record.AmountReceived.Get(), ItemEnd::NewLine);
}

}  // namespace velmarik
