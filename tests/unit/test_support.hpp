// Shared pieces for unit tests: keys typed in advance, a printer that keeps its
// bytes in memory, the dump of a screen's rows, a headless console with typed keys,
// a terminal that notes what it is asked, an environment variable or the locale's
// character set switched for one test, and temporary directories.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/keys.hpp"
#include "console/printer/printer_channel.hpp"
#include "console/program_stop.hpp"
#include "console/screen.hpp"
#include "console/terminal_control.hpp"

namespace velmarik::testing {

// The user that permission tests run as, since the tests themselves run as root.
inline constexpr uid_t kNobody = 65534;

// The error number a call stops the program with; 0 when it returns, -1 when it
// ends the program another way.
template <typename Call>
int ErrorOf(Call&& call) {
  try {
    call();
  } catch (const ProgramStop& stop) {
    return stop.kind == StopKind::Error ? stop.error_number : -1;
  }
  return 0;
}

// `length` letters, a to z and again from a: a text whose every position is told
// apart from its neighbours.
inline std::string Letters(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// Keys typed in advance: each ReadKeys hands out up to `max` of them; when they run
// out the program stops as at the end of redirected input (error 62).
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  explicit ScriptedKeys(std::vector<Key> keys) : keys_(std::move(keys)) {}
  void Add(Key key) { keys_.push_back(key); }
  // Each byte a code key; '\r' and '\n' both are Enter.
  void AddText(const char* text) {
    for (; *text != '\0'; ++text) {
      auto code = static_cast<std::uint8_t>(*text);
      keys_.push_back(CodeKey(code == '\n' ? kEnterCode : code));
    }
  }
  std::size_t Remaining() const { return keys_.size() - next_; }

 protected:
  std::vector<Key> ReadNewKeys(std::size_t max) override {
    if (next_ >= keys_.size()) RunTimeError(62);
    std::vector<Key> batch;
    batch.reserve(std::min(max, keys_.size() - next_));
    while (next_ < keys_.size() && batch.size() < max) batch.push_back(keys_[next_++]);
    return batch;
  }
  void DiscardNewKeys() override {
    keys_.erase(keys_.begin() + static_cast<long>(next_), keys_.end());
  }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

// A printer device that keeps every byte it is sent.
class MemoryPrinter : public PrinterDevice {
 public:
  explicit MemoryPrinter(std::string* bytes) : bytes_(bytes) {}
  void Open() override { ++opens; }
  void Write(const std::uint8_t* data, std::size_t size) override {
    bytes_->append(reinterpret_cast<const char*>(data), size);
    ++writes;
  }
  void FinishJob() override { ++jobs; }
  void Close() override {}
  int opens = 0;
  int writes = 0;
  int jobs = 0;

 private:
  std::string* bytes_;
};

// The 80 codes of a row of `screen` (glyph codes as bytes).
inline std::string RowText(const TextScreen& screen, int row) {
  std::string text(kScreenColumns, ' ');
  for (int column = 1; column <= kScreenColumns; ++column) {
    text[column - 1] = static_cast<char>(screen.CellAt(row, column).code);
  }
  return text;
}

// All 25 rows of `screen` as lines: each row loses its trailing blanks and ends with
// a line feed, so an expected screen can be written as short lines.
inline std::string Dump(const TextScreen& screen) {
  std::string dump;
  dump.reserve(kScreenRows * (kScreenColumns + 1));
  for (int row = 1; row <= kScreenRows; ++row) {
    std::string text = RowText(screen, row);
    text.erase(text.find_last_not_of(' ') + 1);
    dump += text;
    dump += '\n';
  }
  return dump;
}

// The Dump of a screen whose rows hold the given texts, row 1 first.
inline std::string DumpOf(const std::vector<std::string>& rows) {
  std::string dump;
  for (int row = 0; row < kScreenRows; ++row) {
    if (row < static_cast<int>(rows.size())) dump += rows[row];
    dump += '\n';
  }
  return dump;
}

// A console with no terminal (or with the test's own): the grid in memory, keys
// typed in advance, the printer's bytes in `printed`.
struct HeadlessConsole {
  HeadlessConsole() : HeadlessConsole(no_terminal) {}
  explicit HeadlessConsole(TerminalControl& terminal)
      : printer(std::make_unique<MemoryPrinter>(&printed)), console(keys, printer, terminal) {}
  void Type(const char* text) { keys.AddText(text); }
  HeadlessTerminal no_terminal;
  std::string printed;
  ScriptedKeys keys;
  PrinterChannel printer;
  Console console;
};

// A terminal that notes, in order, what the program asks of it, the cursor shapes
// left out. Taking it back answers with `left_at`.
class RecordingTerminal : public HeadlessTerminal {
 public:
  void SetCapsLock(bool on) override { calls.push_back(on ? "Caps Lock on" : "Caps Lock off"); }
  void HandOver() override { calls.push_back("hand over"); }
  std::optional<std::pair<int, int>> TakeBack() override {
    calls.push_back("take back");
    return left_at;
  }
  void SyncCursor() override { calls.push_back("sync the cursor"); }
  void WaitAnyKey() override { calls.push_back("wait for a key"); }
  void Restore(bool move_to_program_cursor) override {
    calls.push_back(move_to_program_cursor ? "restore at the program's cursor" : "restore below the output");
  }
  std::vector<std::string> calls;
  std::optional<std::pair<int, int>> left_at;
};

// Sets an environment variable for one test (or unsets it, for null), and puts back
// what it was.
class EnvironmentVariable {
 public:
  EnvironmentVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvironmentVariable() {
    if (saved_) {
      setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Switches the character set of the locale for one test.
class LocaleCharacterSet {
 public:
  explicit LocaleCharacterSet(const char* locale) : saved_(std::setlocale(LC_CTYPE, nullptr)) {
    available_ = std::setlocale(LC_CTYPE, locale) != nullptr;
  }
  ~LocaleCharacterSet() { std::setlocale(LC_CTYPE, saved_.c_str()); }
  LocaleCharacterSet(const LocaleCharacterSet&) = delete;
  LocaleCharacterSet& operator=(const LocaleCharacterSet&) = delete;
  bool Available() const { return available_; }

 private:
  std::string saved_;
  bool available_ = false;
};

// A fresh directory, removed with everything in it when the test ends.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmarik-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Runs the test body with the current directory changed, and changes back.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& path)
      : saved_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentDirectory() { std::filesystem::current_path(saved_); }

 private:
  std::filesystem::path saved_;
};

}  // namespace velmarik::testing
