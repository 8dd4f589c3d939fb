#include "ops/citation_import.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <vector>

#include "console/host/host_errors.hpp"
#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/program_stop.hpp"
#include "db/citation_store.hpp"
#include "db/csv_format.hpp"
#include "db/new_database_file.hpp"
#include "db/record_spool.hpp"
#include "ops/csv_row_check.hpp"

namespace velmarik {

namespace {

// The threads, and the bytes of a piece of a regular file, for an import into a new
// database file, whose pieces' records wait in memory for their places.
constexpr std::size_t kNewFileThreads = 10;
constexpr std::size_t kNewFilePieceBytes = 160 * 1024;

// The records looked over between two looks at the stop signals.
constexpr std::int64_t kProgressRows = 1024;

// The CSV's bytes from a descriptor: a file, a pipe, a FIFO or a terminal. Each read
// waits first in the program's one wait until there is something to read, so that
// an ending signal also ends the wait for a writer that never writes. Every loop of
// the reader, whether it takes a field, skips an empty line or a separator, or skips
// the rest of a bad line, comes here for each buffer it uses up, so an ending signal
// is seen within one buffer whatever the input holds. A regular file is always
// ready, so its reads skip the wait.
class DescriptorSource : public CsvSource {
 public:
  explicit DescriptorSource(int fd) : fd_(fd) {
    struct stat status {};
    regular_file_ = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  }
  std::size_t Read(char* buffer, std::size_t size) override {
    while (true) {
      CheckStopRequest();
      if (!regular_file_ && WaitForDescriptor(fd_, Readiness::Readable, -1) == WaitResult::Woken) continue;
      ssize_t got = read(fd_, buffer, size);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR && errno != EAGAIN) RunTimeError(ReadWriteErrorNumber(errno));
    }
  }
  // The descriptor when it is a regular file, whose bytes can be read anywhere; else -1.
  int RegularFile() const { return regular_file_ ? fd_ : -1; }

 private:
  int fd_;
  bool regular_file_ = false;
};

// Checks the header and every row below it; the good records go to the spool until
// the first problem.
std::int64_t CheckRows(CsvReader& reader, DescriptorSource& source, RowCheckShape shape, RecordSpool& spool,
                       NewDatabaseFile* into, CitationCsvErrors& errors, ImportProgress& progress) {
  CitationCsvLayout layout;
  CsvRow row;
  if (!reader.ReadRow(row)) {
    errors.Add({1, "", "the file is empty: the first line names the columns"});
    return 0;
  }
  // Without the columns the rows cannot be read.
  const bool header_read = layout.ReadHeader(row, errors);
  if (std::string hint = SeparatorHint(row); !hint.empty()) progress.separator_hint = std::move(hint);
  if (!header_read) return 0;
  progress.warnings = layout.MissingColumnNotes();
  return CheckCsvRows(reader, source, layout, spool, errors, progress, shape, source.RegularFile(), into);
}

// Whether a citation carries a number to compare: NaN is no number, and neither is 0
// (or -0), which a blank field or a missing column gives.
bool IsNumber(float value) { return value == value && value != 0.0F; }

// How many of the spooled records carry a citation number that the store holds
// already. The spool's numbers are taken a chunk at a time, sorted, and each chunk
// is looked up by one pass over the store, so memory stays the same at any size;
// an empty store, the usual target, needs no pass at all.
template <typename Records>
std::int64_t CountNumbersHeld(Records& spool, CitationStore& store) {
  const std::int64_t stored = store.RecordCount();
  if (stored == 0 || spool.Count() == 0) return 0;
  constexpr std::size_t kChunk = std::size_t{1} << 18;  // 1 MiB of numbers
  std::vector<float> numbers;
  std::vector<bool> held;
  std::int64_t count = 0;
  spool.Rewind();
  for (bool more = true; more;) {
    numbers.clear();
    while (numbers.size() < kChunk) {
      const CitationRecord* record = spool.Next();
      if (record == nullptr) {
        more = false;
        break;
      }
      const float number = record->CitationNumber.Get();
      if (IsNumber(number)) numbers.push_back(number);
    }
    if (numbers.empty()) continue;
    std::sort(numbers.begin(), numbers.end());
    held.assign(numbers.size(), false);
    std::unique_ptr<RecordStream> records = store.ReadRecords(stored, ScanEnd::WholeOnly);
    std::int64_t seen = 0;
    while (const CitationRecord* record = records->Next()) {
      if (++seen % kProgressRows == 0) CheckStopRequest();
      const float number = record->CitationNumber.Get();
      if (!IsNumber(number)) continue;
      const auto first = std::lower_bound(numbers.begin(), numbers.end(), number);
      if (first == numbers.end() || *first != number || held[first - numbers.begin()]) continue;
      for (auto same = first; same != numbers.end() && *same == number; ++same) held[same - numbers.begin()] = true;
    }
    count += std::count(held.begin(), held.end(), true);
  }
  return count;
}

// Appends the checked records to the store a block at a time, as they come back.
template <typename Records>
void AppendRecords(Records& records, const StoreName& database, ImportProgress& progress) {
  progress.step = ImportStep::OpeningDatabase;
  std::unique_ptr<CitationStore> store = OpenCitationStore(database, StoreAccess::Append);
  progress.numbers_held = CountNumbersHeld(records, *store);
  progress.step = ImportStep::Spooling;
  records.Rewind(SpoolReading::Last);
  while (true) {
    progress.step = ImportStep::Spooling;
    const std::span<const CitationRecord> block = records.NextBlock();
    if (block.empty()) break;
    progress.step = ImportStep::Appending;
    // What was appended before a stop signal stays and is told as added.
    if (StopRequested()) store->KeepAppends(progress.added);
    CheckStopRequest();
    store->AppendRecords(block, progress.added);
    if (progress.on_progress) progress.on_progress();
  }
  progress.step = ImportStep::Appending;
  store->FinishAppends(progress.added);
  // A signal during the last append is not lost: the status tells of it.
  CheckStopRequest();
  store->Close();
}

}  // namespace

CitationCsvErrors ImportCitations(int csv, const StoreName& database, ImportProgress& progress) {
  CitationCsvErrors errors(kListedImportErrors);
  RowCheckShape shape{.threads = RowCheckThreads()};
  // Into a database file that does not exist yet, the records go straight to their
  // places in an unnamed file, named once every row is good. Each piece's records
  // wait in memory for their place meanwhile: the pieces are smaller then, and fewer
  // at once, so that the memory stays the same at any size.
  const std::unique_ptr<NewDatabaseFile> new_file = NewDatabaseFile::ForImport(database);
  if (new_file) {
    shape.threads = std::min<std::size_t>(shape.threads, kNewFileThreads);
    shape.file_piece_bytes = kNewFilePieceBytes;
  }
  progress.step = ImportStep::Spooling;
  // A stream of the spool for each thread that checks rows.
  RecordSpool spool(new_file ? 1 : shape.threads);
  progress.step = ImportStep::ReadingCsv;
  DescriptorSource source(csv);
  CsvReader reader(source);
  const std::int64_t checked = CheckRows(reader, source, shape, spool, new_file.get(), errors, progress);
  // A signal during the last buffer of the CSV ends the import as one before it does.
  CheckStopRequest();
  if (errors.Count() > 0) return errors;

  if (new_file) {
    progress.step = ImportStep::OpeningDatabase;
    new_file->Finish(checked);
    // A stop signal meanwhile leaves the database as it was: not there.
    CheckStopRequest();
    if (new_file->Name()) {
      progress.step = ImportStep::Appending;
      progress.added = checked;
      if (progress.on_progress) progress.on_progress();
      // A signal during the naming is not lost: the status tells of it.
      CheckStopRequest();
      return errors;
    }
    // Another program created the database meanwhile: the records are appended to it.
    NewDatabaseFile::Records records(*new_file, checked);
    AppendRecords(records, database, progress);
    return errors;
  }
  // The last checked records reach the spool before the database file is touched.
  progress.step = ImportStep::Spooling;
  spool.Rewind();
  AppendRecords(spool, database, progress);
  return errors;
}

}  // namespace velmarik
