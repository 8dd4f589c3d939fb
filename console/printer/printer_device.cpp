#include "console/printer/printer_device.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "console/host/locale_text.hpp"
#include "console/host/retrying_io.hpp"
#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/printer/default_printer.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDeviceUnavailable = 68;
constexpr int kDeviceTimeout = 24;
constexpr int kDeviceIoError = 57;

// Reads whatever a command has written to its standard error without waiting; at
// the end of that output the descriptor is closed and set to -1.
void ReadAvailable(int& fd, ErrorTail& tail) {
  char buffer[1024];
  while (fd >= 0) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      tail.Append(std::string_view(buffer, static_cast<std::size_t>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    close(fd);
    fd = -1;
  }
}

// A command's standard error, read while the program waits for the command, so that
// a command with much to say never stalls on a full pipe.
struct ErrorDrain {
  int* fd = nullptr;
  ErrorTail* tail = nullptr;
};

// Writes every byte to a non-blocking descriptor. A device that takes nothing
// for `time_limit` counts as not ready; the limit starts again after each byte
// taken. Bytes written before a failure stay written.
void WriteAll(int fd, const std::uint8_t* data, std::size_t size,
              std::chrono::milliseconds time_limit, ErrorDrain drain = {}) {
  // A reader that has gone makes the write fail with EPIPE, which is reported as an
  // error: the program ignores SIGPIPE (InstallSignalHandlers).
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
    // A command that says much while it does not read is drained at every round,
    // at most 50 ms apart, so that it never stalls on its own error output.
    if (drain.fd != nullptr) ReadAvailable(*drain.fd, *drain.tail);
    // The program's one wait, which an ending signal ends at once.
    const WaitResult waited = WaitForDescriptor(fd, Readiness::Writable, wait_ms);
    if (waited == WaitResult::Woken) continue;
    poll_said_ready = waited == WaitResult::Ready;
  }
}

// How long a command that is being ended may take to exit after SIGTERM before
// SIGKILL ends what is left of its process group.
constexpr std::chrono::milliseconds kTerminateGrace{200};
// How long the program waits for a killed command to be reaped.
constexpr std::chrono::milliseconds kKillWait{2000};

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

// PathPrinter.

PathPrinter::PathPrinter(std::string path, std::chrono::milliseconds time_limit,
                         PrinterCharset charset)
    : path_(std::move(path)), time_limit_(time_limit), charset_(charset) {}

PathPrinter::~PathPrinter() { Close(); }

void PathPrinter::Open() {
  if (fd_ >= 0) return;
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A missing device under /dev/ means there is no printer; creating a plain
  // file there would hide that.
  if (!std::string_view(path_).starts_with("/dev/")) flags |= O_CREAT;
  int fd = OpenRetrying(path_.c_str(), flags, 0666);
  if (fd < 0) RunTimeError(kDeviceUnavailable);
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(fd);
    RunTimeError(kDeviceUnavailable);
  }
  fd_ = fd;
  regular_file_ = S_ISREG(status.st_mode);
}

void PathPrinter::Write(const std::uint8_t* data, std::size_t size) {
  Open();
  if (charset_ == PrinterCharset::Cp437) {
    WriteAll(fd_, data, size, time_limit_);
    return;
  }
  encoded_.clear();
  AppendInCharset(charset_, data, size, encoded_);
  WriteAll(fd_, reinterpret_cast<const std::uint8_t*>(encoded_.data()), encoded_.size(),
           time_limit_);
}

void PathPrinter::Close() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

// CommandPrinter.

CommandPrinter::CommandPrinter(std::string command, std::chrono::milliseconds time_limit,
                               PrinterCharset charset)
    : command_(std::move(command)), time_limit_(time_limit), charset_(charset) {}

CommandPrinter::~CommandPrinter() { Close(); }

void CommandPrinter::Open() {
  if (child_ < 0) StartCommand();
}

void CommandPrinter::StartCommand() {
  if (IsBlank(command_)) RunTimeError(kDeviceUnavailable);
  // The child's standard descriptors are set up from these pipe ends; none of them
  // may be one of those numbers.
  auto above_standard = [](int fd) {
    if (fd > STDERR_FILENO) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
  };
  int input_ends[2];
  if (pipe2(input_ends, O_CLOEXEC) != 0) RunTimeError(kDeviceUnavailable);
  int read_end = above_standard(input_ends[0]);
  int write_end = input_ends[1];
  int error_ends[2] = {-1, -1};
  if (pipe2(error_ends, O_CLOEXEC) == 0) error_ends[1] = above_standard(error_ends[1]);
  auto close_all = [&] {
    for (int fd : {read_end, write_end, error_ends[0], error_ends[1]}) {
      if (fd >= 0) close(fd);
    }
  };
  if (read_end < 0 || error_ends[0] < 0 || error_ends[1] < 0) {
    close_all();
    RunTimeError(kDeviceUnavailable);
  }
  int write_flags = fcntl(write_end, F_GETFL);
  fcntl(write_end, F_SETFL, write_flags | O_NONBLOCK);
  int error_flags = fcntl(error_ends[0], F_GETFL);
  fcntl(error_ends[0], F_SETFL, error_flags | O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, read_end, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, error_ends[1], STDERR_FILENO);

  // sh -c COMMAND sh TITLE: $0 stays "sh", and the title is $1.
  std::string shell_name = "sh";
  std::string option = "-c";
  char* arguments[] = {shell_name.data(), option.data(), command_.data(), shell_name.data(),
                       job_title_.data(), nullptr};
  pid_t child = -1;
  // Its own process group lets the program end the whole command line at once.
  int result = SpawnWithDefaultSignals("/bin/sh", arguments, &actions, ChildGroup::Own, child);
  posix_spawn_file_actions_destroy(&actions);
  close(read_end);
  close(error_ends[1]);
  if (result != 0) {
    close(write_end);
    close(error_ends[0]);
    RunTimeError(kDeviceUnavailable);
  }
  child_ = child;
  input_ = write_end;
  CloseErrors();
  errors_ = error_ends[0];
  error_tail_.Clear();
  job_failed_ = false;
}

void CommandPrinter::Write(const std::uint8_t* data, std::size_t size) {
  if (child_ < 0) StartCommand();
  staged_.clear();
  held_line_end_.Take(data, size, staged_);
  SendEncoded(staged_);
}

void CommandPrinter::SendEncoded(const std::string& bytes) {
  if (bytes.empty()) return;
  const std::string* out = &bytes;
  if (charset_ != PrinterCharset::Cp437) {
    encoded_.clear();
    AppendInCharset(charset_, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                    encoded_);
    out = &encoded_;
  }
  try {
    WriteAll(input_, reinterpret_cast<const std::uint8_t*>(out->data()), out->size(), time_limit_,
             ErrorDrain{&errors_, &error_tail_});
  } catch (const ProgramStop& stop) {
    // The command went away (68) or took nothing in time (24): its job failed. A
    // stop signal during the write is no failure of the job.
    if (stop.kind == StopKind::Error) {
      job_failed_ = true;
      if (stop.error_number == kDeviceTimeout) EndCommand();
    }
    throw;
  }
}

void CommandPrinter::CloseInput() {
  if (input_ >= 0) {
    close(input_);
    input_ = -1;
  }
}

void CommandPrinter::DrainErrors() { ReadAvailable(errors_, error_tail_); }

void CommandPrinter::CloseErrors() {
  if (errors_ >= 0) {
    close(errors_);
    errors_ = -1;
  }
}

bool CommandPrinter::WaitForCommand(std::chrono::milliseconds limit, bool may_stop, bool reap,
                                    int& status) {
  Clock::time_point deadline = Clock::now() + limit;
  for (;;) {
    siginfo_t info{};
    int options = WEXITED | WNOHANG | (reap ? 0 : WNOWAIT);
    int result = waitid(P_PID, static_cast<id_t>(child_), &info, options);
    if (result < 0 && errno == EINTR) continue;
    if (result < 0 || info.si_pid == child_) {
      if (result < 0) {
        status = -1;
      } else if (info.si_code == CLD_EXITED) {
        status = W_EXITCODE(info.si_status, 0);
      } else {
        status = W_EXITCODE(0, info.si_status);  // killed by a signal
      }
      if (reap || result < 0) child_ = -1;
      return true;
    }
    if (may_stop) CheckStopRequest();
    Clock::time_point now = Clock::now();
    if (now >= deadline) return false;
    // The command's error output is read while it runs, so it never blocks on it.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    int wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, 5));
    if (errors_ >= 0) {
      pollfd wanted{errors_, POLLIN, 0};
      if (poll(&wanted, 1, wait_ms) > 0) DrainErrors();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
    }
  }
}

void CommandPrinter::EndCommand() {
  if (child_ >= 0) {
    const pid_t group = child_;
    int status = 0;
    // The command is signalled before its input closes, so that it never takes the
    // end of its input for the end of a whole job. It stays a zombie until the end,
    // so its process group cannot vanish, nor its number go to another process,
    // while the group is signalled.
    kill(-group, SIGTERM);
    kill(-group, SIGCONT);
    CloseInput();
    WaitForCommand(kTerminateGrace, false, /*reap=*/false, status);
    kill(-group, SIGKILL);
    if (!WaitForCommand(kKillWait, false, /*reap=*/true, status)) child_ = -1;
  }
  CloseInput();
  DrainErrors();
}

void CommandPrinter::FailJob(int error_number, std::source_location where) {
  job_failed_ = true;
  RunTimeError(error_number, where);
}

void CommandPrinter::FinishJob() {
  if (child_ < 0) return;
  staged_.clear();
  held_line_end_.FinishJob(staged_);
  SendEncoded(staged_);
  CloseInput();
  int status = 0;
  // A command that does not finish its job in time counts as a printer that is
  // not ready; it is ended at once.
  if (!WaitForCommand(time_limit_, true, /*reap=*/true, status)) {
    EndCommand();
    FailJob(kDeviceTimeout);
  }
  // What the command wrote is all in the pipe now; anything later comes from a
  // process it left behind and is no part of this job.
  DrainErrors();
  CloseErrors();
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) FailJob(kDeviceIoError);
}

void CommandPrinter::NameJob(std::string_view title) {
  job_title_.clear();
  AppendInCharset(charset_, reinterpret_cast<const std::uint8_t*>(title.data()), title.size(), job_title_);
}

void CommandPrinter::Close() {
  // A job still open when the program ends was cut short: the command is ended at
  // once, with every process it started, rather than left to print half a report.
  if (child_ >= 0) EndCommand();
  CloseInput();
  CloseErrors();
}

std::string CommandPrinter::FailureNote() const {
  if (!job_failed_) return {};
  std::string said = FoldLineEnds(error_tail_.Bytes());
  if (said.empty()) return {};
  return "velmarik: printer command \"" + FoldLineEnds(command_) + "\": " + said + "\n";
}

// NoPrinter.

void NoPrinter::Open() { RunTimeError(kDeviceUnavailable); }

// The destination of VELMARIK_PRINTER.

std::unique_ptr<PrinterDevice> MakePrinterDevice(const char* destination,
                                                 std::optional<PrinterCharset> charset) {
  std::string value = destination == nullptr ? std::string() : std::string(destination);
  if (value.empty()) value = DefaultPrinterDestination(LookUpPrinterHostFacts());
  if (value.empty()) return std::make_unique<NoPrinter>();
  const bool is_command = value.front() == '|';
  const PrinterCharset chosen = ChoosePrinterCharset(charset, is_command, HostUsesUtf8());
  if (is_command) {
    return std::make_unique<CommandPrinter>(value.substr(1), kPrinterTimeLimit, chosen);
  }
  return std::make_unique<PathPrinter>(value, kPrinterTimeLimit, chosen);
}

}  // namespace velmarik
