#include "ops/search.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "console/ascii_case.hpp"
#include "console/console.hpp"
#include "console/prompted_input.hpp"
#include "console/work_area.hpp"
#include "db/citation_record.hpp"
#include "db/citation_store.hpp"
#include "ops/citation_detail.hpp"

namespace velmarik {
namespace {

// True when `upper_text`, upper-cased already, occurs in the upper-cased `field`.
bool ContainsUpperCased(std::string_view field, std::string_view upper_text) {
  if (upper_text.size() > field.size()) return false;
  for (std::size_t start = 0; start + upper_text.size() <= field.size(); ++start) {
    std::size_t i = 0;
    while (i < upper_text.size() && UpperAscii(field[start + i]) == upper_text[i]) ++i;
    if (i == upper_text.size()) return true;
  }
  return false;
}

enum SearchCategory : std::int16_t { kPlate = 1, kName = 2 };

}  // namespace

void SearchCitations(Console& console, const StoreName& database) {
  std::int16_t category = 0;
  bool found = false;

  StartWorkArea(console, "Enter search category and content...", 5);
  for (const char* line : {"", "Select a search category:", "", "  1) Search for LICENSE PLATE",
                           "  2) Search for NAME", "", ""}) {
    console.PrintString(line, ItemEnd::NewLine);
  }
  while (category < kPlate || category > kName) {
    PromptedInput(console, "Category (1-2):  ", &category);
  }
  console.PrintString("", ItemEnd::NewLine);
  std::string search_text;
  PromptedInput(console, "Enter string to be searched for:  ", &search_text);
  console.PrintString("", ItemEnd::NewLine);
  console.PrintString("Search results:", ItemEnd::NewLine);
  console.PrintString("", ItemEnd::NewLine);

  std::unique_ptr<CitationStore> store = OpenCitationStore(database, StoreAccess::Record);
  // Counted once: only the whole records present when the search starts are looked
  // at, read a block at a time.
  std::unique_ptr<RecordStream> records = store->ReadRecords(store->RecordCount());
  // The comparison works on an upper-cased copy of the text, made once.
  const std::string upper_text = UpperAscii(search_text);
  while (const CitationRecord* record = records->Next()) {
    std::string_view field = category == kPlate ? Stored(record->LIC) : Stored(record->LastName);
    if (!ContainsUpperCased(field, upper_text)) continue;
    found = true;
    ScreenUpdate update(console.Screen());
    CitationDetail(console, *record);
    if (category == kPlate) AmountLine(console, *record);
  }
  records.reset();
  store->Close();

  if (!found) {
    // The text as the operator typed it, in red; the comparison ignored its case.
    console.SetForeground(4);
    console.PrintString(search_text, ItemEnd::Stay);
    console.SetForeground(7);
    console.PrintString(" not found in ", ItemEnd::Stay);
    console.PrintString(database.name, ItemEnd::Stay);
    console.PrintString(" database", ItemEnd::NewLine);
  }

  console.ResetScrollArea();
  console.MoveCursor(25, 1);
  std::string ignored;
  PromptedInput(console, "Press Enter to return to main menu...", &ignored,
                InputOptions{.keep_line = true});
}

}  // namespace velmarik
