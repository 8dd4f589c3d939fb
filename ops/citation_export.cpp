#include "ops/citation_export.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "console/host/host_errors.hpp"
#include "console/host/signals.hpp"
#include "console/program_stop.hpp"
#include "db/citation_csv.hpp"
#include "db/citation_store.hpp"

namespace velmarik {

namespace {

// Rows are gathered and written 64 KiB at a time.
constexpr std::size_t kWriteSize = 64 * 1024;

void WriteOutput(int output, std::string_view bytes, ExportProgress& progress) {
  while (!bytes.empty()) {
    ssize_t put = write(output, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) {
      CheckStopRequest();
      continue;
    }
    if (put <= 0) {
      progress.output_failed = true;
      progress.output_closed = put < 0 && errno == EPIPE;
      RunTimeError(put < 0 ? WriteErrorNumber(errno) : 61);
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

void ExportCitations(const StoreName& database, int output, ExportProgress& progress) {
  std::unique_ptr<CitationStore> store = OpenCitationStore(database, StoreAccess::Read);
  progress.records = store->RecordCount();
  progress.tail_bytes = store->PartialRecordBytes();

  std::string text;
  text.reserve(kWriteSize + 1024);
  AppendCitationHeader(text);
  std::unique_ptr<RecordStream> records = store->ReadRecords(progress.records, ScanEnd::WholeOnly);
  std::int64_t gathered = 0;
  while (const CitationRecord* record = records->Next()) {
    AppendCitationRow(text, *record);
    ++gathered;
    if (text.size() >= kWriteSize) {
      CheckStopRequest();
      WriteOutput(output, text, progress);
      text.clear();
      progress.written = gathered;
    }
  }
  CheckStopRequest();
  WriteOutput(output, text, progress);
  progress.written = gathered;
  if (records->EndedShort()) progress.shrank_to = store->RecordCount();
  records.reset();
  store->Close();
  // A signal that came during the last write is not lost.
  CheckStopRequest();
}

}  // namespace velmarik
