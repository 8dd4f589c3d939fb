#include "console/printer_device.hpp"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "console/program_stop.hpp"
#include "console/signals.hpp"

extern char** environ;

namespace velmarik {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDeviceUnavailable = 68;
constexpr int kDeviceTimeout = 24;
constexpr int kDeviceFault = 25;
constexpr int kOutOfPaper = 27;
constexpr int kDeviceIoError = 57;

// Keeps SIGPIPE from ending the program while it writes to a pipe whose reader
// has gone: the write then fails with EPIPE, which is reported as an error. A
// SIGPIPE that the write raised is taken back before the old mask returns.
class QuietBrokenPipe {
 public:
  QuietBrokenPipe() {
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &saved_mask_);
  }
  ~QuietBrokenPipe() {
    if (!was_pending_) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        timespec no_wait{};
        sigtimedwait(&pipe_set_, nullptr, &no_wait);
      }
    }
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  QuietBrokenPipe(const QuietBrokenPipe&) = delete;
  QuietBrokenPipe& operator=(const QuietBrokenPipe&) = delete;

 private:
  sigset_t pipe_set_;
  sigset_t saved_mask_;
  bool was_pending_ = false;
};

// Writes every byte to a non-blocking descriptor. A device that takes nothing
// for `time_limit` counts as not ready; the limit starts again after each byte
// taken. Bytes written before a failure stay written.
void WriteAll(int fd, const std::uint8_t* data, std::size_t size,
              std::chrono::milliseconds time_limit, bool to_pipe) {
  std::optional<QuietBrokenPipe> quiet;
  if (to_pipe) quiet.emplace();
  Clock::time_point deadline = Clock::now() + time_limit;
  bool poll_said_ready = false;
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      deadline = Clock::now() + time_limit;
      poll_said_ready = false;
      continue;
    }
    int error = written < 0 ? errno : EAGAIN;
    if (error == EINTR) {
      CheckStopRequest();
      continue;
    }
    if (error != EAGAIN && error != EWOULDBLOCK && error != EBUSY) {
      RunTimeError(PrinterWriteErrorNumber(error, fd));
    }
    // A stop asked for while the write waits is honoured at once.
    CheckStopRequest();
    Clock::time_point now = Clock::now();
    if (now >= deadline) RunTimeError(kDeviceTimeout);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    int wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, 50));
    if (poll_said_ready) {
      // Some printer drivers report a device as always ready to poll; a short
      // sleep keeps the retries from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait_ms, 10)));
      poll_said_ready = false;
      continue;
    }
    pollfd wanted{fd, POLLOUT, 0};
    int ready = poll(&wanted, 1, wait_ms);
    if (ready < 0 && errno == EINTR) CheckStopRequest();
    poll_said_ready = ready > 0;
  }
}

// How long a command cut short by the program's end may take to finish its job
// before it is terminated (at most its time limit).
constexpr std::chrono::milliseconds kCommandGrace{2000};

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

int PortStatusErrorNumber(int status) {
  if ((status & LP_POUTPA) != 0) return kOutOfPaper;
  if ((status & LP_PSELECD) == 0) return kDeviceTimeout;  // off line
  if ((status & LP_PERRORP) == 0) return kDeviceFault;    // the error line is active low
  return kDeviceIoError;
}

int PrinterWriteErrorNumber(int error, int fd) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return kOutOfPaper;
    case EAGAIN:
    case EBUSY:
    case ETIMEDOUT:
      return kDeviceTimeout;
    case EIO: {
      int status = 0;
      if (ioctl(fd, LPGETSTATUS, &status) != 0) return kDeviceIoError;
      return PortStatusErrorNumber(status);
    }
    default:
      // EPIPE, a vanished device and every other refusal of a write.
      return kDeviceUnavailable;
  }
}

// PathPrinter.

PathPrinter::PathPrinter(std::string path, std::chrono::milliseconds time_limit)
    : path_(std::move(path)), time_limit_(time_limit) {}

PathPrinter::~PathPrinter() { Close(); }

void PathPrinter::Open() {
  if (fd_ >= 0) return;
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A missing device under /dev/ means there is no printer; creating a plain
  // file there would hide that.
  if (!std::string_view(path_).starts_with("/dev/")) flags |= O_CREAT;
  int fd = -1;
  do {
    fd = open(path_.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) RunTimeError(kDeviceUnavailable);
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(fd);
    RunTimeError(kDeviceUnavailable);
  }
  fd_ = fd;
  // Only a pipe or a socket can raise SIGPIPE; files and devices need no guard.
  to_pipe_ = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

void PathPrinter::Write(const std::uint8_t* data, std::size_t size) {
  Open();
  WriteAll(fd_, data, size, time_limit_, to_pipe_);
}

void PathPrinter::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

// CommandPrinter.

CommandPrinter::CommandPrinter(std::string command, std::chrono::milliseconds time_limit)
    : command_(std::move(command)), time_limit_(time_limit) {}

CommandPrinter::~CommandPrinter() { Close(); }

void CommandPrinter::Open() {
  if (child_ < 0) StartCommand();
}

void CommandPrinter::StartCommand() {
  if (IsBlank(command_)) RunTimeError(kDeviceUnavailable);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) RunTimeError(kDeviceUnavailable);
  int read_end = ends[0];
  int write_end = ends[1];
  if (read_end <= STDERR_FILENO) {
    // The child's standard descriptors are set up from this one; it must not
    // be one of them.
    int moved = fcntl(read_end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(read_end);
    if (moved < 0) {
      close(write_end);
      RunTimeError(kDeviceUnavailable);
    }
    read_end = moved;
  }
  int write_flags = fcntl(write_end, F_GETFL);
  fcntl(write_end, F_SETFL, write_flags | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, read_end, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);

  // The program ignores SIGPIPE; the command gets the usual default.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t no_mask;
  sigemptyset(&no_mask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &no_mask);
  // Its own process group lets the program end the whole command line at once.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  std::string shell_name = "sh";
  std::string option = "-c";
  char* arguments[] = {shell_name.data(), option.data(), command_.data(), nullptr};
  pid_t child = -1;
  int result = posix_spawn(&child, "/bin/sh", &actions, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(read_end);
  if (result != 0) {
    close(write_end);
    RunTimeError(kDeviceUnavailable);
  }
  child_ = child;
  input_ = write_end;
}

void CommandPrinter::Write(const std::uint8_t* data, std::size_t size) {
  if (child_ < 0) StartCommand();
  WriteAll(input_, data, size, time_limit_, true);
}

void CommandPrinter::CloseInput() {
  if (input_ >= 0) {
    close(input_);
    input_ = -1;
  }
}

bool CommandPrinter::WaitForCommand(std::chrono::milliseconds limit, bool may_stop, int& status) {
  Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    pid_t done = waitpid(child_, &status, WNOHANG);
    if (done == child_ || (done < 0 && errno == ECHILD)) {
      if (done < 0) status = -1;
      child_ = -1;
      return true;
    }
    if (may_stop) CheckStopRequest();
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void CommandPrinter::FinishJob() {
  if (child_ < 0) return;
  CloseInput();
  int status = 0;
  // A command that does not finish its job in time counts as a printer that is
  // not ready; it is left to Close, which ends it.
  if (!WaitForCommand(time_limit_, true, status)) RunTimeError(kDeviceTimeout);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    RunTimeError(kDeviceIoError);
  }
}

void CommandPrinter::Close() {
  if (child_ < 0) return;
  // A job cut short by an ending is still handed over, since its bytes were
  // sent; a command that does not finish soon is ended so the program can end.
  CloseInput();
  std::chrono::milliseconds grace = std::min(time_limit_, kCommandGrace);
  int status = 0;
  if (WaitForCommand(grace, false, status)) return;
  kill(-child_, SIGTERM);
  if (WaitForCommand(grace, false, status)) return;
  kill(-child_, SIGKILL);
  WaitForCommand(grace, false, status);
  child_ = -1;
}

// The destination of VELMARIK_PRINTER.

std::unique_ptr<PrinterDevice> MakePrinterDevice(const char* destination) {
  std::string_view value = destination == nullptr ? std::string_view() : destination;
  if (value.empty()) return std::make_unique<PathPrinter>(kDefaultPrinterPath);
  if (value.front() == '|') return std::make_unique<CommandPrinter>(std::string(value.substr(1)));
  return std::make_unique<PathPrinter>(std::string(value));
}

}  // namespace velmarik
