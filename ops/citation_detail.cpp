#include "ops/citation_detail.hpp"

#include "console/console.hpp"
#include "db/citation_record.hpp"

namespace velmarik {

void CitationDetail(Console& console, const CitationRecord& record) {
  // The lines of one citation reach the terminal together: nothing waits between
  // them, and one write instead of one per item keeps long listings quick.
  ScreenUpdate update(console.Screen());
  console.SetForeground(2);
  CitationNumberLine(console, record);
  console.SetForeground(7);
  console.PrintString("", ItemEnd::NewLine);

  ViolatorLine(console, record);

  // The address keeps its pad blanks, so this line always has the same length.
  console.PrintString("address    : ", ItemEnd::Stay);
  console.PrintString(Stored(record.Address), ItemEnd::NewLine);

  CityStateLine(console, record);

  // The vehicle and plate fields are shown whole and line up in the print zones.
  console.PrintString("Vehicle information:", ItemEnd::Stay);
  console.PrintString(Stored(record.VYR), ItemEnd::NextZone);
  console.PrintString(Stored(record.VMA), ItemEnd::NextZone);
  console.PrintString(Stored(record.VMO), ItemEnd::NextZone);
  console.PrintString(Stored(record.VCO), ItemEnd::NewLine);

  LabelledValuesLine(console, "License Number     :",
                     {{"LIC/", Stored(record.LIC)}, {"LIS/", Stored(record.LIS)}, {"LIY/", Stored(record.LIY)}});
}

void AmountLine(Console& console, const CitationRecord& record) {
  console.PrintString("Amount received: $", ItemEnd::Stay);
  console.PrintSingle(record.AmountReceived.Get(), ItemEnd::NewLine);
}

void CitationNumberLine(Console& console, const CitationRecord& record) {
  console.PrintString("Citation number:   ", ItemEnd::Stay);
  console.PrintSingle(record.CitationNumber.Get(), ItemEnd::NewLine);
}

void ViolatorLine(Console& console, const CitationRecord& record) {
  console.PrintString("Violator   : ", ItemEnd::Stay);
  console.PrintString(Trimmed(record.LastName), ItemEnd::Stay);
  console.PrintString(",", ItemEnd::Stay);
  console.PrintString(Trimmed(record.FirstName), ItemEnd::NewLine);
}

void CityStateLine(Console& console, const CitationRecord& record) {
  console.PrintString("City, State: ", ItemEnd::Stay);
  console.PrintString(Trimmed(record.City), ItemEnd::Stay);
  console.PrintString(",", ItemEnd::Stay);
  console.PrintString(Trimmed(record.State), ItemEnd::NewLine);
}

void LabelledValuesLine(Console& console, std::string_view lead, std::initializer_list<LabelledValue> values) {
  console.PrintString(lead, ItemEnd::Stay);
  std::size_t left = values.size();
  for (const LabelledValue& labelled : values) {
    console.PrintString(labelled.label, ItemEnd::Stay);
    console.PrintString(labelled.value, --left == 0 ? ItemEnd::NewLine : ItemEnd::NextZone);
  }
}

}  // namespace velmarik
