// Keys as line entry sees them, and the sources that deliver them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmarik {

enum class KeyName : std::uint8_t {
  Code,  // a plain code 0-255: a character, or a control code such as 3 (Ctrl-C) or 13 (Enter)
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  CtrlLeft,
  CtrlRight,
  CtrlEnd,
  CtrlHome,
  CtrlPageUp,
  CtrlPageDown,
  ShiftTab,
  Function,          // F1 to F12: `code` is the number
  ModifiedFunction,  // a function key with Shift, Ctrl or Alt
  Alt,               // Alt with a key: `code` is the key's character
  Unknown,           // a sequence the program has no use for
};

struct Key {
  KeyName name = KeyName::Code;
  std::uint8_t code = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

inline constexpr Key CodeKey(std::uint8_t code) { return Key{KeyName::Code, code}; }
inline constexpr std::uint8_t kEnterCode = 13;
inline constexpr std::uint8_t kBreakCode = 3;

// Where keys come from: the terminal, or standard input when it is redirected.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for at least one key and returns every key that waits, at most `max`.
  // Stops the program at the end of redirected input (error 62) and on SIGTERM or
  // SIGHUP.
  virtual std::vector<Key> ReadKeys(std::size_t max) = 0;
  // Throws away every key that waits (type-ahead).
  virtual void DiscardWaiting() = 0;
  // True when the keys come from the terminal's keyboard.
  virtual bool IsKeyboard() const = 0;
};

// Keys typed in advance, for tests: each ReadKeys hands out up to `max` of them;
// when they run out the program stops as at the end of redirected input.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  explicit ScriptedKeys(std::vector<Key> keys) : keys_(std::move(keys)) {}
  void Add(Key key) { keys_.push_back(key); }
  void AddText(const char* text);  // each byte a code key; '\r' and '\n' both are Enter
  std::vector<Key> ReadKeys(std::size_t max) override;
  void DiscardWaiting() override { keys_.erase(keys_.begin() + static_cast<long>(next_), keys_.end()); }
  bool IsKeyboard() const override { return false; }
  std::size_t Remaining() const { return keys_.size() - next_; }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

}  // namespace velmarik
