/*
 * Runs a program in a pseudo-terminal and keeps an emulated screen of what it has written. Pump is
 * the one place that reads the terminal: the waits, and Type when it cannot write, go through it,
 * and it updates the screen, the byte count, the time of the last byte and the recording together.
 * Start has to come first, and WaitForExit collects the child and its resource usage.
 */
#include "bench/pty_screen.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace velmarik::bench {

PtyScreen::PtyScreen() {
  // Answers to the program's queries (cursor reports) go back to it as a terminal's would.
  screen_.SetAnswerHandler([this](std::string_view bytes) {
    if (master_fd_ >= 0) {
      ssize_t ignored = write(master_fd_, bytes.data(), bytes.size());
      (void)ignored;
    }
  });
}

PtyScreen::~PtyScreen() {
  // A child that was never collected is killed and reaped here, so none outlives the object. After
  // WaitForExit the process number may belong to another process, so it must not be signalled
  // again.
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_fd_ >= 0) close(master_fd_);
}

bool PtyScreen::Start(const std::vector<std::string>& arguments, const std::string& directory,
                      const std::map<std::string, std::string>& environment, bool raw) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  termios modes{};
  // Stays null without `raw`, and the new terminal then keeps the system's default modes.
  termios* initial = nullptr;
  if (raw) {
    cfmakeraw(&modes);
    initial = &modes;
  }
  pid_ = forkpty(&master_fd_, nullptr, initial, &size);
  if (pid_ < 0) return false;
  // The child is a copy of this process and must not return into the caller's code. Its failures
  // end in _exit, which skips the parent's exit handlers: 126 for the directory, 127 for the
  // program.
  if (pid_ == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    clearenv();
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Without blocking, Pump can read until nothing is left, and Type can notice that the terminal
  // takes no more input.
  fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
  return true;
}

void PtyScreen::Type(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(master_fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EAGAIN || errno == EINTR) {
        // The program may itself be held up by unread output, so reading some lets both sides go
        // on.
        Pump(std::chrono::milliseconds(1));
        continue;
      }
      return;
    }
    done += static_cast<std::size_t>(written);
  }
}

bool PtyScreen::Pump(std::chrono::milliseconds wait) {
  pollfd watch{master_fd_, POLLIN, 0};
  // A timeout or a failed poll counts as still open; only a read below can report the end.
  if (poll(&watch, 1, static_cast<int>(wait.count())) <= 0) return true;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(master_fd_, buffer, sizeof buffer);
    if (got > 0) {
      bytes_received_ += static_cast<std::size_t>(got);
      last_byte_ = Clock::now();
      if (recording_) recorded_.append(buffer, static_cast<std::size_t>(got));
      screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return true;
    return false;  // EIO: every writer of the terminal has closed it
  }
}

bool PtyScreen::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  Clock::time_point limit = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > limit) return false;
    // The last bytes before the end may have met the condition, so it is asked once more.
    if (!Pump(std::chrono::milliseconds(20))) return done();
  }
  return true;
}

// Each change in the byte count starts the quiet time again. The caller is not told whether quiet,
// the timeout or the end of output ended the wait.
void PtyScreen::WaitQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
  Clock::time_point limit = Clock::now() + timeout;
  std::size_t seen = bytes_received_;
  Clock::time_point since = Clock::now();
  while (Clock::now() < limit) {
    if (!Pump(std::chrono::milliseconds(5))) return;
    if (bytes_received_ != seen) {
      seen = bytes_received_;
      since = Clock::now();
    } else if (Clock::now() - since >= quiet) {
      return;
    }
  }
}

int PtyScreen::WaitForExit(std::chrono::milliseconds timeout) {
  Clock::time_point limit = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    bool open = Pump(std::chrono::milliseconds(10));
    // While the terminal is open this only looks, so output keeps being drained and the program
    // cannot stall on it. After the end of output it waits for the exit.
    pid_t done = wait4(pid_, &status, open ? WNOHANG : 0, &usage_);
    if (done == pid_) break;
    if (Clock::now() > limit) {
      kill(pid_, SIGKILL);
      wait4(pid_, &status, 0, &usage_);
      break;
    }
  }
  ended_ = true;
  while (Pump(std::chrono::milliseconds(0)) && bytes_received_ != 0) {
    pollfd watch{master_fd_, POLLIN, 0};
    if (poll(&watch, 1, 0) <= 0) break;
  }
  // An end by signal gives 128 plus its number, as in a shell: a child killed at the timeout gives
  // 128 + 9 = 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

long PtyScreen::PeakMemoryKilobytes() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The label is six characters long, so the number is read from index 6; strtol skips the
    // blanks before it and stops at the unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

std::string PtyScreen::Row(int row) const { return screen_.RowTextTrimmed(row); }

// Rows are searched one by one, so a text that wraps onto the next row is not found.
bool PtyScreen::ScreenContains(const std::string& text) const {
  for (int row = 1; row <= 25; ++row) {
    if (Row(row).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace velmarik::bench
