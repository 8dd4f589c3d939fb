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

namespace velmarik {

namespace {

// Each run begins with the number of its records.
using RunCount = std::int64_t;
constexpr auto kRunCountBytes = static_cast<off_t>(sizeof(RunCount));

// The least room of a stream given up at a time in the last reading.
constexpr off_t kGivenUpBytes = off_t{1} << 20;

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

// Reads `size` bytes at `position`; the error number of a failure, else 0.
int ReadAt(int fd, void* bytes, std::size_t size, off_t position) {
  int error = 0;
  const std::size_t done = PreadWhole(fd, bytes, size, position, error);
  if (error != 0) return ReadWriteErrorNumber(error);
  // The file is the spool's own: it cannot end early unless the disk lost it.
  return done < size ? 57 : 0;
}

}  // namespace

std::string SpoolDirectory() {
  const char* directory = std::getenv("TMPDIR");
  return (directory != nullptr && *directory != '\0') ? directory : "/tmp";
}

void SpoolStream::WriteAt(const void* bytes, std::size_t size, off_t position) {
  if (failure_ != 0) return;
  int error = 0;
  const std::size_t done = PwriteWhole(fd_, bytes, size, position, error);
  if (error != 0) {
    failure_ = ReadWriteErrorNumber(error);
  } else if (done < size) {
    failure_ = 61;
  }
}

void SpoolStream::BeginRun() {
  run_start_ = end_;
  end_ += kRunCountBytes;
  run_records_ = 0;
  block_size_ = 0;
}

void SpoolStream::WriteBlock() {
  const std::size_t bytes = block_size_ * kRecordSize;
  WriteAt(block_.data(), bytes, end_);
  end_ += static_cast<off_t>(bytes);
  block_size_ = 0;
}

void SpoolStream::EndRun() {
  if (block_size_ > 0) WriteBlock();
  const RunCount count = run_records_;
  WriteAt(&count, sizeof count, run_start_);
}

RecordSpool::RecordSpool(std::size_t streams) {
  streams_.reserve(std::max<std::size_t>(streams, 1));
  // Each file is closed by the destructor, which does not run when the constructor
  // stops the program: those made so far are closed here first.
  try {
    for (std::size_t stream = 0; stream < std::max<std::size_t>(streams, 1); ++stream) {
      streams_.emplace_back(CreateUnnamedFile());
    }
  } catch (...) {
    for (const SpoolStream& stream : streams_) close(stream.fd_);
    throw;
  }
  read_at_.resize(streams_.size());
  given_up_.resize(streams_.size());
}

RecordSpool::~RecordSpool() {
  // The threads end, after what they were given, before the files close.
  thread_.reset();
  giving_up_.reset();
  for (const SpoolStream& stream : streams_) close(stream.fd_);
}

void RecordSpool::KeepRun() {
  SpoolStream& stream = StreamOf(runs_);
  if (stream.failure_ != 0) RunTimeError(stream.failure_);
  stream.kept_end_ = stream.end_;
  count_ += stream.run_records_;
  ++runs_;
}

void RecordSpool::DropUnkeptRuns() {
  for (SpoolStream& stream : streams_) {
    stream.end_ = stream.kept_end_;
    stream.failure_ = 0;
  }
}

std::size_t RecordSpool::ReadRecords(std::span<CitationRecord> records, int& failure) {
  std::size_t got = 0;
  while (got < records.size()) {
    if (run_left_ == 0) {
      if (next_run_ == runs_) break;
      const std::size_t next = static_cast<std::size_t>(next_run_) % streams_.size();
      RunCount count = 0;
      if ((failure = ReadAt(streams_[next].fd_, &count, sizeof count, read_at_[next])) != 0) break;
      read_at_[next] += kRunCountBytes;
      run_left_ = count;
      ++next_run_;
      continue;
    }
    // The run begun last.
    const std::size_t stream = static_cast<std::size_t>(next_run_ - 1) % streams_.size();
    const auto count =
        static_cast<std::size_t>(std::min<std::int64_t>(run_left_, static_cast<std::int64_t>(records.size() - got)));
    const int fd = streams_[stream].fd_;
    const std::size_t bytes = count * kRecordSize;
    if ((failure = ReadAt(fd, records.data() + got, bytes, read_at_[stream])) != 0) break;
    read_at_[stream] += static_cast<off_t>(bytes);
    run_left_ -= static_cast<std::int64_t>(count);
    got += count;
  }
  read_ += static_cast<std::int64_t>(got);
  return got;
}

void RecordSpool::AwaitReadAhead() {
  if (!reading_ahead_) return;
  thread_->Await();
  reading_ahead_ = false;
  if (const int failure = std::exchange(ahead_failure_, 0)) RunTimeError(failure);
}

void RecordSpool::Rewind(SpoolReading reading) {
  // A block read ahead that is not wanted now.
  AwaitReadAhead();
  if (!reading_) {
    reading_ = true;
    block_.resize(kBlockRecords);
  }
  // Only while the thread has nothing to do.
  last_reading_ = reading == SpoolReading::Last;
  ahead_ = 0;
  next_run_ = 0;
  run_left_ = 0;
  std::fill(read_at_.begin(), read_at_.end(), 0);
  std::fill(given_up_.begin(), given_up_.end(), 0);
  read_ = 0;
  next_ = 0;
  block_size_ = 0;
}

void RecordSpool::GiveUpRead() {
  // The room that each stream has read since it was given up last, where it is
  // enough to be worth a call.
  struct Room {
    int fd;
    off_t from;
    off_t to;
  };
  std::vector<Room> rooms;
  for (std::size_t stream = 0; stream < streams_.size(); ++stream) {
    if (read_at_[stream] - given_up_[stream] < kGivenUpBytes) continue;
    rooms.push_back({streams_[stream].fd_, given_up_[stream], read_at_[stream]});
    given_up_[stream] = read_at_[stream];
  }
  if (rooms.empty()) return;
  if (!giving_up_) giving_up_.emplace();
  // Where no thread can be had, the room goes when the files are closed.
  giving_up_->Give([rooms = std::move(rooms)] {
    for (const Room& room : rooms) {
      fallocate(room.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, room.from, room.to - room.from);
    }
  });
}

bool RecordSpool::ReadBlock() {
  if (ahead_ > 0) {
    // The block read ahead while the one before was used.
    AwaitReadAhead();
    std::swap(block_, other_);
    block_size_ = std::exchange(ahead_, 0);
  } else {
    if (read_ == count_) return false;
    int failure = 0;
    block_size_ = ReadRecords(block_, failure);
    if (failure != 0) RunTimeError(failure);
  }
  next_ = 0;
  if (last_reading_) GiveUpRead();
  // The next block is read while this one is used; a spool of one block needs no
  // thread.
  if (read_ < count_) {
    if (!thread_) thread_.emplace();
    if (other_.empty()) other_.resize(kBlockRecords);
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(count_ - read_, static_cast<std::int64_t>(other_.size())));
    reading_ahead_ = thread_->Give([this, count] {
      int failure = 0;
      if (ReadRecords(std::span<CitationRecord>(other_.data(), count), failure) < count && failure == 0) failure = 57;
      ahead_failure_ = failure;
    });
    if (reading_ahead_) ahead_ = count;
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
