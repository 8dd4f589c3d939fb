#include "ops/citation_export.hpp"

#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "console/host/host_errors.hpp"
#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/program_stop.hpp"
#include "db/citation_csv.hpp"
#include "db/citation_store.hpp"

namespace velmarik {

namespace {

// Rows are gathered and written 256 KiB at a time, so that a large export makes few
// calls for its output.
constexpr std::size_t kWriteSize = 256 * 1024;

// How much one write may hand to the output without waiting inside the call. The
// program's one wait says when the output takes bytes again; a write that then
// waited itself could miss an ending signal that came just before it. A pipe that
// the wait finds writable takes PIPE_BUF bytes at once; a socket takes what it can
// (MSG_DONTWAIT); a file, a device or a terminal gets the whole block, which a
// signal interrupts (the ending signals restart no call).
enum class OutputKind { Pipe, Socket, Other };

OutputKind KindOf(int output) {
  struct stat status {};
  if (fstat(output, &status) != 0) return OutputKind::Other;
  if (S_ISFIFO(status.st_mode)) return OutputKind::Pipe;
  if (S_ISSOCK(status.st_mode)) return OutputKind::Socket;
  return OutputKind::Other;
}

void WriteOutput(int output, OutputKind kind, std::string_view bytes, ExportProgress& progress) {
  while (!bytes.empty()) {
    // Waiting for a reader that never reads ends with an ending signal.
    CheckStopRequest();
    if (WaitForDescriptor(output, Readiness::Writable, -1) == WaitResult::Woken) continue;
    ssize_t put;
    if (kind == OutputKind::Socket) {
      put = send(output, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    } else {
      put = write(output, bytes.data(), kind == OutputKind::Pipe ? std::min<std::size_t>(bytes.size(), PIPE_BUF)
                                                                  : bytes.size());
    }
    if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (put <= 0) {
      progress.output_failed = true;
      progress.output_closed = put < 0 && errno == EPIPE;
      RunTimeError(put < 0 ? ReadWriteErrorNumber(errno) : 61);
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
  const OutputKind kind = KindOf(output);
  std::unique_ptr<RecordStream> records = store->ReadRecords(progress.records, ScanEnd::WholeOnly);
  std::int64_t gathered = 0;
  while (const CitationRecord* record = records->Next()) {
    end = WriteCitationRow(end, *record);
    ++gathered;
    if (end >= full) {
      WriteOutput(output, kind, std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())),
                  progress);
      end = buffer.data();
      progress.written = gathered;
      if (progress.on_progress) progress.on_progress();
    }
  }
  WriteOutput(output, kind, std::string_view(buffer.data(), static_cast<std::size_t>(end - buffer.data())),
              progress);
  progress.written = gathered;
  if (records->EndedShort()) progress.shrank_to = store->RecordCount();
  records.reset();
  store->Close();
  // A signal that came during the last write is not lost.
  CheckStopRequest();
}

}  // namespace velmarik
