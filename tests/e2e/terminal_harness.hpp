// A program run in its own pseudo-terminal whose output is read through a terminal
// emulator (EmulatedScreen), so that tests see the screen the way a user at an 80x25
// terminal would.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm_keycodes.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/emulated_screen.hpp"

namespace velmarik::e2e {

using namespace std::chrono_literals;

// How the program is started. Standard input, output and error are the terminal
// unless a file is named for them.
struct LaunchOptions {
  std::string program;
  std::vector<std::string> arguments;
  std::string working_directory = ".";
  // Added to (or replacing entries of) the base environment: PATH, HOME, TERM,
  // LANG and LC_ALL.
  std::map<std::string, std::string> environment;
  std::optional<std::string> stdin_file;
  std::optional<std::string> stdout_file;
  std::optional<std::string> stderr_file;
  // A limit on the size of files the program writes (RLIMIT_FSIZE), to make a write
  // fail part way the way a full disk does.
  std::optional<long> file_size_limit;
  // Standard descriptors (0, 1, 2) the program starts with closed, as after
  // `velmarik <&-`.
  std::vector<int> closed_descriptors;
  int rows = 25;
  int columns = 80;
};

using CursorStyle = velmarik::testing::CursorStyle;

// The terminal modes that matter for a program that switches to raw mode and back.
struct TerminalModes {
  tcflag_t input_flags = 0;
  tcflag_t output_flags = 0;
  tcflag_t control_flags = 0;
  tcflag_t local_flags = 0;
  std::vector<cc_t> control_characters;

  bool operator==(const TerminalModes&) const = default;
  // The flags in the style of "stty -g", for failure messages.
  std::string Describe() const;
};

class TerminalHarness {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout = 10s;

  TerminalHarness();
  ~TerminalHarness();
  TerminalHarness(const TerminalHarness&) = delete;
  TerminalHarness& operator=(const TerminalHarness&) = delete;

  // Starts the program in a new session whose controlling terminal is the pty.
  // Returns false (and records a test failure) when the pty or the process cannot be
  // created.
  bool Start(const LaunchOptions& options);

  // Sends bytes as the terminal's keyboard would: "\r" for Enter, "\x1b[D" for Left.
  void Type(const std::string& bytes);

  // Presses a special key the way the emulated terminal sends it in its current mode
  // (cursor keys in application mode send ESC O, otherwise ESC [).
  void PressKey(VTermKey key, VTermModifier modifiers = VTERM_MOD_NONE);

  // Reads what the program has written so far and feeds it to the emulator, waiting
  // at most `wait` for the first byte.
  void Pump(std::chrono::milliseconds wait = 0ms);

  // Polls until the predicate holds. On timeout it records a test failure with a dump
  // of the screen and returns false.
  bool WaitUntil(const std::function<bool()>& predicate,
                 std::chrono::milliseconds timeout = kDefaultTimeout,
                 const std::string& what = "condition");
  // Reads until the program has been silent for `quiet`, so that a later byte count
  // holds only what follows.
  void Settle(std::chrono::milliseconds quiet = 100ms);
  // Polls like WaitUntil but records no failure: for conditions a test only probes.
  bool Poll(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);
  // Waits until row `row` (1-based) contains `text` anywhere.
  bool WaitForText(int row, const std::string& text,
                   std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits until row `row` holds `text` starting at column `column`.
  bool WaitForTextAt(int row, int column, const std::string& text,
                     std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits until some row contains `text`; returns its row number or 0 on timeout.
  int WaitForTextAnywhere(const std::string& text,
                          std::chrono::milliseconds timeout = kDefaultTimeout);
  // Waits until the cursor stands at the position.
  bool WaitForCursor(int row, int column, std::chrono::milliseconds timeout = kDefaultTimeout);

  // One row as UTF-8, every column (blank cells as spaces).
  std::string RowText(int row) const;
  // One row as UTF-8 without its trailing blanks.
  std::string RowTextTrimmed(int row) const;
  // The text of columns `column` to `column + length - 1` of a row.
  std::string TextAt(int row, int column, int length) const;
  // The code point shown in one cell (32 for an empty cell).
  char32_t CellCodePoint(int row, int column) const;
  // The foreground of one cell as a PC colour number 0-15, or -1 when it matches none.
  int CellColour(int row, int column) const;
  // The background of one cell as a PC colour number 0-15 (0 for the default).
  int CellBackground(int row, int column) const;
  // The cursor as (row, column), 1-based.
  std::pair<int, int> CursorPosition() const;
  bool CursorVisible() const { return emulator_->CursorVisible(); }
  // The cursor's shape as the terminal draws it, and whether it blinks.
  CursorStyle CursorShape() const { return emulator_->CursorShape(); }
  bool CursorBlinks() const { return emulator_->CursorBlinks(); }
  // Every row trimmed, numbered, for failure messages.
  std::string Dump() const;

  // Changes the window size of the pty (the program gets SIGWINCH) and of the emulator.
  void Resize(int rows, int columns);
  void SendSignal(int signal_number);
  // Waits for the program to end, reading its output meanwhile. Returns the exit code,
  // 128 + the signal number for a program killed by a signal, or nullopt on timeout
  // (with a recorded test failure).
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);
  bool Exited() const { return exit_status_.has_value(); }
  // True when the process is still running (reaps it if it has just ended).
  bool Running();
  // The program's process number.
  pid_t Pid() const { return pid_; }

  // The modes of the terminal as the program sees them now.
  TerminalModes CurrentModes() const;
  // The modes the terminal had when the program was started.
  const TerminalModes& ModesAtStart() const { return modes_at_start_; }
  // Sets the terminal's modes from outside, as a shell does while the program is
  // stopped.
  void SetModes(const TerminalModes& modes);
  // Writes to the terminal as another program on it would (a shell while the
  // program is stopped): the bytes show on the screen.
  void WriteAsAnotherProgram(const std::string& bytes);

  // Every byte the program wrote to the terminal.
  const std::string& Received() const { return received_; }
  // The bytes the program wrote that the terminal has not read yet: while the test
  // reads nothing, they pile up until the program's writes wait, as on a terminal
  // whose other side has stopped reading.
  std::size_t PendingOutput() const;
  // Number of bells the terminal has sounded.
  int BellCount() const { return emulator_->BellCount(); }

 private:
  // Sends the terminal's answers to the program's queries back to it.
  void Answer(std::string_view bytes);
  void Feed(const char* bytes, std::size_t length);
  void Reap(bool block);

  int master_fd_ = -1;
  int slave_fd_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exit_status_;
  // The terminal that shows the program's output.
  std::unique_ptr<velmarik::testing::EmulatedScreen> emulator_;
  std::string received_;
  TerminalModes modes_at_start_;
};

// Encodes one code point as UTF-8.
std::string Utf8(char32_t code_point);
// A string of `count` copies of a code point, as UTF-8.
std::string Repeat(char32_t code_point, int count);

}  // namespace velmarik::e2e
