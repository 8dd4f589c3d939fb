#include "db/database_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "console/ascii_case.hpp"
#include "console/host/host_text.hpp"
#include "console/host/retrying_io.hpp"
#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/program_stop.hpp"
#include "db/case_rule.hpp"

namespace velmarik {

namespace {

constexpr auto kRecordBytes = static_cast<std::int64_t>(kRecordSize);

// The highest record number whose whole record still has a byte position.
constexpr std::int64_t kLastRecordNumber =
    (std::numeric_limits<std::int64_t>::max() - kRecordBytes) / kRecordBytes + 1;

// Every descriptor is kept from the command interpreter, never becomes the
// controlling terminal, and never blocks on a pipe that nobody reads.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The append lock is short: a program that holds a conflicting lock on the file
// for longer makes ADD stop with 70.
constexpr auto kLockPatience = std::chrono::seconds(5);
// How often a wait for the lock looks at the clock and at the stop signals.
constexpr long kLockTickNs = 100'000'000;
// Where no timer can be had: how long the wait pauses before it asks again.
constexpr int kLockRetryMs = 10;

// While it lives, a timer interrupts a blocked wait for the lock (EINTR) every
// tick (TimerTickSignal), so the wait can give up in time without asking for the
// lock in a loop.
class LockWaitTicks {
 public:
  LockWaitTicks() {
    const int tick = TimerTickSignal();
    if (tick == 0) return;
    sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = tick;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    const itimerspec ticks{{0, kLockTickNs}, {0, kLockTickNs}};
    if (timer_settime(timer_, 0, &ticks, nullptr) != 0) {
      timer_delete(timer_);
      return;
    }
    running_ = true;
  }
  ~LockWaitTicks() {
    if (running_) timer_delete(timer_);
  }
  LockWaitTicks(const LockWaitTicks&) = delete;
  LockWaitTicks& operator=(const LockWaitTicks&) = delete;

  bool Running() const { return running_; }

 private:
  timer_t timer_ {};
  bool running_ = false;
};

// Waits up to `ms` milliseconds, less when a signal arrives.
void PauseForSignal(int ms) { WaitForWake(ms); }

// The append lock: the whole file.
struct flock WholeFileLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

bool IsLockConflict(int error) { return error == EAGAIN || error == EACCES; }

// How taking the append lock ended.
enum class LockWait {
  Taken,
  Unsupported,   // the file system has no locks
  Stopped,       // a stop signal arrived during the wait
  PatienceOver,  // another program held a conflicting lock for too long
  Failed,        // refused otherwise, with the errno
};

// Takes the append lock `lock` on `fd`, waiting for another program's conflicting
// lock no longer than kLockPatience.
LockWait TakeAppendLock(int fd, struct flock& lock, int& error) {
  // The usual case, a free file, needs no timer.
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return LockWait::Taken;
  const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
  LockWaitTicks ticks;
  // Without ticks the wait asks again after each pause instead of blocking.
  const int command = ticks.Running() ? F_OFD_SETLKW : F_OFD_SETLK;
  error = errno;
  for (;;) {
    if (error == EINVAL || error == ENOLCK || error == EOPNOTSUPP) return LockWait::Unsupported;
    if (error != EINTR && !IsLockConflict(error)) return LockWait::Failed;
    // A tick, another signal or the conflict itself: the wait goes on while there
    // is patience left.
    if (StopRequested()) return LockWait::Stopped;
    if (std::chrono::steady_clock::now() >= deadline) return LockWait::PatienceOver;
    if (!ticks.Running()) PauseForSignal(kLockRetryMs);
    if (fcntl(fd, command, &lock) == 0) return LockWait::Taken;
    error = errno;
  }
}

bool IsForbiddenNameCharacter(unsigned char code) {
  if (code < 32) return true;
  return std::string_view("*?\"+,:;<=>[]|").find(static_cast<char>(code)) !=
         std::string_view::npos;
}

}  // namespace

// A colon is accepted only as the second character after a letter, where it once
// named a drive; on this host it is then simply part of the file name.
int DatabaseNameError(const std::string& name) {
  if (name.empty()) return 52;
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto code = static_cast<unsigned char>(name[i]);
    if (code == ':' && i == 1 && IsAsciiLetter(static_cast<unsigned char>(name[0]))) continue;
    if (IsForbiddenNameCharacter(code)) return 64;
  }
  return 0;
}

void CheckDatabaseName(const std::string& name) {
  if (const int error = DatabaseNameError(name)) RunTimeError(error);
}

namespace {

// The folder that holds a path's last part: "." when the path names none.
std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsWriteRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// One open of the sequence: the descriptor, or -1 with the refusal in `error`.
int OpenOnce(const std::string& path, int mode, int& error) {
  // Creation asks for read and write for everyone; the umask takes away the rest.
  const int fd = OpenRetrying(path.c_str(), mode | kOpenFlags, 0666);
  error = fd < 0 ? errno : 0;
  return fd;
}

// The outcome of the open sequence on one path.
struct Opened {
  int fd = -1;
  int error = 0;                 // the refusal when fd < 0
  bool write_protected = false;  // opened read-only because the medium is read-only
};

// Record access: read-write, else write-only, else read-only, moving on only while
// the refusal is one of writing. Append access: read-write, else write-only, and a
// file that opens write-only only is refused. Read access: read-only.
Opened OpenSequence(const std::string& path, FileAccess access) {
  Opened opened;
  int error = 0;
  if (access == FileAccess::ReadAccess) {
    opened.fd = OpenOnce(path, O_RDONLY, error);
    opened.error = error;
    return opened;
  }
  bool medium_read_only = false;
  opened.fd = OpenOnce(path, O_RDWR, error);
  if (opened.fd < 0 && IsWriteRefusal(error)) {
    medium_read_only = error == EROFS;
    opened.fd = OpenOnce(path, O_WRONLY, error);
    if (opened.fd >= 0 && access == FileAccess::AppendAccess) {
      close(opened.fd);
      opened.fd = -1;
      error = EACCES;
    } else if (opened.fd < 0 && IsWriteRefusal(error) && access == FileAccess::RecordAccess) {
      medium_read_only = medium_read_only || error == EROFS;
      opened.fd = OpenOnce(path, O_RDONLY, error);
      opened.write_protected = opened.fd >= 0 && medium_read_only;
    }
  }
  opened.error = opened.fd < 0 ? error : 0;
  return opened;
}

// Makes the new entry of a folder durable: a file's own fdatasync keeps its
// records, but only a sync of its folder keeps its name after a power cut.
void SyncFolder(const std::string& folder) {
  const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
  // A folder that may be written but not read cannot be opened to sync it.
  if (fd < 0) return;
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  const int error = result != 0 ? errno : 0;
  close(fd);
  if (int number = error != 0 ? FolderSyncErrorNumber(error) : 0) RunTimeError(number);
}

// Creates the file empty without touching one that appeared meanwhile: no
// truncation, and read-only so that an existing file without write permission
// does not make the creation fail. Then syncs its folder, so the new file survives
// a power cut.
void CreateEmpty(const std::string& path) {
  int error = 0;
  int fd = OpenOnce(path, O_RDONLY | O_CREAT, error);
  if (fd < 0) {
    // The name's directory vanished, or a dangling link points into a missing one.
    RunTimeError(OpenErrorNumber(error));
  }
  close(fd);
  SyncFolder(FolderOf(path));
}

// Opens the database file by the rules of `access`, creating it empty when the case
// rule finds no file of that name (for read access, that is "File not found").
// Returns the descriptor of a regular file; everything else stops the program.
int OpenDatabaseFile(const std::string& program_name, FileAccess access, bool& write_protected) {
  CheckDatabaseName(program_name);
  const std::string name = HostFileName(program_name);
  Opened opened = OpenSequence(name, access);
  if (opened.fd < 0 && opened.error == ENOENT) {
    const CaseRuleMatch match = MatchByCaseRule(name);
    if (match.outcome == CaseRuleMatch::Outcome::FolderMissing) RunTimeError(76);
    if (match.outcome == CaseRuleMatch::Outcome::Found) opened = OpenSequence(match.path, access);
    // Absent, or gone since it was found, or a link that points to nothing yet.
    if (opened.fd < 0 && opened.error == ENOENT) {
      if (access == FileAccess::ReadAccess) RunTimeError(53);
      CreateEmpty(match.path);
      opened = OpenSequence(match.path, access);
    }
  }
  if (opened.fd < 0) RunTimeError(OpenErrorNumber(opened.error));
  struct stat status {};
  if (fstat(opened.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    // A directory, a device or a pipe is no database file.
    close(opened.fd);
    RunTimeError(75);
  }
  // The non-blocking flag served the open only.
  int flags = fcntl(opened.fd, F_GETFL);
  if (flags >= 0) fcntl(opened.fd, F_SETFL, flags & ~O_NONBLOCK);
  write_protected = opened.write_protected;
  return opened.fd;
}

// The error number of a write or a lock that failed with `error`. EBADF is a file
// opened read-only; when it was opened so because its medium is read-only
// (`write_protected`), it refuses as the medium would (EROFS).
int RefusedWriteNumber(int error, bool write_protected) {
  return ReadWriteErrorNumber(error == EBADF && write_protected ? EROFS : error);
}

// The byte position of record n, which must lie between 1 and kLastRecordNumber.
off_t RecordPosition(std::int64_t n) { return static_cast<off_t>((n - 1) * kRecordBytes); }

// A number below 1, or one whose record lies beyond every position the host can
// address.
bool IsBadRecordNumber(std::int64_t n) { return n < 1 || n > kLastRecordNumber; }

}  // namespace

DatabaseFile::~DatabaseFile() { CloseDatabase(); }

void DatabaseFile::OpenDatabase(const std::string& name, FileAccess access) {
  // The program has one file slot: a file still open in it is closed first.
  CloseDatabase();
  bool write_protected = false;
  fd_ = OpenDatabaseFile(name, access, write_protected);
  write_protected_ = write_protected;
}

std::int64_t DatabaseFile::FileLength() const {
  if (fd_ < 0) RunTimeError(52);
  struct stat status {};
  if (fstat(fd_, &status) != 0) Fail(InspectErrorNumber(errno));
  return static_cast<std::int64_t>(status.st_size);
}

std::int64_t DatabaseFile::RecordCount() const { return FileLength() / kRecordBytes; }

void DatabaseFile::ReadRecord(std::int64_t n, CitationRecord& record) const {
  ReadRecords(n, 1, &record);
}

std::size_t DatabaseFile::ReadRecords(std::int64_t first, std::size_t count,
                                      CitationRecord* records) const {
  if (fd_ < 0) RunTimeError(52);
  if (count == 0) return 0;
  if (IsBadRecordNumber(first) || count > static_cast<std::size_t>(kLastRecordNumber - first) + 1) {
    Fail(63);
  }
  off_t position = RecordPosition(first);
  auto* bytes = reinterpret_cast<unsigned char*>(records);
  const std::size_t size = count * kRecordSize;
  int error = 0;
  const std::size_t done = PreadWhole(fd_, bytes, size, position, error);
  // EBADF: the file was opened write-only.
  if (error != 0) Fail(ReadWriteErrorNumber(error));
  // What lies past the end of the file reads as zero bytes.
  std::memset(bytes + done, 0, size - done);
  return done / kRecordSize;
}

void DatabaseFile::WriteRecord(std::int64_t n, const CitationRecord& record) {
  if (fd_ < 0) RunTimeError(52);
  if (IsBadRecordNumber(n)) Fail(63);
  if (int error = Write(n, record)) Fail(error);
}

int DatabaseFile::Write(std::int64_t n, const CitationRecord& record) {
  std::size_t done = 0;
  if (int error = WriteBytes(RecordPosition(n), reinterpret_cast<const unsigned char*>(&record), kRecordSize, done)) {
    return error;
  }
  return SyncData();
}

int DatabaseFile::WriteBytes(off_t position, const unsigned char* bytes, std::size_t size, std::size_t& done) {
  // A write past the file-size limit fails with EFBIG, a full disk: the program
  // ignores SIGXFSZ (InstallSignalHandlers).
  int error = 0;
  done = PwriteWhole(fd_, bytes, size, position, error);
  if (error != 0) return RefusedWriteNumber(error, write_protected_);
  // Part of the bytes are on the file and the file system takes no more.
  if (done < size) return 61;
  return 0;
}

int DatabaseFile::SyncData() const {
  while (fdatasync(fd_) != 0) {
    if (errno == EINTR) continue;
    return SyncErrorNumber(errno);
  }
  return 0;
}

bool DatabaseFile::TakeLock(std::int64_t* durable) {
  // An open-file-description lock, so the lock belongs to this open and is released
  // with it, whatever else the process has open on the same file.
  struct flock lock = WholeFileLock(F_WRLCK);
  int error = 0;
  switch (TakeAppendLock(fd_, lock, error)) {
    case LockWait::Taken:
      return true;
    case LockWait::Unsupported:
      // No locks on this file system: add as a single user would.
      return false;
    case LockWait::Stopped: {
      // The appends that wait for their sync stay, and are told as added.
      int failure = 0;
      if (AwaitSync(durable, failure) && durable != nullptr && pending_appends_ > 0 && SyncData() == 0) {
        *durable += pending_appends_;
      }
      pending_appends_ = 0;
      CloseDatabase();
      CheckStopRequest();
      return false;
    }
    case LockWait::PatienceOver:
      Fail(70);
    case LockWait::Failed:
      Fail(RefusedWriteNumber(error, write_protected_));
  }
  return false;
}

void DatabaseFile::ReleaseLock() {
  struct flock lock = WholeFileLock(F_UNLCK);
  fcntl(fd_, F_OFD_SETLK, &lock);
}

void DatabaseFile::CutBack(std::int64_t records) {
  // Still under the lock, so no other program has added a record behind these.
  // Cutting frees room and needs none, so it works on a full disk too.
  while (ftruncate(fd_, RecordPosition(records + 1)) != 0 && errno == EINTR) {
  }
}

std::int64_t DatabaseFile::AppendRecord(const CitationRecord& record) {
  if (fd_ < 0) RunTimeError(52);
  const bool locked = TakeLock();
  std::int64_t n = RecordCount() + 1;
  if (IsBadRecordNumber(n)) Fail(63);
  if (int error = Write(n, record)) Fail(error);
  if (locked) ReleaseLock();
  return n;
}

std::int64_t DatabaseFile::AppendRecords(std::span<const CitationRecord> records, std::int64_t& durable) {
  if (fd_ < 0) RunTimeError(52);
  const bool locked = TakeLock(&durable);
  // The end is looked up under the lock each time: another program may have added
  // a record, or left part of one, since the last batch.
  const std::int64_t first = RecordCount() + 1;
  const auto count = static_cast<std::int64_t>(records.size());
  if (IsBadRecordNumber(first) || (count > 0 && IsBadRecordNumber(first + count - 1))) Fail(63);
  std::size_t done = 0;
  if (int error = WriteBytes(RecordPosition(first), reinterpret_cast<const unsigned char*>(records.data()),
                             records.size() * kRecordSize, done)) {
    // The whole records that were written stay, made durable with those before
    // them, and nothing of the record the write stopped in; when they cannot be
    // made durable, none of this batch stays.
    const auto whole = static_cast<std::int64_t>(done / kRecordSize);
    CutBack(first - 1 + whole);
    // A sync that failed meanwhile leaves nothing to count on.
    if (int failure = 0; !AwaitSync(&durable, failure)) FailSync(failure);
    if (SyncData() == 0) {
      durable += pending_appends_ + whole;
    } else {
      CutBack(first - 1);
    }
    pending_appends_ = 0;
    Fail(error);
  }
  if (count > 0) {
    if (pending_appends_ == 0) {
      pending_first_ = first;
      pending_interleaved_ = false;
    } else if (first != pending_end_) {
      pending_interleaved_ = true;
    }
    if (syncing_) {
      if (appends_after_sync_ == 0) {
        first_after_sync_ = first;
        interleaved_after_sync_ = false;
      } else if (first != pending_end_) {
        interleaved_after_sync_ = true;
      }
      appends_after_sync_ += count;
    }
    pending_end_ = first + count;
    pending_appends_ += count;
  }
  if (locked) ReleaseLock();
  // The disk starts on the batch at once, without a wait, so that the sync that
  // makes it durable later finds most of it written.
  if (count > 0) sync_file_range(fd_, RecordPosition(first), RecordPosition(count + 1), SYNC_FILE_RANGE_WRITE);
  return first;
}

void DatabaseFile::FailSync(int error) {
  // What cannot be made durable goes again, unless another program's records came
  // among or behind it: those are theirs.
  const bool locked = TakeLock();
  if (!pending_interleaved_ && RecordCount() == pending_end_ - 1) CutBack(pending_first_ - 1);
  if (locked) ReleaseLock();
  pending_appends_ = 0;
  Fail(error);
}

bool DatabaseFile::AwaitSync(std::int64_t* durable, int& failure) const {
  if (!syncing_) return true;
  sync_thread_->Await();
  syncing_ = false;
  failure = std::exchange(sync_failure_, 0);
  const std::int64_t synced = std::exchange(syncing_appends_, 0);
  if (failure != 0) return false;
  if (durable != nullptr) *durable += synced;
  pending_appends_ -= synced;
  // What waits now is what was appended while the disk worked.
  if (pending_appends_ > 0) {
    pending_first_ = first_after_sync_;
    pending_interleaved_ = interleaved_after_sync_;
  }
  return true;
}

void DatabaseFile::SyncAppends(std::int64_t& durable) {
  if (fd_ < 0) RunTimeError(52);
  if (int failure = 0; !AwaitSync(&durable, failure)) FailSync(failure);
  if (pending_appends_ == 0) return;
  if (int error = SyncData()) FailSync(error);
  durable += pending_appends_;
  pending_appends_ = 0;
}

void DatabaseFile::StartSyncAppends(std::int64_t& durable) {
  if (fd_ < 0) RunTimeError(52);
  if (int failure = 0; !AwaitSync(&durable, failure)) FailSync(failure);
  if (pending_appends_ == 0) return;
  if (!sync_thread_) sync_thread_.emplace();
  syncing_appends_ = pending_appends_;
  appends_after_sync_ = 0;
  syncing_ = sync_thread_->Give([this] { sync_failure_ = SyncData(); });
  if (syncing_) return;
  syncing_appends_ = 0;
  SyncAppends(durable);
}

void DatabaseFile::CloseDatabase() { CloseSlot(); }

void DatabaseFile::CloseSlot() const {
  if (fd_ < 0) return;
  // Appends that wait for their sync when the program stops for another reason
  // are made durable still, though they are not told as added; the sync that runs
  // ends before the file closes.
  int failure = 0;
  AwaitSync(nullptr, failure);
  if (pending_appends_ > 0) SyncData();
  pending_appends_ = 0;
  // Every other record is on the disk already (fdatasync after each write), so an
  // error of close has nothing left to lose; the descriptor is gone either way.
  close(fd_);
  fd_ = -1;
  write_protected_ = false;
}

void DatabaseFile::Fail(int number) const {
  CloseSlot();
  RunTimeError(number);
}

int OpenUnnamedDatabaseFile(const std::string& program_name, std::string& path) {
  if (DatabaseNameError(program_name) != 0) return -1;
  const CaseRuleMatch match = MatchByCaseRule(HostFileName(program_name));
  if (match.outcome != CaseRuleMatch::Outcome::Absent) return -1;
  // Read and write for everyone, as a created file asks; the umask takes away the rest.
  const int fd = OpenRetrying(FolderOf(match.path).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  path = match.path;
  return fd;
}

int NameDatabaseFile(int fd, const std::string& path) {
  while (fdatasync(fd) != 0) {
    if (errno != EINTR) return SyncErrorNumber(errno);
  }
  // An unnamed file is named through its entry in /proc; where that is missing, by
  // its descriptor, which needs a privilege.
  const std::string entry = "/proc/self/fd/" + std::to_string(fd);
  int result = linkat(AT_FDCWD, entry.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
  if (result != 0 && errno == ENOENT) result = linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
  if (result != 0) return errno == EEXIST ? -1 : OpenErrorNumber(errno);
  SyncFolder(FolderOf(path));
  return 0;
}

void TouchDatabaseFile(const std::string& name, FileAccess access) {
  bool write_protected = false;
  int fd = OpenDatabaseFile(name, access, write_protected);
  close(fd);
}

}  // namespace velmarik
