#include "ops/citation_report.hpp"

#include <memory>
#include <string_view>

#include "console/console.hpp"
#include "console/host/signals.hpp"
#include "console/program_stop.hpp"
#include "console/prompted_input.hpp"
#include "console/text_functions.hpp"
#include "db/citation_record.hpp"
#include "db/citation_store.hpp"
#include "ops/cents_total.hpp"
#include "ops/citation_detail.hpp"
#include "ops/report_line_bytes.hpp"

namespace velmarik {

namespace {

constexpr int kOverflow = 6;
constexpr std::int64_t kCitationsPerPage = 5;

// A print statement of one string item, sent to the printer.
void PrintLine(Console& console, std::string_view text) {
  console.SelectPrinter();
  console.PrintString(text, ItemEnd::NewLine);
}

void PrintPageLine(Console& console, std::int64_t page_number) {
  console.SelectPrinter();
  console.PrintString("PAGE ", ItemEnd::Stay);
  console.PrintWholeNumber(page_number, ItemEnd::NewLine);
}

void PrintHeader(Console& console, const std::string& database_file_name) {
  PrintLine(console, "------------------- Parking Citations --------------------");
  PrintLine(console, "");
  console.SelectPrinter();
  console.PrintString("Date printed:  ", ItemEnd::Stay);
  console.PrintString(DateText(), ItemEnd::NewLine);
  console.SelectPrinter();
  console.PrintString("Filename:      ", ItemEnd::Stay);
  console.PrintString(database_file_name, ItemEnd::NewLine);
  PrintLine(console, "");
  PrintLine(console, "THIS WEEKS CITATIONS:");
  PrintLine(console, "");
}

// The eight lines of one citation. The zone moves put the vehicle and plate
// labels on the 14-column zones whatever the length of the values before them.
void PrintCitation(Console& console, const CitationRecord& record) {
  console.SelectPrinter();
  CitationNumberLine(console, record);

  PrintLine(console, "");

  console.SelectPrinter();
  ViolatorLine(console, record);

  console.SelectPrinter();
  console.PrintString("Address    : ", ItemEnd::Stay);
  console.PrintString(Trimmed(record.Address), ItemEnd::NewLine);

  console.SelectPrinter();
  CityStateLine(console, record);

  console.SelectPrinter();
  LabelledValuesLine(console, "Vehicle Information:",
                     {{"VYR/", Trimmed(record.VYR)},
                      {"VMA/", Trimmed(record.VMA)},
                      {"VMO/", Trimmed(record.VMO)},
                      {"VCO/", Trimmed(record.VCO)}});

  console.SelectPrinter();
  LabelledValuesLine(console, "License Number     :",
                     {{"LIC/", Trimmed(record.LIC)}, {"LIS/", Trimmed(record.LIS)}, {"LIY/", Trimmed(record.LIY)}});

  console.SelectPrinter();
  console.PrintString("Amount Received: $", ItemEnd::Stay);
  console.PrintSingle(record.AmountReceived.Get(), ItemEnd::NewLine);
}

// "PAGE " and the page number, a form feed line and two empty lines.
void PrintPageEnd(Console& console, std::int64_t page_number) {
  PrintPageLine(console, page_number);
  PrintLine(console, CharText(12));
  PrintLine(console, "");
  PrintLine(console, "");
}

}  // namespace

void PrintCitations(Console& console, const StoreName& database) {
  console.SetScrollArea(5, 23);
  console.PrintString("", ItemEnd::NewLine);
  console.PrintString("This option sends the contents of ", ItemEnd::Stay);
  console.PrintString(database.name, ItemEnd::Stay);
  console.PrintString(" to your printer.", ItemEnd::NewLine);
  console.ResetScrollArea();
  console.MoveCursor(25, 1);
  std::string answer;
  PromptedInput(console, "Enter P to print or R to return to main menu:  ", &answer,
                InputOptions{.question_mark = false, .keep_line = true});
  console.SetScrollArea(5, 23);
  if (answer != "P" && answer != "p") return;
  console.Printer().NameJob("VELMARIK " + database.name);

  // The destructor closes the store when an error ends the program mid-report.
  std::unique_ptr<CitationStore> store = OpenCitationStore(database, StoreAccess::Record);
  // Counted once: records added by another program meanwhile wait for the next report.
  std::unique_ptr<RecordStream> records = store->ReadRecords(store->RecordCount());

  for (int i = 0; i < 4; ++i) PrintLine(console, CharText(10));
  PrintHeader(console, database.name);

  // A file or a spool job takes the report in large writes: there the citations'
  // lines are built as the printer's bytes in one pass, which is what keeps a long
  // report to a file as quick as copying it. A printer gets each line as a
  // statement of its own. The printer is open now and knows which it is.
  PrinterControl& printer = console.Printer();
  const bool whole_lines = printer.GathersStatements();

  std::int64_t record_counter = 0;
  std::int64_t page_number = 0;
  CentsTotal total;
  for (;;) {
    // A long report to a fast printer never waits, so a SIGTERM or SIGHUP is
    // looked for here rather than only at the next line entry.
    CheckStopRequest();
    const CitationRecord* next = records->Next();
    if (next == nullptr) break;
    const CitationRecord& record = *next;
    ++record_counter;
    // A citation with a control byte in a field goes by its print items all the same.
    bool built = false;
    if (whole_lines) {
      const std::size_t size = CitationLineBytes(record, printer.StatementRoom(kReportLinesRoom));
      printer.TakeStatementBytes(size);
      built = size > 0;
    }
    if (!built) PrintCitation(console, record);
    // The total is kept in exact cents; only an amount that no whole number of
    // cents can hold (not a finite number) stops the report, after its amount
    // line, as an overflow.
    if (!total.Add(record.AmountReceived.Get())) RunTimeError(kOverflow);
    if (record_counter % kCitationsPerPage == 0) {
      ++page_number;
      if (whole_lines) {
        printer.TakeStatementBytes(PageEndBytes(page_number, printer.StatementRoom(kReportLinesRoom)));
      } else {
        PrintPageEnd(console, page_number);
      }
    }
  }

  PrintLine(console, "");
  PrintLine(console, "");
  console.SelectPrinter();
  console.PrintString("Total amount received:  $", ItemEnd::Stay);
  console.PrintNumberText(total.Text(), ItemEnd::NewLine);
  ++page_number;
  PrintPageLine(console, page_number);
  PrintLine(console, CharText(12));
  // A spool job is handed over now, so the report prints without waiting for the
  // program to end.
  console.Printer().FinishJob();
  records.reset();
  store->Close();
}

}  // namespace velmarik
