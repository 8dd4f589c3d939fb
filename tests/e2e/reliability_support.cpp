/*
 * Makes test citations, turns them into form entries or file records, and runs the program under
 * limits or as a child process with chosen streams. A citation is the common source: the same
 * values give the typed entries and the expected record bytes. RedirectedProgram starts the child
 * on files or on a pseudo-terminal whose master it keeps; ReadUntil and Type both collect what the
 * program writes there. Reap alone fills the exit status, and signals are sent only while that is
 * empty.
 */
#include "reliability_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "child_command.hpp"
#include "console/ascii_case.hpp"

namespace velmarik::e2e {
namespace {

constexpr const char* kLimitTool = "/usr/bin/prlimit";
constexpr const char* kUserTool = "/usr/bin/setpriv";
// The user and group "nobody".
constexpr const char* kUnprivilegedId = "65534";

// Pads with zeros but does not cut: 34 in width 6 gives "000034", while a number longer than the
// width stays whole.
std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width - text.size()), '0');
  return text;
}

// An amount in quarters of a dollar, so that its decimal text is exact in single
// precision: 12.25, 7.5, 3.
std::string QuarterText(int quarters) {
  // 49 quarters give 12 and remainder 1, so "12.25". The count must not be negative, because a
  // negative remainder would index in front of the table.
  static const char* const kFractions[] = {"", ".25", ".5", ".75"};
  return std::to_string(quarters / 4) + kFractions[quarters % 4];
}

// The keys that give `text` while the program's Caps Lock is on.
std::string InvertCase(std::string text) {
  for (char& c : text) c = InvertAsciiCase(c);
  return text;
}

// The typed text of each entry, in the order in which the form asks for them.
std::vector<std::string> EntryTexts(const StoredCitation& c, const std::string& exit_answer) {
  // The order must match kFormPlaces, which TypeFormEntries reads with the same index. The amount
  // goes back to whole quarters, 12.25 * 4 = 49, so only multiples of a quarter survive unchanged.
  return {c.lic,   c.lis,       c.liy,     c.vyr,  c.vma,   c.vmo,
          c.vco,   c.last_name, c.first_name, c.address, c.city, c.state,
          c.zip,   QuarterText(static_cast<int>(c.amount_received * 4)),
          std::to_string(static_cast<long long>(c.citation_number)), exit_answer};
}

// Where each entry's label stands, and its length: the cursor waits behind it.
struct FormPlace {
  int row;
  int column;
  int label_length;
};
// The first label fills columns 1 to 7 of row 8, so its entry is typed from column 8.
constexpr FormPlace kFormPlaces[16] = {
    {8, 1, 7},   {8, 20, 7},  {8, 40, 7},  {8, 60, 7},  {10, 1, 7},  {10, 20, 7},
    {10, 40, 7}, {12, 1, 14}, {12, 35, 14}, {14, 1, 12}, {16, 1, 9},  {16, 36, 10},
    {16, 50, 8}, {18, 1, 26}, {20, 1, 20}, {22, 1, 16},
};

// The wrapper program with its arguments in front of the program and its own.
LaunchOptions Wrapped(LaunchOptions options, const char* tool, std::vector<std::string> tool_arguments) {
  // The tool's own options come first, then the program's path, then the program's arguments. The
  // path is taken before options.program is replaced by the tool.
  tool_arguments.push_back(options.program);
  tool_arguments.insert(tool_arguments.end(), options.arguments.begin(), options.arguments.end());
  options.program = tool;
  options.arguments = std::move(tool_arguments);
  return options;
}

}  // namespace

// Serial 1234 gives "R001234", year "34", zip "01234" and the amount 34 / 4 = 8.5. The years
// repeat after 100 serials and the amounts after 400; the licence and last name keep the serial in
// full.
StoredCitation DistinctCitation(int serial, const std::string& tag) {
  StoredCitation c;
  c.lic = "R" + Digits(serial, 6);
  c.lis = tag;
  c.liy = Digits(serial % 100, 2);
  c.vyr = "19";
  c.vma = "FORD";
  c.vmo = "ESCP";
  c.vco = "RED";
  c.last_name = "LAST" + std::to_string(serial);
  c.first_name = "ANN";
  c.address = std::to_string(serial) + " MAIN STREET";
  c.city = "SPRINGFIELD";
  c.state = "IL";
  c.zip = Digits(serial % 100000, 5);
  c.amount_received = static_cast<float>(serial % 400) / 4.0F;
  // Single precision holds each whole number up to 16777216, so serials beyond that may share a
  // citation number.
  c.citation_number = static_cast<float>(serial);
  return c;
}

std::string RecordsOf(int first_serial, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += RecordBytes(DistinctCitation(first_serial + i));
  return bytes;
}

// Lines for input from a file, where no Caps Lock applies, so the letters keep their case.
std::string FormLines(const StoredCitation& citation, const std::string& exit_answer) {
  std::string lines;
  for (const std::string& text : EntryTexts(citation, exit_answer)) lines += text + "\n";
  return lines;
}

// For typing at the terminal: "FORD" is sent as "ford" and Caps Lock turns it back. The entries
// carry no Enter, which TypeFormEntries adds.
std::vector<std::string> KeyboardEntries(const StoredCitation& citation, const std::string& exit_answer) {
  std::vector<std::string> entries = EntryTexts(citation, exit_answer);
  for (std::string& entry : entries) entry = InvertCase(entry);
  return entries;
}

// `count` is the index to stop before, not a number of entries: first 2 and count 5 type entries
// 2, 3 and 4. A call that stops early still waits until its last entry is taken, so another can go
// on from there.
bool TypeFormEntries(TerminalHarness& terminal, const std::vector<std::string>& entries, std::size_t count,
                     std::size_t first) {
  for (std::size_t i = first; i < count && i < entries.size(); ++i) {
    const FormPlace& place = kFormPlaces[i];
    // The form's first drawing, in grey, passes the same place on its way, so the
    // bright label tells that the entry is being asked for.
    if (!terminal.WaitUntil(
            [&] {
              return terminal.CursorPosition() == std::pair(place.row, place.column + place.label_length) &&
                     terminal.CellColour(place.row, place.column) == 15;
            },
            TerminalHarness::kDefaultTimeout, "form entry " + std::to_string(i + 1) + " to be asked for")) {
      return false;
    }
    // After the list's last entry nothing more is waited for; the caller has to watch for what
    // follows.
    terminal.Type(entries[i] + "\r");
    // The label turns grey once the entry is taken; the next one may stand on the
    // same row, so this is waited for before the next entry's prompt.
    if (i + 1 < entries.size() &&
        !terminal.WaitUntil([&] { return terminal.CellColour(place.row, place.column) == 7; },
                            TerminalHarness::kDefaultTimeout, "form entry " + std::to_string(i + 1) + " to be taken")) {
      return false;
    }
  }
  return true;
}

SplitFile SplitRecords(const std::string& bytes) {
  SplitFile split;
  const std::size_t whole = bytes.size() / kRecordLength;
  for (std::size_t i = 0; i < whole; ++i) split.records.push_back(bytes.substr(i * kRecordLength, kRecordLength));
  // Two records and 50 more bytes leave a tail of 50; a file of whole records leaves an empty one.
  split.tail = bytes.substr(whole * kRecordLength);
  return split;
}

LaunchOptions WithFileSizeLimit(LaunchOptions options, std::int64_t bytes) {
  // The soft and the hard limit are equal, so an unprivileged program cannot raise its limit
  // again.
  const std::string limit = std::to_string(bytes);
  return Wrapped(std::move(options), kLimitTool, {"--fsize=" + limit + ":" + limit});
}

LaunchOptions AsUnprivilegedUser(LaunchOptions options) {
  // Changing the user takes root's rights, and only a root run needs it: root would pass the
  // permission checks that a test wants to fail.
  if (geteuid() != 0) return options;
  return Wrapped(std::move(options), kUserTool,
                 {std::string("--reuid=") + kUnprivilegedId, std::string("--regid=") + kUnprivilegedId,
                  "--clear-groups", "--"});
}

// Both wrappers above use their tool without looking for it, so this is the check to make
// beforehand.
bool HasLaunchHelpers() { return access(kLimitTool, X_OK) == 0 && access(kUserTool, X_OK) == 0; }

// -1 means that the file cannot be examined, for example because it is missing; an empty file
// gives 0.
std::int64_t FileSize(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

// A file that cannot be opened gives the same empty string as an empty one; FileSize can tell them
// apart. A read error returns the bytes read so far.
std::string ReadBytes(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char buffer[1 << 16];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  close(fd);
  return bytes;
}

RedirectedProgram::~RedirectedProgram() {
  // SIGKILL cannot be caught, so the blocking Reap comes to an end, and no zombie is left behind.
  if (pid_ > 0 && !exit_status_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  HangUp();
}

bool RedirectedProgram::Start(const RedirectedRun& run) {
  // Everything the child needs is made before fork: the child only makes
  // async-signal-safe calls.
  std::map<std::string, std::string> environment = {
      {"PATH", "/usr/bin:/bin"},
      {"HOME", run.working_directory},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C.UTF-8"},
  };
  // The run's values replace the defaults, but TERM is set after them and wins when the run has
  // its own terminal.
  for (const auto& [name, value] : run.environment) environment[name] = value;
  if (run.own_terminal) environment["TERM"] = "xterm-256color";
  const ChildCommand command(VELMARIK_BINARY, run.arguments, environment);

  auto open_or_fail = [](const std::string& path, int flags) {
    // An empty path stands for /dev/null: no input, or output thrown away.
    int fd = open(path.empty() ? "/dev/null" : path.c_str(), flags | O_CLOEXEC, 0644);
    if (fd < 0) ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    return fd;
  };
  int input = -1;
  int output = -1;
  int errors = -1;
  if (run.own_terminal) {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (openpty(&master_fd_, &slave, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return false;
    }
    // The child must not keep a copy of the master, or closing it in HangUp would not hang up the
    // terminal.
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    // Without blocking, a full terminal shows up as EAGAIN, which Type needs to notice that it
    // must take output first.
    fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // Three descriptors of the slave, all closed in the parent after the fork: the
    // parent holds only the master.
    input = slave;
    output = dup(slave);
    errors = dup(slave);
    fcntl(output, F_SETFD, FD_CLOEXEC);
    fcntl(errors, F_SETFD, FD_CLOEXEC);
  } else {
    // A duplicate is used so that close_all leaves the caller's descriptor open.
    input = run.stdin_descriptor >= 0 ? fcntl(run.stdin_descriptor, F_DUPFD_CLOEXEC, 0)
                                      : open_or_fail(run.stdin_file, O_RDONLY);
    output = open_or_fail(run.stdout_file, O_WRONLY | O_CREAT | O_TRUNC);
    errors = open_or_fail(run.stderr_file, O_WRONLY | O_CREAT | O_TRUNC);
  }
  auto close_all = [&] {
    for (int fd : {input, output, errors}) {
      if (fd >= 0) close(fd);
    }
  };
  if (input < 0 || output < 0 || errors < 0) {
    close_all();
    return false;
  }

  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close_all();
    return false;
  }
  if (pid_ == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals and the signal mask outlast exec, so settings of the test process would
    // otherwise reach the program.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGCHLD, SIGHUP, SIGTERM, SIGXFSZ}) signal(sig, SIG_DFL);
    // A new session has no controlling terminal; it gets one only when the run
    // asks for its own.
    setsid();
    // This works only for a session leader without a controlling terminal, so it has to follow
    // setsid.
    if (run.own_terminal) ioctl(input, TIOCSCTTY, 0);
    // The copies made by dup2 lack the close-on-exec flag and stay open in the program, while the
    // originals close.
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    command.Exec(run.working_directory, run.file_size_limit);
  }
  close_all();
  return true;
}

bool RedirectedProgram::ReadUntil(const std::string& text, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::size_t found;
  while ((found = output_.find(text, consumed_)) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (master_fd_ < 0 || left.count() <= 0) {
      ADD_FAILURE() << "timed out waiting for \"" << text << "\" in the program's output";
      return false;
    }
    pollfd descriptor{master_fd_, POLLIN, 0};
    if (poll(&descriptor, 1, static_cast<int>(std::min<long long>(left.count(), 50))) <= 0) continue;
    char buffer[4096];
    ssize_t got = read(master_fd_, buffer, sizeof buffer);
    if (got > 0) output_.append(buffer, static_cast<std::size_t>(got));
  }
  // The next search starts behind this match, so waiting twice for the same text needs two
  // appearances of it.
  consumed_ = found + text.size();
  return true;
}

void RedirectedProgram::Type(const std::string& bytes) {
  std::size_t done = 0;
  while (master_fd_ >= 0 && done < bytes.size()) {
    ssize_t put = write(master_fd_, bytes.data() + done, bytes.size() - done);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EAGAIN) {
      // The program is busy writing: take its output so that it can go on.
      char buffer[4096];
      // The output goes into the same buffer that ReadUntil searches, so nothing taken here is
      // lost to a later wait.
      ssize_t got = read(master_fd_, buffer, sizeof buffer);
      if (got > 0) output_.append(buffer, static_cast<std::size_t>(got));
    } else if (put < 0 && errno != EINTR) {
      ADD_FAILURE() << "write to the terminal: " << std::strerror(errno);
      return;
    }
  }
}

// Closing the only master makes the kernel hang up the program's terminal. The -1 lets the
// destructor call this again and tells ReadUntil and Type that no terminal is left.
void RedirectedProgram::HangUp() {
  if (master_fd_ >= 0) close(master_fd_);
  master_fd_ = -1;
}

void RedirectedProgram::Signal(int signal_number) {
  // Once the child is reaped its pid may belong to another process, so no signal is sent then.
  if (pid_ > 0 && !exit_status_) kill(pid_, signal_number);
}

void RedirectedProgram::Reap(bool block) {
  // A child can be reaped only once; the stored status answers later calls.
  if (pid_ <= 0 || exit_status_) return;
  exit_status_ = velmarik::testing::ReapExitStatus(pid_, block);
}

bool RedirectedProgram::Running() {
  Reap(false);
  return pid_ > 0 && !exit_status_;
}

// A timeout does not end the program; the destructor does that. A run that was never started gives
// an empty result at once, without a test failure.
std::optional<int> RedirectedProgram::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "the program (pid " << pid_ << ") did not end within " << timeout.count() << " ms";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return exit_status_;
}

bool WaitForBlockedLock(const std::string& path, RedirectedProgram& program) {
  // The kernel lists a lock request that waits with "->" in /proc/locks, naming the
  // file by its inode.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return false;
  // The colon and the blank enclose the whole number, so inode 123 does not match 1234 or 5123.
  const std::string inode = ":" + std::to_string(status.st_ino) + " ";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline && program.Running()) {
    // Opened again on each pass, to see the locks as they are now.
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The program ended or twenty seconds passed; no test failure is recorded here, so the caller
  // must check the result.
  return false;
}

}  // namespace velmarik::e2e
