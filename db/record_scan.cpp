#include "db/record_scan.hpp"

#include <algorithm>
#include <span>

namespace velmarik {

RecordScan::RecordScan(const DatabaseFile& file, std::int64_t record_count, ScanEnd end)
    : file_(file), record_count_(std::max<std::int64_t>(record_count, 0)), end_(end) {
  block_.resize(static_cast<std::size_t>(
      std::min<std::int64_t>(record_count_, static_cast<std::int64_t>(kBlockRecords))));
}

bool RecordScan::ReadBlock() {
  if (ended_short_) return false;
  const std::int64_t first = block_first_ + static_cast<std::int64_t>(block_size_);
  if (first > record_count_) return false;
  const auto count = static_cast<std::size_t>(
      std::min<std::int64_t>(record_count_ - first + 1, static_cast<std::int64_t>(block_.size())));
  const std::size_t whole = file_.ReadRecords(first, count, block_.data());
  block_first_ = first;
  block_size_ = count;
  next_ = 0;
  if (end_ == ScanEnd::WholeOnly && whole < count) {
    // The file is shorter now than when the scan began: the zeros that stand for
    // the missing records are no citations.
    ended_short_ = true;
    block_size_ = whole;
  }
  return block_size_ > 0;
}

std::size_t RecordScan::Take(std::span<CitationRecord> into) {
  // What is left of the block in hand goes first.
  const std::size_t left = std::min(block_size_ - next_, into.size());
  std::copy_n(block_.data() + next_, left, into.data());
  next_ += left;
  if (left == into.size() || ended_short_) return left;
  // The block is used up: the records after it are read into `into` itself, and the
  // block stays empty, at the place after them.
  const std::int64_t first = block_first_ + static_cast<std::int64_t>(block_size_);
  if (first > record_count_) return left;
  const auto count = static_cast<std::size_t>(
      std::min<std::int64_t>(record_count_ - first + 1, static_cast<std::int64_t>(into.size() - left)));
  std::size_t got = file_.ReadRecords(first, count, into.data() + left);
  if (end_ == ScanEnd::WholeOnly && got < count) {
    ended_short_ = true;
  } else {
    got = count;
  }
  block_first_ = first;
  block_size_ = got;
  next_ = got;
  return left + got;
}

}  // namespace velmarik
