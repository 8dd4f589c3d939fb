// The pieces of a regular CSV file that the threads checking an import's rows read
// by themselves: piece k is cut after the first LF at or after the byte before
// rows start + k * piece bytes, looked for within kCutSearchBytes. Each cut depends
// only on the bytes there, so the thread of a piece finds its start where the
// thread of the piece before finds its end; whether the cut is a row end (a LF
// inside quotes is not) shows when the piece before is read: its reading ends at a
// row start there or not (CsvReader::AtRowStart).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "db/csv_format.hpp"

namespace velmarik {

inline constexpr std::size_t kCutSearchBytes = 16 * 1024;

// Where a piece begins and ends in the file.
struct FilePiece {
  off_t start = 0;
  off_t end = 0;        // the largest offset when the piece goes on to the file's end
  bool last = false;    // no row begins after it: the file ends in it (or before it)
  bool no_place = false;  // no LF was found where a cut was looked for
  int read_failure = 0;   // the error number of a failed read
};

// Finds piece `number` of the rows that begin at `rows_start` in the regular file
// `fd`, with pieces of `piece_bytes`; `window` holds kCutSearchBytes bytes. Reads the
// file, so it takes the time of two small reads; safe on any thread.
FilePiece FindFilePiece(int fd, off_t rows_start, std::int64_t number, std::size_t piece_bytes, char* window);

// The bytes of a piece, read as a reader asks for them, on any thread: a failed read
// is kept, and ends the bytes; where the file ends first, so does the piece.
class FilePieceSource : public CsvSource {
 public:
  FilePieceSource(int fd, const FilePiece& piece) : fd_(fd), position_(piece.start), end_(piece.end) {}
  std::size_t Read(char* buffer, std::size_t size) override;
  int Failure() const { return failure_; }
  // Where the piece ended.
  off_t End() const { return end_; }

 private:
  int fd_;
  off_t position_;
  off_t end_;
  int failure_ = 0;
};

// A regular file from a position on, read on the program's thread: a stop signal
// stops the program at each read, and a failed read with its error number.
class FileSource : public CsvSource {
 public:
  FileSource(int fd, off_t position) : fd_(fd), position_(position) {}
  std::size_t Read(char* buffer, std::size_t size) override;

 private:
  int fd_;
  off_t position_;
};

}  // namespace velmarik
