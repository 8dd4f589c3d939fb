#include "ops/citation_export.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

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

  // Rows are written into the buffer until it holds kWriteSize bytes; the last row
  // always finds room behind them.
  std::vector<char> buffer(kWriteSize + kMostCitationRowBytes);
  std::string header;
  AppendCitationHeader(header);
  char* end = std::copy(header.begin(), header.end(), buffer.data());
  char* const full = buffer.data() + kWriteSize;
  std::unique_ptr<RecordStream> records = store->ReadRecords(progress.records, ScanEnd::WholeOnly);
  std::int64_t gathered = 0;
  while (const CitationRecord* record = records->Next()) {
    end = WriteCitationRow(end, *record);
    ++gathered;
    if (end >= full) {
      CheckStopRequest();
      WriteOutput(output, std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())),
                  progress);
      end = buffer.data();
      progress.written = gathered;
    }
  }
  CheckStopRequest();
  WriteOutput(output, std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())), progress);
  progress.written = gathered;
  if (records->EndedShort()) progress.shrank_to = store->RecordCount();
  records.reset();
  store->Close();
  // A signal that came during the last write is not lost.
  CheckStopRequest();
}

}  // namespace velmarik
