#include "console/printer/spool_command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/one_line_text.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

namespace {

using Clock = std::chrono::steady_clock;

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

// How long a command that is being ended may take to exit after SIGTERM before
// SIGKILL ends what is left of its process group.
constexpr std::chrono::milliseconds kTerminateGrace{200};
// How long the program waits for a killed command to be reaped.
constexpr std::chrono::milliseconds kKillWait{2000};

bool IsBlank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

namespace {

constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;

}  // namespace

void HeldLineEnd::Release(std::string& out) {
  if (state_ == State::HeldReturn) out += static_cast<char>(kCarriageReturn);
  if (state_ == State::HeldLineEnd) out.append("\r\n", 2);
  state_ = State::Plain;
}

void HeldLineEnd::Take(const std::uint8_t* data, std::size_t size, std::string& out) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (state_ == State::AfterFormFeed && byte == kCarriageReturn) {
      state_ = State::HeldReturn;
      continue;
    }
    if (state_ == State::HeldReturn && byte == kLineFeed) {
      state_ = State::HeldLineEnd;
      continue;
    }
    if (state_ == State::HeldReturn || state_ == State::HeldLineEnd) Release(out);
    out += static_cast<char>(byte);
    state_ = byte == kFormFeed ? State::AfterFormFeed : State::Plain;
  }
}

void HeldLineEnd::FinishJob(std::string& out) {
  if (state_ == State::HeldReturn) out += static_cast<char>(kCarriageReturn);
  state_ = State::Plain;
}

void ErrorTail::Append(std::string_view bytes) {
  bytes_.append(bytes);
  if (bytes_.size() <= kErrorTailSize) return;
  bytes_.erase(0, bytes_.size() - kErrorTailSize);
  // The cut may split a UTF-8 character; its remaining continuation bytes go too.
  std::size_t start = 0;
  while (start < bytes_.size() && start < 3 &&
         (static_cast<unsigned char>(bytes_[start]) & 0xC0) == 0x80) {
    ++start;
  }
  bytes_.erase(0, start);
}

void ErrorTail::Clear() { bytes_.clear(); }

std::string FoldLineEnds(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  bool line_end_pending = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      line_end_pending = !line.empty();
      continue;
    }
    if (line_end_pending) {
      line += "; ";
      line_end_pending = false;
    }
    // A tab lines up the command's words: a blank here.
    line += c == '\t' ? ' ' : c;
  }
  return ShownOnOneLine(line);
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
    WriteToPrinter(input_, reinterpret_cast<const std::uint8_t*>(out->data()), out->size(), time_limit_,
                   [this] { DrainErrors(); });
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

}  // namespace velmarik
