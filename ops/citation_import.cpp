#include "ops/citation_import.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "console/host/host_errors.hpp"
#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/program_stop.hpp"
#include "db/csv_format.hpp"
#include "db/citation_store.hpp"
#include "db/record_spool.hpp"

namespace velmarik {

namespace {

// The CSV's bytes from a descriptor: a file, a pipe, a FIFO or a terminal. Each read
// waits first in the program's one wait until there is something to read, so that
// an ending signal also ends the wait for a writer that never writes. Every loop of
// the reader, whether it takes a field, skips an empty line or a separator, or skips
// the rest of a bad line, comes here for each buffer it uses up, so an ending signal
// is seen within one buffer whatever the input holds.
class DescriptorSource : public CsvSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    while (true) {
      CheckStopRequest();
      if (WaitForDescriptor(fd_, Readiness::Readable, -1) == WaitResult::Woken) continue;
      ssize_t got = read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR && errno != EAGAIN) RunTimeError(ReadWriteErrorNumber(errno));
    }
  }

 private:
  int fd_;
};

// Checks every row; the good records go to the spool until the first problem.
void CheckRows(CsvReader& reader, RecordSpool& spool, CitationCsvErrors& errors,
               ImportProgress& progress) {
  CitationCsvLayout layout;
  CsvRow row;
  if (!reader.ReadRow(row)) {
    errors.Add({1, "", "the file is empty: the first line names the columns"});
    return;
  }
  // Without the columns the rows cannot be read.
  if (!layout.ReadHeader(row, errors)) return;
  CitationRecord record;
  while (reader.ReadRow(row)) {
    ++progress.rows;
    if (!layout.ReadRow(row, record, errors) || errors.Count() > 0) continue;
    progress.step = ImportStep::Spooling;
    spool.Add(record);
    progress.step = ImportStep::ReadingCsv;
  }
}

}  // namespace

CitationCsvErrors ImportCitations(int csv, const StoreName& database, ImportProgress& progress) {
  CitationCsvErrors errors(kListedImportErrors);
  progress.step = ImportStep::Spooling;
  RecordSpool spool;
  progress.step = ImportStep::ReadingCsv;
  DescriptorSource source(csv);
  CsvReader reader(source);
  CheckRows(reader, spool, errors, progress);
  // A signal during the last buffer of the CSV ends the import as one before it does.
  CheckStopRequest();
  if (errors.Count() > 0) return errors;

  // The last checked records reach the spool before the database file is touched.
  progress.step = ImportStep::Spooling;
  spool.Rewind();
  progress.step = ImportStep::OpeningDatabase;
  std::unique_ptr<CitationStore> store = OpenCitationStore(database, StoreAccess::Append);
  // The records go to the store a block at a time, as they come back from the spool.
  std::vector<CitationRecord> batch;
  batch.reserve(RecordSpool::kBlockRecords);
  bool spooled = true;
  while (spooled) {
    progress.step = ImportStep::Spooling;
    batch.clear();
    while (batch.size() < RecordSpool::kBlockRecords) {
      const CitationRecord* record = spool.Next();
      if (record == nullptr) {
        spooled = false;
        break;
      }
      batch.push_back(*record);
    }
    progress.step = ImportStep::Appending;
    CheckStopRequest();
    store->AppendRecords(batch, progress.added);
  }
  store->FinishAppends(progress.added);
  // A signal during the last append is not lost: the status tells of it.
  CheckStopRequest();
  store->Close();
  return errors;
}

}  // namespace velmarik
