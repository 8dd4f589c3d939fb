#include "ops/csv_file_pieces.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "console/host/host_errors.hpp"
#include "console/host/retrying_io.hpp"
#include "console/host/signals.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

namespace {

// Reads up to `size` bytes at `position`: how many, fewer only where the file ends;
// the error number of a failed read in `failure`.
std::size_t ReadAt(int fd, char* bytes, std::size_t size, off_t position, int& failure) {
  int error = 0;
  const std::size_t done = PreadWhole(fd, bytes, size, position, error);
  if (error != 0) failure = ReadWriteErrorNumber(error);
  return done;
}

// The first LF in the kCutSearchBytes of the file from `from` on, read into `window`;
// -1 when there is none, with `file_ends` telling whether the file ended first.
off_t FindCut(int fd, off_t from, char* window, bool& file_ends, int& failure) {
  const std::size_t got = ReadAt(fd, window, kCutSearchBytes, from, failure);
  file_ends = got < kCutSearchBytes;
  const void* found = std::memchr(window, '\n', got);
  return found == nullptr ? -1 : from + (static_cast<const char*>(found) - window);
}

}  // namespace

FilePiece FindFilePiece(int fd, off_t rows_start, std::int64_t number, std::size_t piece_bytes, char* window) {
  FilePiece piece;
  const off_t nominal = rows_start + static_cast<off_t>(number) * static_cast<off_t>(piece_bytes);
  bool file_ends = false;
  if (number == 0) {
    piece.start = rows_start;
  } else {
    // From the byte before, so that a LF there makes the piece begin at `nominal`.
    const off_t line_end = FindCut(fd, nominal - 1, window, file_ends, piece.read_failure);
    if (piece.read_failure != 0) return piece;
    if (line_end < 0) {
      // The file ends before a row does, which the piece before finds too; or no
      // row ends near here.
      piece.no_place = !file_ends;
      piece.last = true;
      piece.start = piece.end = nominal - 1;
      return piece;
    }
    piece.start = line_end + 1;
  }
  const off_t search = nominal + static_cast<off_t>(piece_bytes) - 1;
  // A row that goes on past where the end is looked for ends where the piece begins:
  // the first LF from there on is the one before the piece.
  if (piece.start > search) {
    piece.end = piece.start;
    return piece;
  }
  const off_t line_end = FindCut(fd, search, window, file_ends, piece.read_failure);
  if (piece.read_failure != 0) return piece;
  if (line_end >= 0) {
    piece.end = line_end + 1;
  } else {
    // The file ends before a row does, and the piece with it; or no row ends near here.
    piece.no_place = !file_ends;
    piece.last = true;
    piece.end = std::numeric_limits<off_t>::max();
  }
  return piece;
}

std::size_t FilePieceSource::Read(char* buffer, std::size_t size) {
  if (failure_ != 0 || position_ >= end_) return 0;
  size = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(size), end_ - position_));
  const std::size_t got = ReadAt(fd_, buffer, size, position_, failure_);
  if (failure_ != 0) return 0;
  position_ += static_cast<off_t>(got);
  if (got < size) end_ = position_;
  return got;
}

std::size_t FileSource::Read(char* buffer, std::size_t size) {
  CheckStopRequest();
  int failure = 0;
  const std::size_t got = ReadAt(fd_, buffer, size, position_, failure);
  if (failure != 0) RunTimeError(failure);
  position_ += static_cast<off_t>(got);
  return got;
}

}  // namespace velmarik
