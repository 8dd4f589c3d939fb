#include "ops/citation_entry.hpp"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "console/ascii_case.hpp"
#include "console/console.hpp"
#include "console/prompted_input.hpp"
#include "console/work_area.hpp"
#include "db/citation_record.hpp"
#include "db/citation_store.hpp"

namespace velmarik {
namespace {

// One entry of the form: its label, which is also its prompt, where the label
// stands, and how the label ends when the form is drawn.
struct FormEntry {
  const char* label;
  int row;
  int column;
  ItemEnd ending;
};

// The entries in the order they are asked for. The zone endings blank the cells
// behind the labels, which wipes part of the previous citation on the next pass.
constexpr FormEntry kCitationForm[] = {
    {"1) LIC/", 8, 1, ItemEnd::NextZone},
    {"2) LIS/", 8, 20, ItemEnd::NextZone},
    {"3) LIY/", 8, 40, ItemEnd::NextZone},
    {"4) VYR/", 8, 60, ItemEnd::NextZone},
    {"5) VMA/", 10, 1, ItemEnd::NextZone},
    {"6) VMO/", 10, 20, ItemEnd::NextZone},
    {"7) VCO/", 10, 40, ItemEnd::NextZone},
    {"8) Last Name /", 12, 1, ItemEnd::NewLine},
    {"9) First Name/", 12, 35, ItemEnd::NextZone},
    {"10) Address/", 14, 1, ItemEnd::NextZone},
    {"11) City/", 16, 1, ItemEnd::NextZone},
    {"12) State/", 16, 36, ItemEnd::NewLine},
    {"13) ZIP/", 16, 50, ItemEnd::NewLine},
    {"14) Amount received:      ", 18, 1, ItemEnd::NewLine},
    {"15) citation number:", 20, 1, ItemEnd::NewLine},
    {"16) Exit (y/n) ?", 22, 1, ItemEnd::NewLine},
};
constexpr int kEntryCount = static_cast<int>(std::size(kCitationForm));

constexpr int kLabelColour = 7;
constexpr int kActiveLabelColour = 15;

}  // namespace

void DrawCitationForm(Console& console) {
  for (const FormEntry& entry : kCitationForm) {
    console.SetForeground(kLabelColour);
    console.MoveCursor(entry.row, entry.column);
    console.PrintString(entry.label, entry.ending);
  }
}

void AddCitations(Console& console, const StoreName& database) {
  StartWorkArea(console, "Enter parking data....", 5);
  console.PrintString("", ItemEnd::NewLine);
  console.PrintString("Enter new parking citation information (without commas)", ItemEnd::NewLine);
  console.PrintString("", ItemEnd::NewLine);

  std::unique_ptr<CitationStore> store = OpenCitationStore(database, StoreAccess::Record);

  // The buffer is filled completely on every pass, so it is set up only once.
  CitationRecord record;
  float amount_received = 0.0F;
  float citation_number = 0.0F;
  std::string exit_answer;
  const InputTarget targets[] = {
      Field(record.LIC),      Field(record.LIS),       Field(record.LIY),
      Field(record.VYR),      Field(record.VMA),       Field(record.VMO),
      Field(record.VCO),      Field(record.LastName),  Field(record.FirstName),
      Field(record.Address),  Field(record.City),      Field(record.State),
      Field(record.ZIP),      &amount_received,        &citation_number,
      &exit_answer,
  };
  static_assert(std::size(targets) == std::size(kCitationForm));

  // The number of the record written last: the database may have grown through another
  // program between two passes, so the count comes from the append itself.
  std::int64_t record_counter = store->RecordCount();
  for (;;) {
    DrawCitationForm(console);
    for (int i = 0; i < kEntryCount; ++i) {
      const FormEntry& entry = kCitationForm[i];
      console.SetForeground(kActiveLabelColour);
      console.MoveCursor(entry.row, entry.column);
      PromptedInput(console, entry.label, targets[i]);
      console.SetForeground(kLabelColour);
      console.MoveCursor(entry.row, entry.column);
      console.PrintString(entry.label, ItemEnd::NewLine);
    }
    record.AmountReceived.Set(amount_received);
    record.CitationNumber.Set(citation_number);
    // The citation is kept whatever the answer, before the answer is looked at.
    record_counter = store->AppendRecord(record);

    if (!exit_answer.empty() && UpperAscii(exit_answer.front()) == 'Y') break;
  }

  console.PrintWholeNumber(record_counter, ItemEnd::Stay);
  console.PrintString(" total records on file", ItemEnd::NewLine);
  store->Close();
}

}  // namespace velmarik
