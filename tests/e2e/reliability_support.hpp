// Shared pieces of the reliability tests: citations that differ in every record, the
// lines that type them, a file split into records, runs of the program under a file
// size limit or another user, and runs with redirected input and no terminal at all.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../process_state.hpp"
#include "citation_file.hpp"
#include "terminal_harness.hpp"

namespace velmarik::e2e {

// A citation whose stored bytes differ from those of every other serial number: the
// plate, the last name and the citation number carry the serial, the amount varies.
// `tag` (two characters) goes into the plate's state, so that two writers differ
// even in fields the serial does not reach.
StoredCitation DistinctCitation(int serial, const std::string& tag = "RL");

// The bytes of `count` distinct citations from `first_serial` on, as records.
std::string RecordsOf(int first_serial, int count);

// The sixteen lines that type a citation into the form from redirected input, in the
// form's order, each ended by a line feed; the last one is the exit answer.
std::string FormLines(const StoredCitation& citation, const std::string& exit_answer);

// The sixteen entries of the form as typed at the keyboard. Caps Lock is on while the
// program runs, so letters are typed in the other case to be stored as given.
std::vector<std::string> KeyboardEntries(const StoredCitation& citation, const std::string& exit_answer);

// Types the first `count` entries of the form at the keyboard (all of them by
// default; from entry `first` on, counted from 0), each once its label is bright
// with the cursor behind it, that is once the program asks for it. False (with a
// recorded failure) when an entry is not asked for in time.
bool TypeFormEntries(TerminalHarness& terminal, const std::vector<std::string>& entries,
                     std::size_t count = 16, std::size_t first = 0);

// The file's bytes in records of 118 bytes, and the shorter tail after them.
struct SplitFile {
  std::vector<std::string> records;
  std::string tail;
};
SplitFile SplitRecords(const std::string& bytes);

// Launch options that run the program under a file size limit: the helper sets the
// limit in the child and then starts the program in its place.
LaunchOptions WithFileSizeLimit(LaunchOptions options, std::int64_t bytes);
// Launch options that run the program as the user "nobody" when the tests run as
// root, who would otherwise write to any file whatever its permissions.
LaunchOptions AsUnprivilegedUser(LaunchOptions options);
// True when the tools behind the two functions above are there.
bool HasLaunchHelpers();

// How a run without a terminal is started.
struct RedirectedRun {
  std::string working_directory;
  // The program's arguments after its name.
  std::vector<std::string> arguments;
  // A limit on the size of files the program writes (RLIMIT_FSIZE), as on a disk
  // that fills up.
  std::optional<long> file_size_limit;
  std::string stdin_file;
  // When not -1, standard input is this descriptor (the read end of a pipe the test
  // writes to) instead of `stdin_file`; the caller keeps and closes it.
  int stdin_descriptor = -1;
  // Standard output and standard error go to these files ("/dev/null" when empty).
  std::string stdout_file;
  std::string stderr_file;
  std::map<std::string, std::string> environment;
  // When set, the program gets a pseudo-terminal of its own (80x25) as controlling
  // terminal and standard input, output and error; the test holds only the master
  // side, so closing it is a real hang-up of the line.
  bool own_terminal = false;
};

// The program in a session of its own with no controlling terminal: it keeps its
// screen in memory, takes its keys from a file and reports on standard output.
class RedirectedProgram {
 public:
  RedirectedProgram() = default;
  ~RedirectedProgram();
  RedirectedProgram(const RedirectedProgram&) = delete;
  RedirectedProgram& operator=(const RedirectedProgram&) = delete;

  // Starts the program; false (with a recorded failure) when it cannot be started.
  bool Start(const RedirectedRun& run);
  pid_t Pid() const { return pid_; }
  void Signal(int signal_number);
  // Waits for the end: the exit code, or 128 + the signal number for a program killed
  // by a signal; nullopt on timeout (with a recorded failure).
  std::optional<int> Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  bool Running();

  // With a terminal of its own: reads the program's output until `text` appears
  // after the place where the previous wait found its text; false (with a recorded
  // failure) on timeout.
  bool ReadUntil(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Sends keys as the terminal's keyboard would.
  void Type(const std::string& bytes);
  // Closes the master side: the line hangs up under the program.
  void HangUp();

 private:
  void Reap(bool block);

  pid_t pid_ = -1;
  int master_fd_ = -1;
  std::string output_;
  std::size_t consumed_ = 0;
  std::optional<int> exit_status_;
};

using velmarik::testing::ProcessEnded;

// Waits until a lock request on the file at `path` waits in the kernel, as the
// program's append does while another program holds the lock; false when the
// program ended first or 20 seconds passed.
bool WaitForBlockedLock(const std::string& path, RedirectedProgram& program);

// The number of bytes of a file now, or -1 when it does not exist.
std::int64_t FileSize(const std::string& path);
// The whole content of a file, read in large blocks (the crash test reads a growing
// file a hundred times); empty when it cannot be read.
std::string ReadBytes(const std::string& path);

}  // namespace velmarik::e2e
