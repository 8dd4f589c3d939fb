#include "db/record_spool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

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
  if (fd_ >= 0) close(fd_);
}

void RecordSpool::Add(const CitationRecord& record) {
  block_[block_size_++] = record;
  ++count_;
  if (block_size_ == block_.size()) WriteBlock();
}

void RecordSpool::WriteBlock() {
  const auto* bytes = reinterpret_cast<const char*>(block_.data());
  const std::size_t size = block_size_ * kRecordSize;
  const off_t position = static_cast<off_t>(count_ - static_cast<std::int64_t>(block_size_)) * kRecordBytes;
  int error = 0;
  const std::size_t done = PwriteWhole(fd_, bytes, size, position, error);
  if (error != 0) RunTimeError(ReadWriteErrorNumber(error));
  if (done < size) RunTimeError(61);
  block_size_ = 0;
}

void RecordSpool::Rewind() {
  if (!reading_ && block_size_ > 0) WriteBlock();
  reading_ = true;
  read_ = 0;
  next_ = 0;
  block_size_ = 0;
}

bool RecordSpool::ReadBlock() {
  if (read_ == count_) return false;
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::int64_t>(count_ - read_, static_cast<std::int64_t>(block_.size())));
  auto* bytes = reinterpret_cast<char*>(block_.data());
  const std::size_t size = count * kRecordSize;
  const off_t position = static_cast<off_t>(read_) * kRecordBytes;
  int error = 0;
  const std::size_t done = PreadWhole(fd_, bytes, size, position, error);
  if (error != 0) RunTimeError(ReadWriteErrorNumber(error));
  // The file is the spool's own: it cannot end early unless the disk lost it.
  if (done < size) RunTimeError(57);
  read_ += static_cast<std::int64_t>(count);
  block_size_ = count;
  next_ = 0;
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
