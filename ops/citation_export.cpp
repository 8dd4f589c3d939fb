#include "ops/citation_export.hpp"

#include <limits.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/host/job_thread.hpp"
#include "console/host/host_errors.hpp"
#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/program_stop.hpp"
#include "db/citation_csv.hpp"
#include "db/citation_store.hpp"

namespace velmarik {

namespace {

// Records are taken in blocks of 6144, about 550 KiB of rows. Of a block of at least
// kHelpedRecords, the helper writes the rows of the last 11/20 and this thread those of
// the first 9/20, since it also takes the next block and writes the rows out; of a
// smaller block, which is not worth the helper's wake, this thread writes all.
constexpr std::size_t kBlockRecords = 6144;
constexpr std::size_t kHelpedRecords = 2048;
constexpr std::size_t OwnRecords(std::size_t count) { return count < kHelpedRecords ? count : count * 9 / 20; }
constexpr std::size_t kMostOwnRecords = std::max(kHelpedRecords - 1, OwnRecords(kBlockRecords));
constexpr std::size_t kMostHelperRecords = kBlockRecords - OwnRecords(kBlockRecords);
static_assert(kMostHelperRecords >= kHelpedRecords - OwnRecords(kHelpedRecords));

// How much one write may hand to the output without waiting inside the call. The
// program's one wait says when the output takes bytes again; a write that then
// waited itself could miss an ending signal that came just before it. A pipe that
// the wait finds writable takes PIPE_BUF bytes at once; a socket takes what it can
// (MSG_DONTWAIT); a file, a device or a terminal gets the whole block, which a
// signal interrupts (the ending signals restart no call).
enum class OutputKind { Pipe, Socket, Other };

// Writes the rows of `records`, line ends included, at `out`, which has room for
// kMostCitationRowBytes bytes for each; returns the end.
char* WriteCitationRows(char* out, std::span<const CitationRecord> records) {
  for (const CitationRecord& record : records) out = WriteCitationRow(out, record);
  return out;
}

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
  const OutputKind kind = KindOf(output);

  // The records are taken a block at a time into one of two buffers. The helper
  // writes the rows of the last part of a block while this thread writes those of
  // the first part and then takes the next block into the other buffer; then the
  // rows are written out in order. The room for the rows is for the longest ones,
  // and only the part that rows fill is ever touched.
  std::vector<CitationRecord> blocks[2] = {std::vector<CitationRecord>(kBlockRecords),
                                           std::vector<CitationRecord>(kBlockRecords)};
  // The header goes out with the first rows, as the first bytes of the first write.
  std::string header;
  AppendCitationHeader(header);
  const auto own_rows = std::make_unique_for_overwrite<char[]>(header.size() + kMostOwnRecords * kMostCitationRowBytes);
  const auto helper_rows = std::make_unique_for_overwrite<char[]>(kMostHelperRecords * kMostCitationRowBytes);
  // The helper: a thread that takes no signal. Where none can be had, this thread
  // writes every row. What the helper writes to is made before it, so that it is
  // there until the helper has ended, whatever ends the export.
  char* helper_end = nullptr;
  JobThread helper;

  std::unique_ptr<RecordStream> records = store->ReadRecords(progress.records, ScanEnd::WholeOnly);
  auto take_block = [&records](std::vector<CitationRecord>& block) { return records->Take(block); };
  char* own_start = std::copy(header.begin(), header.end(), own_rows.get());
  std::size_t count = take_block(blocks[0]);
  // No records at all: the header alone.
  if (count == 0) WriteOutput(output, kind, header, progress);
  for (std::size_t current = 0; count > 0; current ^= 1) {
    const std::span<const CitationRecord> taken(blocks[current].data(), count);
    const std::size_t own = OwnRecords(count);
    const std::span<const CitationRecord> rest = taken.subspan(own);
    const bool helped = !rest.empty() && helper.Give([&helper_end, rest, rows = helper_rows.get()] {
      helper_end = WriteCitationRows(rows, rest);
    });
    const char* own_end = WriteCitationRows(own_start, taken.first(own));
    own_start = own_rows.get();
    const std::size_t next_count = take_block(blocks[current ^ 1]);
    // The first part goes out while the helper may still write the last.
    WriteOutput(output, kind, std::string_view(own_rows.get(), static_cast<std::size_t>(own_end - own_rows.get())),
                progress);
    progress.written += static_cast<std::int64_t>(own);
    if (!rest.empty()) {
      // Without a helper, this thread writes the last part's rows itself.
      if (helped) {
        helper.Await();
      } else {
        helper_end = WriteCitationRows(helper_rows.get(), rest);
      }
      WriteOutput(output, kind,
                  std::string_view(helper_rows.get(), static_cast<std::size_t>(helper_end - helper_rows.get())),
                  progress);
      progress.written += static_cast<std::int64_t>(rest.size());
    }
    if (progress.on_progress) progress.on_progress();
    count = next_count;
  }
  if (records->EndedShort()) progress.shrank_to = store->RecordCount();
  records.reset();
  store->Close();
  // A signal that came during the last write is not lost.
  CheckStopRequest();
}

}  // namespace velmarik
