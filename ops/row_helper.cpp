/*
 * Passes one job at a time to a second thread through members guarded by one mutex. Give fills the
 * slot and sets given_, the thread writes the rows and clears given_, and Await then returns the
 * end. There is only one slot, so each successful Give needs its Await before the next.
 */
#include "ops/row_helper.hpp"

#include "console/host/signals.hpp"
#include "db/citation_csv.hpp"

namespace velmarik {

char* WriteCitationRows(char* out, std::span<const CitationRecord> records) {
  for (const CitationRecord& record : records) out = WriteCitationRow(out, record);
  return out;
}

RowHelper::RowHelper() : thread_(StartThreadTakingNoSignal([this] { WriteGivenRows(); })) {}

RowHelper::~RowHelper() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool RowHelper::Give(std::span<const CitationRecord> records, char* out) {
  if (!thread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    records_ = records;
    out_ = out;
    given_ = true;
  }
  changed_.notify_all();
  return true;
}

char* RowHelper::Await() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !given_; });
  return end_;
}

void RowHelper::WriteGivenRows() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return given_ || stopping_; });
    if (stopping_) return;
    const std::span<const CitationRecord> records = records_;
    char* const out = out_;
    // The rows are written with the mutex free, from the copies just taken, so Give's caller is
    // not held up meanwhile.
    lock.unlock();
    char* const end = WriteCitationRows(out, records);
    lock.lock();
    end_ = end;
    given_ = false;
    changed_.notify_all();
  }
}

}  // namespace velmarik
