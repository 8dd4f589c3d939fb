/*
 * Runs a program on a pseudo-terminal and keeps an emulated screen of its output, so that a test
 * can type, wait and compare cells. Output moves only when Pump reads the master side: Feed adds
 * it to the raw record and hands it to the emulator, whose replies go back through Answer. The
 * waiting functions pump between their checks, while the plain readers show the screen as the last
 * pump left it. Start has to come before typing or signals, since it opens the terminal and
 * creates the process. Reap alone stores the exit status, and the code that sends signals checks
 * it first.
 */
#include "terminal_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "child_command.hpp"
#include "console/cp437.hpp"
#include "tests/process_state.hpp"

namespace velmarik::e2e {
namespace {

// The steady clock keeps a timeout right when the system time is changed during a wait.
std::chrono::steady_clock::time_point Deadline(std::chrono::milliseconds timeout) {
  return std::chrono::steady_clock::now() + timeout;
}

}  // namespace

std::string Utf8(char32_t code_point) { return EncodeUtf8(code_point); }

// The count is in code points, not bytes: three times U+2500 gives 9 bytes. Zero or less gives an
// empty string.
std::string Repeat(char32_t code_point, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += Utf8(code_point);
  return out;
}

std::string TerminalModes::Describe() const {
  std::ostringstream out;
  out << std::hex << input_flags << ':' << output_flags << ':' << control_flags << ':' << local_flags;
  // cc_t is a character type, so without the cast the stream would print raw control characters
  // instead of numbers.
  for (cc_t c : control_characters) out << ':' << static_cast<unsigned>(c);
  return out.str();
}

// The blank screen lets the readers work before Start, which replaces it with one of the requested
// size.
TerminalHarness::TerminalHarness() : emulator_(std::make_unique<velmarik::testing::EmulatedScreen>(25, 80)) {}

TerminalHarness::~TerminalHarness() {
  // Once the status has been collected, the system may give the number to another process, so
  // nothing is killed then.
  if (pid_ > 0 && !exit_status_) {
    // The program leads its own process group; a command interpreter it started may
    // still be running in it.
    kill(-pid_, SIGKILL);
    // Reaches a child that has not yet called setsid, when no group with its number exists and the
    // first kill finds nobody.
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught, so the blocking wait comes to an end and leaves no zombie.
    Reap(true);
  }
  if (master_fd_ >= 0) close(master_fd_);
  if (slave_fd_ >= 0) close(slave_fd_);
}

// True means that fork succeeded, not that the program is already running or has drawn something.
// Each false comes with a recorded failure.
bool TerminalHarness::Start(const LaunchOptions& options) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // Passing the size here makes it right from the program's first query, with no resize to race
  // against.
  if (openpty(&master_fd_, &slave_fd_, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return false;
  }
  // The program gets the terminal only as its standard streams: the copies that dup2 makes do not
  // carry this flag, and these two descriptors close at exec.
  fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
  // Type depends on EAGAIN from a full input queue. A blocking write could wait for ever on a
  // program that itself waits for its output to be read.
  fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
  // The parent keeps the slave open: its modes stay readable after the program has
  // ended, and reading the master never fails with EIO while output is drained.
  modes_at_start_ = CurrentModes();

  emulator_ = std::make_unique<velmarik::testing::EmulatedScreen>(options.rows, options.columns);
  // The handler belongs to the emulator just made, so it is set anew here. It keeps a pointer to
  // this object, which therefore must stay where it is.
  emulator_->SetAnswerHandler([this](std::string_view bytes) { Answer(bytes); });

  // Everything the child needs is prepared before fork, so that the child only makes
  // async-signal-safe calls.
  std::map<std::string, std::string> environment = {
      {"PATH", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"},
      {"HOME", options.working_directory},
      {"TERM", "xterm-256color"},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
  };
  // Only PATH comes from the test's own environment; a value from the options replaces a default
  // of the same name.
  for (const auto& [name, value] : options.environment) environment[name] = value;
  const ChildCommand command(options.program, options.arguments, environment);

  // A descriptor left at -1 means that the stream stays on the terminal.
  int stdin_fd = -1;
  int stdout_fd = -1;
  if (options.stdin_file) {
    // The files are opened before fork, so that a failure can be recorded in the test's own
    // process.
    stdin_fd = open(options.stdin_file->c_str(), O_RDONLY | O_CLOEXEC);
    if (stdin_fd < 0) {
      ADD_FAILURE() << "cannot open " << *options.stdin_file << ": " << std::strerror(errno);
      return false;
    }
  }
  if (options.stdout_file) {
    // An existing file is emptied. For a FIFO this open waits until there is a reader, so a test
    // has to open the reading side before Start.
    stdout_fd = open(options.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (stdout_fd < 0) {
      ADD_FAILURE() << "cannot open " << *options.stdout_file << ": " << std::strerror(errno);
      if (stdin_fd >= 0) close(stdin_fd);
      return false;
    }
  }
  int stderr_fd = -1;
  if (options.stderr_file) {
    stderr_fd = open(options.stderr_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (stderr_fd < 0) {
      ADD_FAILURE() << "cannot open " << *options.stderr_file << ": " << std::strerror(errno);
      if (stdin_fd >= 0) close(stdin_fd);
      if (stdout_fd >= 0) close(stdout_fd);
      return false;
    }
  }

  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    // Despite its name the set is empty, so nothing stays blocked. Blocked and ignored signals
    // both survive exec; without these steps a test that ignores SIGPIPE would start a program
    // that ignores it too.
    sigset_t all;
    sigemptyset(&all);
    sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGCHLD, SIGHUP, SIGTERM}) {
      signal(sig, SIG_DFL);
    }
    // Only a session leader can take a controlling terminal, so this comes before TIOCSCTTY. It
    // also makes the child's number that of its process group, which the destructor uses.
    setsid();
    // With a controlling terminal, typed control characters can raise signals and a resize reaches
    // the program.
    ioctl(slave_fd_, TIOCSCTTY, 0);
    dup2(stdin_fd >= 0 ? stdin_fd : slave_fd_, STDIN_FILENO);
    dup2(stdout_fd >= 0 ? stdout_fd : slave_fd_, STDOUT_FILENO);
    dup2(stderr_fd >= 0 ? stderr_fd : slave_fd_, STDERR_FILENO);
    // This follows the dup2 calls, so the list can name 0, 1 or 2 and start the program without
    // that stream.
    for (int descriptor : options.closed_descriptors) close(descriptor);
    command.Exec(options.working_directory, options.file_size_limit);
  }
  // A copy kept here would hold a pipe open, and its reader would not see the end when the program
  // closes its side.
  if (stdin_fd >= 0) close(stdin_fd);
  if (stdout_fd >= 0) close(stdout_fd);
  if (stderr_fd >= 0) close(stderr_fd);
  return true;
}

// Runs inside the emulator's Feed or PressKey. A full input queue is recorded as a failure and not
// retried, because pumping here would enter the emulator a second time.
void TerminalHarness::Answer(std::string_view bytes) {
  // Answers to the program's queries (cursor position, device attributes) and
  // pressed keys go back to it as a real terminal would send them.
  // They are short, so one write is enough; the harness never reads from inside the
  // emulator's callback.
  if (write(master_fd_, bytes.data(), bytes.size()) < 0) {
    ADD_FAILURE() << "answer to the program: " << std::strerror(errno);
  }
}

// A write may take only part of the bytes: if the first takes 4000 of 5000, the next offers the
// remaining 1000. Because a full queue leads to pumping, the screen can change while this runs.
void TerminalHarness::Type(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The program is not reading yet and the pty's input queue is full: take its
      // output meanwhile so that it can make progress, unless it has ended.
      if (!Running()) {
        ADD_FAILURE() << "the program ended with " << bytes.size() - done << " bytes not typed";
        return;
      }
      Pump(10ms);
    } else {
      ADD_FAILURE() << "write to terminal: " << std::strerror(errno);
      return;
    }
  }
}

void TerminalHarness::PressKey(VTermKey key, VTermModifier modifiers) {
  // The emulator hands the key's bytes to Answer, which writes them to the program.
  emulator_->PressKey(key, modifiers);
}

// Settle watches the length of received_ to notice new output, so whatever reaches the emulator
// must be recorded here as well.
void TerminalHarness::Feed(const char* bytes, std::size_t length) {
  received_.append(bytes, length);
  emulator_->Feed(std::string_view(bytes, length));
}

// The wait applies only to the first bytes. After each read the timeout becomes 0, so the loop
// takes what is ready and returns; a wait of 0 ms just drains.
void TerminalHarness::Pump(std::chrono::milliseconds wait) {
  if (master_fd_ < 0) return;
  pollfd descriptor{master_fd_, POLLIN, 0};
  int timeout = static_cast<int>(wait.count());
  while (poll(&descriptor, 1, timeout) > 0) {
    if ((descriptor.revents & POLLIN) == 0) break;
    char buffer[4096];
    ssize_t n = read(master_fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    Feed(buffer, static_cast<std::size_t>(n));
    timeout = 0;
  }
}

// Each piece of output starts the quiet time again: with 50 ms and output only at 30 ms, it
// returns at about 80 ms. There is no overall limit, so the program has to pause at some point.
void TerminalHarness::Settle(std::chrono::milliseconds quiet) {
  for (;;) {
    const std::size_t before = received_.size();
    Pump(quiet);
    if (received_.size() == before) return;
  }
}

// The predicate is tested before the deadline, so even a timeout of 0 gives one pump and one test.
// A timeout records no failure here; WaitUntil adds that.
bool TerminalHarness::Poll(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = Deadline(timeout);
  for (;;) {
    Pump(0ms);
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The short wait also lets a predicate that does not depend on output, such as the program's
    // end, be tested again soon.
    Pump(20ms);
  }
}

// The failure includes the screen at the time of the timeout but does not stop the test, so
// callers check the result where later steps need it.
bool TerminalHarness::WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
                                const std::string& what) {
  if (Poll(predicate, timeout)) return true;
  ADD_FAILURE() << "timed out waiting for " << what << "\n" << Dump();
  return false;
}

bool TerminalHarness::WaitForText(int row, const std::string& text, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return RowText(row).find(text) != std::string::npos; }, timeout,
                   "row " + std::to_string(row) + " to contain \"" + text + "\"");
}

bool TerminalHarness::WaitForTextAt(int row, int column, const std::string& text,
                                    std::chrono::milliseconds timeout) {
  // The length in cells is the number of code points of the text.
  int cells = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and are left out. For U+00E9, bytes C3 A9, C3
  // counts and A9 does not, which gives one cell.
  for (unsigned char c : text) cells += (c & 0xC0) != 0x80;
  return WaitUntil([&] { return TextAt(row, column, cells) == text; }, timeout,
                   "\"" + text + "\" at row " + std::to_string(row) + ", column " + std::to_string(column));
}

// Returns the topmost row that holds the text, or 0 after a timeout, which is no valid row as they
// count from 1. Text that runs over two rows is not found.
int TerminalHarness::WaitForTextAnywhere(const std::string& text, std::chrono::milliseconds timeout) {
  int found = 0;
  WaitUntil(
      [&] {
        for (int row = 1; row <= emulator_->Rows(); ++row) {
          if (RowText(row).find(text) != std::string::npos) {
            found = row;
            return true;
          }
        }
        return false;
      },
      timeout, "\"" + text + "\" on the screen");
  return found;
}

bool TerminalHarness::WaitForCursor(int row, int column, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return CursorPosition() == std::pair{row, column}; }, timeout,
                   "the cursor at row " + std::to_string(row) + ", column " + std::to_string(column));
}

char32_t TerminalHarness::CellCodePoint(int row, int column) const {
  return emulator_->CellCodePoint(row, column);
}

std::string TerminalHarness::TextAt(int row, int column, int length) const {
  return emulator_->TextAt(row, column, length);
}

std::string TerminalHarness::RowText(int row) const { return emulator_->RowText(row); }

std::string TerminalHarness::RowTextTrimmed(int row) const { return emulator_->RowTextTrimmed(row); }

int TerminalHarness::CellColour(int row, int column) const { return emulator_->CellColour(row, column); }

int TerminalHarness::CellBackground(int row, int column) const {
  return emulator_->CellBackground(row, column);
}

std::pair<int, int> TerminalHarness::CursorPosition() const { return emulator_->CursorPosition(); }

std::string TerminalHarness::Dump() const { return emulator_->Dump(); }

// The emulator changes first, so that the redraw which the new size sets off lands on a screen of
// that size. On Linux the kernel sends SIGWINCH only when the size really differs.
void TerminalHarness::Resize(int rows, int columns) {
  emulator_->Resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_fd_, TIOCSWINSZ, &size);
}

// The signal goes to the program alone, not to its group. Until Reap has collected the status the
// number stays taken, even if the program has ended.
void TerminalHarness::SendSignal(int signal_number) {
  if (pid_ > 0 && !exit_status_) kill(pid_, signal_number);
}

void TerminalHarness::Reap(bool block) {
  if (pid_ <= 0 || exit_status_) return;
  exit_status_ = velmarik::testing::ReapExitStatus(pid_, block);
}

// Counts the bytes without taking them, so a stalled program stays stalled. An error also gives 0.
std::size_t TerminalHarness::PendingOutput() const {
  int pending = 0;
  if (master_fd_ < 0 || ioctl(master_fd_, FIONREAD, &pending) != 0) return 0;
  return static_cast<std::size_t>(pending);
}

// Collects the status if the program has just ended, so a loop on this function needs no separate
// wait.
bool TerminalHarness::Running() {
  Reap(false);
  return pid_ > 0 && !exit_status_;
}

// The wait keeps pumping, so a program with much left to write is not held up by a full terminal.
std::optional<int> TerminalHarness::WaitForExit(std::chrono::milliseconds timeout) {
  if (!WaitUntil([&] { return !Running(); }, timeout, "the program to end")) return std::nullopt;
  // What the program wrote just before it ended is still in the pty.
  Pump(0ms);
  return exit_status_;
}

TerminalModes TerminalHarness::CurrentModes() const {
  TerminalModes modes;
  termios settings{};
  if (slave_fd_ < 0 || tcgetattr(slave_fd_, &settings) != 0) return modes;
  modes.input_flags = settings.c_iflag;
  modes.output_flags = settings.c_oflag;
  modes.control_flags = settings.c_cflag;
  modes.local_flags = settings.c_lflag;
  modes.control_characters.assign(std::begin(settings.c_cc), std::end(settings.c_cc));
  return modes;
}

// Reading the settings first keeps the fields that TerminalModes does not carry, such as the line
// speeds.
void TerminalHarness::SetModes(const TerminalModes& modes) {
  termios settings{};
  if (slave_fd_ < 0 || tcgetattr(slave_fd_, &settings) != 0) {
    ADD_FAILURE() << "the terminal's modes cannot be read";
    return;
  }
  settings.c_iflag = modes.input_flags;
  settings.c_oflag = modes.output_flags;
  settings.c_cflag = modes.control_flags;
  settings.c_lflag = modes.local_flags;
  // The smaller length limits the copy: a short list leaves the remaining characters as they are,
  // and a long one cannot run past the array.
  std::copy_n(modes.control_characters.begin(), std::min(modes.control_characters.size(), std::size(settings.c_cc)),
              std::begin(settings.c_cc));
  // TCSANOW does not wait for output to drain, which could take for ever while nobody reads the
  // master.
  if (tcsetattr(slave_fd_, TCSANOW, &settings) != 0) ADD_FAILURE() << "tcsetattr: " << std::strerror(errno);
}

// The bytes enter on the program's side of the terminal and reach the screen at the next pump.
// This side blocks and nothing is pumped here, so the text must fit in the terminal's buffer.
void TerminalHarness::WriteAsAnotherProgram(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(slave_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "write to the terminal: " << std::strerror(errno);
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace velmarik::e2e
