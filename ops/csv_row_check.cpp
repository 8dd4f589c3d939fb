#include "ops/csv_row_check.hpp"

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/host/job_thread.hpp"
#include "console/host/signals.hpp"
#include "console/program_stop.hpp"
#include "db/csv_split.hpp"
#include "ops/csv_file_pieces.hpp"

namespace velmarik {

namespace {

// The rows checked between two looks at the progress when they are read in order.
constexpr std::int64_t kProgressRows = 1024;

// The bytes of a piece for each record its room is made for when the records wait
// in memory: a row of the export's form is some 90 bytes.
constexpr std::size_t kBytesPerRecordRoom = 80;

// Bytes the program holds already, then the rest of a source.
class HeldThenSource : public CsvSource {
 public:
  HeldThenSource(std::vector<std::string_view> held, CsvSource& source) : held_(std::move(held)), source_(source) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    while (next_ < held_.size()) {
      std::string_view& bytes = held_[next_];
      if (bytes.empty()) {
        ++next_;
        continue;
      }
      const std::size_t taken = std::min(size, bytes.size());
      std::memcpy(buffer, bytes.data(), taken);
      bytes.remove_prefix(taken);
      return taken;
    }
    return source_.Read(buffer, size);
  }

 private:
  std::vector<std::string_view> held_;
  std::size_t next_ = 0;
  CsvSource& source_;
};

// One piece of the CSV and the outcome of its check.
struct Piece {
  // Set once its check is done, with all that the check found.
  std::atomic<bool> done{false};
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;  // the room of `bytes`
  std::size_t size = 0;
  std::int64_t number = 0;   // its place in the CSV, from 0
  std::int64_t run = 0;      // its run of the spool
  bool last = false;         // it ends where the CSV ends
  std::int64_t rows = 0;
  std::int64_t lines = 0;    // the lines it holds
  bool at_row_start = true;  // its reading ended where a row starts
  // Its good records, when they go to a new database file rather than to the spool.
  std::vector<CitationRecord> records;
  std::unique_ptr<CitationCsvErrors> errors;
  std::exception_ptr failure;  // what the check threw (no memory, say)
  // A piece that its thread reads from the file itself.
  FilePiece file;
};

// Reads a piece's rows into records, the good ones into the piece's run, or into
// `piece.records` where there is no stream: the rows of `reader`, which reads the piece.
void CheckPiece(Piece& piece, CsvReader& reader, const CitationCsvLayout& layout, SpoolStream* stream,
                std::size_t listed) {
  try {
    piece.errors = std::make_unique<CitationCsvErrors>(listed);
    piece.rows = 0;
    piece.lines = 0;
    piece.at_row_start = true;
    CsvRow row;
    CitationRecord record;
    std::int64_t rows = 0;
    if (stream != nullptr) stream->BeginRun();
    while (reader.ReadRow(row)) {
      ++rows;
      if (!layout.ReadRow(row, record, *piece.errors) || piece.errors->Count() > 0) continue;
      if (stream != nullptr) {
        stream->Add(record);
      } else {
        piece.records.push_back(record);
      }
    }
    if (stream != nullptr) stream->EndRun();
    piece.rows = rows;
    piece.lines = reader.Line() - 1;
    piece.at_row_start = reader.AtRowStart();
  } catch (...) {
    piece.failure = std::current_exception();
    piece.records.clear();
  }
}

// The check of the pieces: the program's thread reads and cuts them, and takes
// their outcomes in the order of the CSV.
class PieceCheck {
 public:
  PieceCheck(CsvSource& source, const CitationCsvLayout& layout, RecordSpool& spool, NewDatabaseFile* into,
             CitationCsvErrors& errors, ImportProgress& progress, RowCheckShape shape)
      : source_(source), layout_(layout), spool_(spool), into_(into), errors_(errors), progress_(progress),
        piece_bytes_(std::max<std::size_t>(shape.piece_bytes, 1)),
        file_piece_bytes_(std::max<std::size_t>(shape.file_piece_bytes, 1)),
        // A slot for each thread; the pieces of the spool each need a stream too.
        pieces_(into != nullptr ? std::max<std::size_t>(shape.threads, 1)
                                : std::min(std::max<std::size_t>(shape.threads, 1), spool.Streams())),
        place_turns_(pieces_.size()), threads_(pieces_.size()) {
    use_threads_ = shape.threads > 0;
  }

  // Checks the rows of the regular file `fd` from `rows_start` on, after
  // `lines_before` lines; the threads read each piece themselves.
  void RunOnFile(int fd, off_t rows_start, std::int64_t lines_before) {
    file_ = fd;
    rows_start_ = rows_start;
    next_start_ = rows_start;
    lines_before_ = lines_before;
    const std::int64_t first_run = spool_.Runs();
    const auto slots = static_cast<std::int64_t>(pieces_.size());
    // The file's size at the start: a piece that begins past it is given only once
    // the pieces before are taken and the file has not ended in them (it grew).
    struct stat status {};
    const off_t size = fstat(fd, &status) == 0 ? status.st_size : std::numeric_limits<off_t>::max();
    // About a record for each row of the export's form.
    if (into_ != nullptr && size > rows_start && size != std::numeric_limits<off_t>::max()) {
      into_->MakeRoomFor(static_cast<std::int64_t>((size - rows_start) / static_cast<off_t>(kBytesPerRecordRoom)));
    }
    for (std::int64_t number = 0; !file_ended_; ++number) {
      // The slot's piece before is taken first, in the order of the CSV.
      if (number >= slots && !TakeThrough(number - slots)) return;
      const off_t nominal = rows_start + static_cast<off_t>(number) * static_cast<off_t>(file_piece_bytes_);
      if (number > 0 && nominal > size && !TakeThrough(given_ - 1)) return;
      if (file_ended_) break;
      CheckStopRequest();
      Piece& piece = pieces_[static_cast<std::size_t>(number % slots)];
      // The bytes where the cuts are looked for.
      if (!piece.bytes) piece.bytes = std::make_unique_for_overwrite<char[]>(kCutSearchBytes);
      piece.number = number;
      piece.run = first_run + number;
      Dispatch(static_cast<std::size_t>(number % slots));
      given_ = number + 1;
      if (!TakeChecked()) return;
    }
    if (!TakeThrough(given_ - 1)) return;
    // The pieces after the last one are given up.
    AwaitAll();
    if (into_ == nullptr) spool_.DropUnkeptRuns();
  }

  // Checks the rows, from `held` (bytes after the header), after `lines_before` lines.
  void Run(std::string_view held, std::int64_t lines_before) {
    lines_before_ = lines_before;
    pending_.assign(held);
    unread_ = pending_;
    const std::int64_t first_run = spool_.Runs();
    for (std::int64_t number = 0;; ++number) {
      Piece& piece = pieces_[static_cast<std::size_t>(number) % pieces_.size()];
      // The slot's piece before is taken first, in the order of the CSV.
      const auto slots = static_cast<std::int64_t>(pieces_.size());
      if (number >= slots && !TakeThrough(number - slots)) return;
      if (source_ended_ && pending_.empty()) break;
      // The bytes carried over may be more than a piece: those the header's reader
      // held, or those left of such a piece.
      if (const std::size_t room = std::max(piece_bytes_, pending_.size()); piece.capacity < room) {
        piece.bytes = std::make_unique_for_overwrite<char[]>(room);
        piece.capacity = room;
      }
      std::memcpy(piece.bytes.get(), pending_.data(), pending_.size());
      std::size_t size = pending_.size();
      // From here the bytes not given are in the piece, not in `pending_`.
      unread_ = std::string_view(piece.bytes.get(), size);
      while (size < piece_bytes_ && !source_ended_) {
        const std::size_t got = source_.Read(piece.bytes.get() + size, piece_bytes_ - size);
        if (got == 0) source_ended_ = true;
        size += got;
        unread_ = std::string_view(piece.bytes.get(), size);
      }
      const std::size_t cut = source_ended_ ? size : CsvSplitPoint(unread_);
      if (cut == 0) {
        // No row ends in a full piece: the rest is read row by row.
        if (!TakeThrough(given_ - 1)) return;
        ReadOnInOrder(given_);
        return;
      }
      pending_.assign(piece.bytes.get() + cut, size - cut);
      unread_ = pending_;
      piece.size = cut;
      piece.number = number;
      piece.run = first_run + number;
      piece.last = source_ended_ && pending_.empty();
      Dispatch(static_cast<std::size_t>(number) % pieces_.size());
      given_ = number + 1;
      if (piece.last) break;
      // The pieces checked meanwhile are taken at once, so that the progress shows.
      if (!TakeChecked()) return;
    }
    TakeThrough(given_ - 1);
  }

  // The records checked so far that were kept.
  std::int64_t KeptRecords() const { return kept_records_; }

 private:
  void Dispatch(std::size_t slot) {
    Piece& piece = pieces_[slot];
    piece.done.store(false, std::memory_order_relaxed);
    SpoolStream* const stream = into_ != nullptr ? nullptr : &spool_.StreamOf(piece.run);
    if (into_ != nullptr) {
      piece.records.clear();
      // About as many as the piece holds rows, so that the room is taken once.
      piece.records.reserve((file_ >= 0 ? file_piece_bytes_ : piece_bytes_) / kBytesPerRecordRoom);
    }
    auto check = [&piece, stream, this] {
      if (file_ < 0) {
        CsvReader reader(std::string_view(piece.bytes.get(), piece.size), CsvStart::AtRow);
        CheckPiece(piece, reader, layout_, stream, errors_.Limit());
      } else {
        piece.file = FindFilePiece(file_, rows_start_, piece.number, file_piece_bytes_, piece.bytes.get());
        if (piece.file.read_failure == 0 && !piece.file.no_place) {
          FilePieceSource source(file_, piece.file);
          CsvReader reader(source, CsvStart::AtRow);
          CheckPiece(piece, reader, layout_, stream, errors_.Limit());
          piece.file.read_failure = source.Failure();
          piece.file.end = source.End();
        }
      }
      if (into_ != nullptr) Place(piece);
      piece.done.store(true, std::memory_order_release);
    };
    if (use_threads_) {
      if (!threads_[slot]) threads_[slot] = std::make_unique<JobThread>();
      if (threads_[slot]->Give(check)) return;
    }
    check();
  }

  // Writes a piece's records to the new database file after those of the pieces
  // before it, in the order of the CSV: each piece waits for the one before it to
  // take its place (a piece read again, or one past the last, takes none later on).
  // Only the thread of the next piece is woken: a slot has one piece at a time.
  void Place(Piece& piece) {
    std::int64_t first = 0;
    const auto slots = static_cast<std::int64_t>(pieces_.size());
    {
      std::unique_lock<std::mutex> lock(place_mutex_);
      place_turns_[static_cast<std::size_t>(piece.number % slots)].wait(
          lock, [&] { return next_place_ == piece.number; });
      first = next_record_;
      next_record_ += static_cast<std::int64_t>(piece.records.size());
      ++next_place_;
    }
    place_turns_[static_cast<std::size_t>((piece.number + 1) % slots)].notify_one();
    into_->WriteAt(first, piece.records);
  }

  void Await(std::size_t slot) {
    if (threads_[slot]) threads_[slot]->Await();
  }

  // Takes the outcomes of the pieces given and not taken yet, up to piece `last`,
  // in order, waiting for each; false when one of them ended the check (the rest
  // was read in order).
  bool TakeThrough(std::int64_t last) {
    for (; taken_ <= last && taken_ < given_; ++taken_) {
      Await(static_cast<std::size_t>(taken_) % pieces_.size());
      if (!Take()) return false;
    }
    return true;
  }

  // The same for the pieces whose check is done, in order, without a wait.
  bool TakeChecked() {
    for (; taken_ < given_; ++taken_) {
      if (!pieces_[static_cast<std::size_t>(taken_) % pieces_.size()].done.load(std::memory_order_acquire)) break;
      if (!Take()) return false;
    }
    return true;
  }

  // Takes the outcome of piece `taken_`, whose check is done.
  bool Take() {
    Piece& piece = pieces_[static_cast<std::size_t>(taken_) % pieces_.size()];
    if (piece.failure) {
      AwaitAll();
      std::rethrow_exception(piece.failure);
    }
    if (file_ >= 0) {
      // A piece after the last is not the CSV's.
      if (file_ended_) return true;
      if (piece.file.read_failure != 0) {
        AwaitAll();
        progress_.step = ImportStep::ReadingCsv;
        RunTimeError(piece.file.read_failure);
      }
      if (piece.file.no_place || piece.file.start != next_start_ || (!piece.at_row_start && !piece.file.last)) {
        // No place to cut was found, the piece does not begin where the one before
        // ends (the file changed meanwhile), or its reading and the cut disagree:
        // from its start on, the file is read row by row.
        ReadFileOnInOrder();
        return false;
      }
      next_start_ = piece.file.end;
      file_ended_ = piece.file.last;
    } else if (!piece.at_row_start && !piece.last) {
      // Its reading and the cut disagree: from this piece on, the CSV is read
      // row by row, the pieces given after it included.
      ReadOnInOrder(taken_);
      return false;
    }
    if (into_ != nullptr) {
      kept_records_ += static_cast<std::int64_t>(piece.records.size());
    } else {
      progress_.step = ImportStep::Spooling;
      spool_.KeepRun();
      progress_.step = ImportStep::ReadingCsv;
    }
    errors_.AddLater(std::move(*piece.errors), lines_before_);
    lines_before_ += piece.lines;
    progress_.rows += piece.rows;
    if (progress_.on_progress) progress_.on_progress();
    return true;
  }

  void AwaitAll() {
    for (std::size_t slot = 0; slot < pieces_.size(); ++slot) Await(slot);
  }

  // Reads the file row by row from where the pieces taken end.
  void ReadFileOnInOrder() {
    AwaitAll();
    if (into_ == nullptr) spool_.DropUnkeptRuns();
    FileSource source(file_, next_start_);
    CsvReader reader(source, CsvStart::AtRow);
    kept_records_ += CheckCsvRowsInOrder(reader, layout_, spool_, errors_, progress_, lines_before_, into_, kept_records_);
  }

  // Reads the CSV row by row from piece `first` on: the pieces given from it on,
  // then the bytes read and not given, then the rest of the source.
  void ReadOnInOrder(std::int64_t first) {
    AwaitAll();
    if (into_ == nullptr) spool_.DropUnkeptRuns();
    std::vector<std::string_view> held;
    for (std::int64_t number = first; number < given_; ++number) {
      const Piece& piece = pieces_[static_cast<std::size_t>(number) % pieces_.size()];
      held.emplace_back(piece.bytes.get(), piece.size);
    }
    held.push_back(unread_);
    HeldThenSource source(std::move(held), source_);
    CsvReader reader(source, CsvStart::AtRow);
    kept_records_ += CheckCsvRowsInOrder(reader, layout_, spool_, errors_, progress_, lines_before_, into_, kept_records_);
  }

  CsvSource& source_;
  const CitationCsvLayout& layout_;
  RecordSpool& spool_;
  NewDatabaseFile* const into_;
  CitationCsvErrors& errors_;
  ImportProgress& progress_;
  const std::size_t piece_bytes_;
  const std::size_t file_piece_bytes_;
  std::vector<Piece> pieces_;
  bool use_threads_ = false;
  std::string pending_;  // bytes read and not in a piece yet
  // The bytes read and not given: `pending_`, or the piece that is being filled.
  std::string_view unread_;
  bool source_ended_ = false;
  std::int64_t given_ = 0;  // the pieces given to be checked
  std::int64_t taken_ = 0;  // the pieces whose outcome was taken
  std::int64_t lines_before_ = 0;
  std::int64_t kept_records_ = 0;
  // The places of the pieces' records in the new database file: the piece whose
  // turn it is, and the record it begins with.
  std::mutex place_mutex_;
  std::vector<std::condition_variable> place_turns_;  // a slot's piece waits on its own
  std::int64_t next_place_ = 0;
  std::int64_t next_record_ = 0;
  // A regular file that the threads read: where its rows begin, where the next
  // piece must begin, and whether the last piece was taken.
  int file_ = -1;
  off_t rows_start_ = 0;
  off_t next_start_ = 0;
  bool file_ended_ = false;
  // Last, so that they end, each after the piece in hand, before the pieces go.
  std::vector<std::unique_ptr<JobThread>> threads_;
};

}  // namespace

std::size_t RowCheckThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  const int processors = CPU_COUNT(&set);
  return static_cast<std::size_t>(std::clamp(processors - 1, 0, 12));
}

std::int64_t CheckCsvRows(CsvReader& reader, CsvSource& source, const CitationCsvLayout& layout, RecordSpool& spool,
                          CitationCsvErrors& errors, ImportProgress& progress, RowCheckShape shape, int file,
                          NewDatabaseFile* into) {
  const std::int64_t spooled = spool.Count();
  PieceCheck check(source, layout, spool, into, errors, progress, shape);
  // Where the rows begin in the file: before the bytes the reader holds still.
  const off_t position = file >= 0 ? lseek(file, 0, SEEK_CUR) : -1;
  if (position >= static_cast<off_t>(reader.Unread().size())) {
    check.RunOnFile(file, position - static_cast<off_t>(reader.Unread().size()), reader.Line() - 1);
  } else {
    check.Run(reader.Unread(), reader.Line() - 1);
  }
  return into != nullptr ? check.KeptRecords() : spool.Count() - spooled;
}

std::int64_t CheckCsvRowsInOrder(CsvReader& reader, const CitationCsvLayout& layout, RecordSpool& spool,
                                 CitationCsvErrors& errors, ImportProgress& progress, std::int64_t lines_before,
                                 NewDatabaseFile* into, std::int64_t records_before) {
  CitationCsvErrors found(errors.Limit());
  const bool keep = errors.Count() == 0;
  const std::int64_t spooled = spool.Count();
  // Into a new database file the records go a block at a time, to their places.
  std::vector<CitationRecord> block;
  std::int64_t written = 0;
  SpoolStream* stream = into != nullptr ? nullptr : &spool.StreamOf(spool.Runs());
  if (stream != nullptr) stream->BeginRun();
  CsvRow row;
  CitationRecord record;
  while (reader.ReadRow(row)) {
    ++progress.rows;
    if (progress.rows % kProgressRows == 0 && progress.on_progress) progress.on_progress();
    if (!layout.ReadRow(row, record, found) || found.Count() > 0 || !keep) continue;
    if (stream != nullptr) {
      stream->Add(record);
      continue;
    }
    block.push_back(record);
    if (block.size() == RecordSpool::kBlockRecords) {
      into->WriteAt(records_before + written, block);
      written += static_cast<std::int64_t>(block.size());
      block.clear();
    }
  }
  if (stream != nullptr) {
    stream->EndRun();
    progress.step = ImportStep::Spooling;
    spool.KeepRun();
    progress.step = ImportStep::ReadingCsv;
  } else {
    into->WriteAt(records_before + written, block);
    written += static_cast<std::int64_t>(block.size());
  }
  errors.AddLater(std::move(found), lines_before);
  return into != nullptr ? written : spool.Count() - spooled;
}

}  // namespace velmarik
