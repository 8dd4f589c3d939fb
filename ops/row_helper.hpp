// RowHelper: a thread of the export's own that writes the CSV rows of a part of a
// block of records (db/citation_csv.hpp) while the program's thread writes the rows
// of the other part, so that a large export makes its rows about twice as fast. The
// thread takes no signal: every one goes to the program's own thread. Where no
// thread can be had, there is no helper and the program's thread writes every row.
#pragma once

#include <condition_variable>
#include <mutex>
#include <span>
#include <thread>

#include "db/citation_record.hpp"

namespace velmarik {

// Writes the rows of `records`, line ends included, at `out`, which has room for
// kMostCitationRowBytes bytes for each; returns the end.
char* WriteCitationRows(char* out, std::span<const CitationRecord> records);

class RowHelper {
 public:
  RowHelper();
  // Stops the thread, after the rows it was given, if any, are written.
  ~RowHelper();
  RowHelper(const RowHelper&) = delete;
  RowHelper& operator=(const RowHelper&) = delete;

  // Has the thread write the rows of `records` at `out` (WriteCitationRows); false,
  // having given nothing, when there is no thread. The records and the room stay
  // untouched by the caller until Await.
  bool Give(std::span<const CitationRecord> records, char* out);
  // Waits until the rows given are written and returns their end.
  char* Await();

 private:
  void WriteGivenRows();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::span<const CitationRecord> records_;
  char* out_ = nullptr;
  char* end_ = nullptr;
  bool given_ = false;    // rows are given and not yet written
  bool stopping_ = false;
  std::thread thread_;    // last, so that it starts after the members it uses
};

}  // namespace velmarik
