#include "console/terminal_modes.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/signals.hpp"

namespace velmarik {

namespace {

// The published list, in storage a signal handler can read while the program
// runs on: fixed buffers, filled only while the job-control signals are blocked.
struct PublishedTerminal {
  volatile sig_atomic_t held = 0;
  volatile sig_atomic_t suspended = 0;
  int descriptor = -1;
  termios found{};
  termios raw{};
  char give_back[1024];
  std::size_t give_back_size = 0;
  char take_back[1024];
  std::size_t take_back_size = 0;
};
PublishedTerminal g_published;

constexpr int kJobControlSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

// Blocks the job-control signals while it lives, so their handlers never see the
// published list half written. Faults cannot be blocked; their handler goes by
// `held`, which is set last.
class JobControlBlocked {
 public:
  JobControlBlocked() {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : kJobControlSignals) sigaddset(&blocked, signal_number);
    sigprocmask(SIG_BLOCK, &blocked, &saved_);
  }
  ~JobControlBlocked() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  JobControlBlocked(const JobControlBlocked&) = delete;
  JobControlBlocked& operator=(const JobControlBlocked&) = delete;

 private:
  sigset_t saved_;
};

void WriteAll(int descriptor, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = write(descriptor, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
}

std::size_t CopyInto(char* buffer, std::size_t room, std::string_view bytes) {
  const std::size_t size = std::min(bytes.size(), room);
  std::memcpy(buffer, bytes.data(), size);
  return size;
}

// Whether the program's process group has the terminal now.
bool InForeground(int descriptor) { return tcgetpgrp(descriptor) == getpgrp(); }

}  // namespace

TerminalModes::TerminalModes(int descriptor, const termios& found)
    : descriptor_(descriptor), found_(found), raw_(found) {
  // Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z arrive as keys; Enter arrives as CR; output
  // goes out unchanged.
  raw_.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  // Reads never block: poll does the waiting, with the signal pipe beside the terminal.
  raw_.c_cc[VMIN] = 0;
  raw_.c_cc[VTIME] = 0;
}

std::size_t TerminalModes::Add(std::string apply, std::string undo) {
  changes_.emplace_back(std::move(apply), std::move(undo));
  return changes_.size() - 1;
}

void TerminalModes::SetUndo(std::size_t place, std::string undo) { changes_.at(place).second = std::move(undo); }

std::string TerminalModes::ApplyBytes() const {
  std::string bytes;
  for (const auto& change : changes_) bytes += change.first;
  return bytes;
}

std::string TerminalModes::UndoBytes() const {
  std::string bytes;
  for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) bytes += change->second;
  return bytes;
}

void TerminalModes::SetRawLine() const {
  while (tcsetattr(descriptor_, TCSADRAIN, &raw_) != 0 && errno == EINTR) {
  }
}

void TerminalModes::SetFoundLine() const {
  while (tcsetattr(descriptor_, TCSADRAIN, &found_) != 0 && errno == EINTR) {
  }
}

void TerminalModes::Publish(std::string_view release) const {
  InstallFaultHandlers();
  JobControlBlocked blocked;
  g_published.held = 0;
  g_published.descriptor = descriptor_;
  g_published.found = found_;
  g_published.raw = raw_;
  const std::string give_back = std::string(release) + UndoBytes();
  g_published.give_back_size = CopyInto(g_published.give_back, sizeof g_published.give_back, give_back);
  g_published.take_back_size = CopyInto(g_published.take_back, sizeof g_published.take_back, ApplyBytes());
  g_published.held = 1;
}

void TerminalModes::Withdraw() {
  JobControlBlocked blocked;
  g_published.held = 0;
  g_published.suspended = 0;
}

void GiveBackHeldTerminal() {
  if (g_published.held == 0 || g_published.suspended != 0) return;
  g_published.suspended = 1;
  const int descriptor = g_published.descriptor;
  if (!InForeground(descriptor)) return;
  const int saved = errno;
  WriteAll(descriptor, g_published.give_back, g_published.give_back_size);
  tcsetattr(descriptor, TCSANOW, &g_published.found);
  errno = saved;
}

bool TakeBackHeldTerminal() {
  if (g_published.held == 0) return false;
  const int descriptor = g_published.descriptor;
  if (!InForeground(descriptor)) {
    g_published.suspended = 1;
    return false;
  }
  const int saved = errno;
  tcsetattr(descriptor, TCSANOW, &g_published.raw);
  WriteAll(descriptor, g_published.take_back, g_published.take_back_size);
  errno = saved;
  g_published.suspended = 0;
  return true;
}

void ReleaseHeldTerminal() {
  GiveBackHeldTerminal();
  g_published.held = 0;
}

bool HeldTerminalSuspended() { return g_published.suspended != 0; }

}  // namespace velmarik
