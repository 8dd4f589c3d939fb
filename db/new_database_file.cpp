#include "db/new_database_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "console/host/host_errors.hpp"
#include "console/host/retrying_io.hpp"
#include "console/program_stop.hpp"
#include "db/database_file.hpp"

namespace velmarik {

namespace {

off_t RecordOffset(std::int64_t index) { return static_cast<off_t>(index) * static_cast<off_t>(kRecordSize); }

// The disk is started on whole steps of the file, in order, each once all its bytes
// are written: a page that two pieces' records share is then not written out before
// the second piece's records are in it (and again after), and the disk gets few,
// large writes.
constexpr off_t kDiskStep = off_t{4} << 20;

}  // namespace

std::unique_ptr<NewDatabaseFile> NewDatabaseFile::ForImport(const StoreName& name) {
  if (name.OnServer()) return nullptr;
  std::string path;
  const int fd = OpenUnnamedDatabaseFile(name.name, path);
  if (fd < 0) return nullptr;
  return std::make_unique<NewDatabaseFile>(fd, std::move(path));
}

NewDatabaseFile::~NewDatabaseFile() { close(fd_); }

void NewDatabaseFile::MakeRoomFor(std::int64_t records) {
  // The file's size stays, so that a limit on it cannot stop the program here.
  if (records > 0 && fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, RecordOffset(records)) == 0) {
    room_end_ = std::max(room_end_, RecordOffset(records));
  }
}

void NewDatabaseFile::WriteAt(std::int64_t first, std::span<const CitationRecord> records) {
  if (records.empty() || failure_.load(std::memory_order_relaxed) != 0) return;
  const std::size_t bytes = records.size() * kRecordSize;
  int error = 0;
  const std::size_t done = PwriteWhole(fd_, records.data(), bytes, RecordOffset(first), error);
  if (error != 0 || done < bytes) {
    int none = 0;
    failure_.compare_exchange_strong(none, error != 0 ? ReadWriteErrorNumber(error) : 61);
    return;
  }
  StartDiskThrough(RecordOffset(first), RecordOffset(first) + static_cast<off_t>(bytes));
}

void NewDatabaseFile::StartDiskThrough(off_t start, off_t end) {
  off_t from = 0;
  off_t through = 0;
  {
    const std::lock_guard<std::mutex> lock(written_mutex_);
    auto [place, added] = written_.try_emplace(start, end);
    if (!added) place->second = std::max(place->second, end);
    // Records read again may be written over those written before.
    while (!written_.empty() && written_.begin()->first <= written_from_start_) {
      written_from_start_ = std::max(written_from_start_, written_.begin()->second);
      written_.erase(written_.begin());
    }
    through = written_from_start_ / kDiskStep * kDiskStep;
    if (through <= started_) return;
    from = std::exchange(started_, through);
  }
  // So that the sync at the end finds them written; the rest waits for that sync.
  sync_file_range(fd_, from, through - from, SYNC_FILE_RANGE_WRITE);
}

void NewDatabaseFile::Finish(std::int64_t count) {
  if (const int failure = failure_.load()) RunTimeError(failure);
  // Cutting frees room and needs none. On ext4 it also frees the room taken beyond
  // the end; other file systems may keep that room past the size until a hole is
  // made there (ext4 makes none past the size, and needs none).
  const off_t end = RecordOffset(count);
  while (ftruncate(fd_, end) != 0) {
    if (errno != EINTR) RunTimeError(ReadWriteErrorNumber(errno));
  }
  if (room_end_ > end) fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, end, room_end_ - end);
}

bool NewDatabaseFile::Name() {
  const int named = NameDatabaseFile(fd_, path_);
  if (named > 0) RunTimeError(named);
  return named == 0;
}

NewDatabaseFile::Records::Records(const NewDatabaseFile& file, std::int64_t count)
    : fd_(file.fd_), count_(count), block_(RecordSpool::kBlockRecords) {}

void NewDatabaseFile::Records::Rewind(SpoolReading) {
  read_ = 0;
  next_ = size_ = 0;
}

bool NewDatabaseFile::Records::ReadBlock() {
  if (read_ == count_) return false;
  size_ = static_cast<std::size_t>(std::min<std::int64_t>(count_ - read_, static_cast<std::int64_t>(block_.size())));
  const std::size_t bytes = size_ * kRecordSize;
  int error = 0;
  if (PreadWhole(fd_, block_.data(), bytes, RecordOffset(read_), error) < bytes) {
    // The file is the import's own: it cannot end early unless the disk lost it.
    RunTimeError(error != 0 ? ReadWriteErrorNumber(error) : 57);
  }
  read_ += static_cast<std::int64_t>(size_);
  next_ = 0;
  return true;
}

const CitationRecord* NewDatabaseFile::Records::Next() {
  if (next_ == size_ && !ReadBlock()) return nullptr;
  return &block_[next_++];
}

std::span<const CitationRecord> NewDatabaseFile::Records::NextBlock() {
  if (next_ == size_ && !ReadBlock()) return {};
  const std::span<const CitationRecord> records(block_.data() + next_, size_ - next_);
  next_ = size_;
  return records;
}

}  // namespace velmarik
