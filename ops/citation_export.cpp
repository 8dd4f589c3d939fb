#include "ops/citation_export.hpp"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "console/host/host_errors.hpp"
#include "console/host/signals.hpp"
#include "console/program_stop.hpp"
#include "db/citation_csv.hpp"
#include "db/database_file.hpp"
#include "db/record_scan.hpp"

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

void ExportCitations(const std::string& name, int output, ExportProgress& progress) {
  DatabaseFile file;
  file.OpenDatabase(name, FileAccess::ReadAccess);
  const std::int64_t length = file.FileLength();
  progress.records = length / static_cast<std::int64_t>(kRecordSize);
  progress.tail_bytes = length % static_cast<std::int64_t>(kRecordSize);

  std::string text;
  text.reserve(kWriteSize + 1024);
  AppendCitationHeader(text);
  RecordScan scan(file, progress.records, ScanEnd::WholeOnly);
  std::int64_t gathered = 0;
  while (const CitationRecord* record = scan.Next()) {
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
  if (scan.EndedShort()) progress.shrank_to = file.RecordCount();
  file.CloseDatabase();
  // A signal that came during the last write is not lost.
  CheckStopRequest();
}

}  // namespace velmarik
