#include "db/record_spool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "console/host/host_errors.hpp"
#include "console/host/retrying_io.hpp"
#include "console/program_stop.hpp"
#include "db/database_file.hpp"

namespace velmarik {

namespace {

constexpr auto kRecordBytes = static_cast<off_t>(kRecordSize);

// An unnamed file in the temporary directory: O_TMPFILE where the file system has
// it, else a new file whose name is removed at once.
int CreateUnnamedFile() {
  const std::string directory = SpoolDirectory();
  int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) RunTimeError(OpenErrorNumber(errno));
  std::string pattern = directory + "/velmarik-spool-XXXXXX";
  fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) RunTimeError(OpenErrorNumber(errno));
  unlink(pattern.c_str());
  return fd;
}

}  // namespace

std::string SpoolDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return (directory != nullptr && *directory != '\0') ? directory : "/tmp";
}

RecordSpool::RecordSpool() : fd_(CreateUnnamedFile()), block_(kBlockRecords) {}

RecordSpool::~RecordSpool() {
  // The thread ends, after what it was given, before the file closes.
  thread_.reset();
  if (fd_ >= 0) close(fd_);
}

void RecordSpool::Add(const CitationRecord& record) {
  block_[block_size_++] = record;
  ++count_;
  if (block_size_ == block_.size()) WriteBlock();
}

namespace {

// Writes `size` bytes at `position`; the error number of a failure, else 0.
int WriteAt(int fd, const CitationRecord* records, std::size_t size, off_t position) {
  int error = 0;
  const std::size_t done = PwriteWhole(fd, reinterpret_cast<const char*>(records), size, position, error);
  if (error != 0) return ReadWriteErrorNumber(error);
  return done < size ? 61 : 0;
}

// Reads `size` bytes at `position`; the error number of a failure, else 0.
int ReadAt(int fd, CitationRecord* records, std::size_t size, off_t position) {
  int error = 0;
  const std::size_t done = PreadWhole(fd, reinterpret_cast<char*>(records), size, position, error);
  if (error != 0) return ReadWriteErrorNumber(error);
  // The file is the spool's own: it cannot end early unless the disk lost it.
  return done < size ? 57 : 0;
}

}  // namespace

void RecordSpool::AwaitTransfer() {
  if (!thread_) return;
  thread_->Await();
  if (const int failure = std::exchange(transfer_failure_, 0)) RunTimeError(failure);
}

bool RecordSpool::GiveTransfer(bool reading, std::size_t bytes, off_t position) {
  // The thread is made for the first write: a spool of less than a block has none.
  if (!thread_ && !reading) thread_.emplace();
  if (!thread_) return false;
  return thread_->Give([this, reading, bytes, position] {
    if (!reading) {
      transfer_failure_ = WriteAt(fd_, other_.data(), bytes, position);
      return;
    }
    transfer_failure_ = ReadAt(fd_, other_.data(), bytes, position);
    // Read for the last time: the room goes now, on this thread, not all at once
    // when the file is closed. Where the file system cannot, it goes then.
    if (transfer_failure_ == 0 && last_reading_) {
      fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, position, static_cast<off_t>(bytes));
    }
  });
}

void RecordSpool::WriteBlock() {
  // The block before is written, and its buffer takes the next records.
  AwaitTransfer();
  if (other_.empty()) other_.resize(kBlockRecords);
  std::swap(block_, other_);
  const std::size_t bytes = block_size_ * kRecordSize;
  const off_t position = static_cast<off_t>(count_ - static_cast<std::int64_t>(block_size_)) * kRecordBytes;
  block_size_ = 0;
  if (GiveTransfer(false, bytes, position)) return;
  if (int failure = WriteAt(fd_, other_.data(), bytes, position)) RunTimeError(failure);
}

void RecordSpool::Rewind(SpoolReading reading) {
  if (!reading_ && block_size_ > 0) WriteBlock();
  // The last write, or a block read ahead that is not wanted now.
  AwaitTransfer();
  // Only while the thread has nothing to do.
  last_reading_ = reading == SpoolReading::Last;
  ahead_ = 0;
  reading_ = true;
  read_ = 0;
  next_ = 0;
  block_size_ = 0;
}

bool RecordSpool::ReadBlock() {
  if (ahead_ > 0) {
    // The block read ahead while the one before was used.
    AwaitTransfer();
    std::swap(block_, other_);
    block_size_ = std::exchange(ahead_, 0);
  } else {
    if (read_ == count_) return false;
    block_size_ = static_cast<std::size_t>(
        std::min<std::int64_t>(count_ - read_, static_cast<std::int64_t>(block_.size())));
    if (int failure = ReadAt(fd_, block_.data(), block_size_ * kRecordSize, static_cast<off_t>(read_) * kRecordBytes)) {
      RunTimeError(failure);
    }
  }
  read_ += static_cast<std::int64_t>(block_size_);
  next_ = 0;
  // The next block is read while this one is used.
  if (read_ < count_ && !other_.empty()) {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(count_ - read_, static_cast<std::int64_t>(other_.size())));
    if (GiveTransfer(true, count * kRecordSize, static_cast<off_t>(read_) * kRecordBytes)) ahead_ = count;
  }
  return true;
}

const CitationRecord* RecordSpool::Next() {
  if (next_ == block_size_ && !ReadBlock()) return nullptr;
  return &block_[next_++];
}

std::span<const CitationRecord> RecordSpool::NextBlock() {
  if (next_ == block_size_ && !ReadBlock()) return {};
  const std::span<const CitationRecord> records(block_.data() + next_, block_size_ - next_);
  next_ = block_size_;
  return records;
}

}  // namespace velmarik
