#include "ops/record_viewer.hpp"

#include <cstdint>
#include <memory>
#include <string>

#include "console/console.hpp"
#include "console/prompted_input.hpp"
#include "console/work_area.hpp"
#include "db/citation_record.hpp"
#include "db/citation_store.hpp"
#include "ops/citation_detail.hpp"

namespace velmarik {
namespace {

// Waits for Enter; whatever is typed is thrown away.
void Pause(Console& console) {
  std::string ignored;
  PromptedInput(console, "", &ignored);
}

}  // namespace

void ViewCitations(Console& console, const StoreName& database) {
  StartWorkArea(console, "Press Enter to continue...", 6);
  console.PrintString("", ItemEnd::NewLine);
  console.PrintString("This option lets you view your parking data base", ItemEnd::Stay);
  console.PrintString(" one record at at time.", ItemEnd::NewLine);
  console.PrintString("", ItemEnd::NewLine);

  std::unique_ptr<CitationStore> store = OpenCitationStore(database, StoreAccess::Record);
  // Counted once: only the whole records present when the viewer starts are shown,
  // and a partial record at the end never is.
  const std::int64_t record_count = store->RecordCount();
  CitationRecord record;
  for (std::int64_t n = 1; n <= record_count; ++n) {
    store->ReadRecord(n, record);
    {
      ScreenUpdate update(console.Screen());
      CitationDetail(console, record);
      AmountLine(console, record);
    }
    Pause(console);
  }
  store->Close();

  console.PrintString("** End of file reached **", ItemEnd::NewLine);
  Pause(console);
}

}  // namespace velmarik
