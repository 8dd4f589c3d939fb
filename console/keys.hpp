// Keys as line entry sees them, and the sources that deliver them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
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

// The characters that an Esc before them makes an Alt key of: letters, digits, "-"
// and "=", the Alt keys a PC keyboard reports. The line editor beeps at them.
bool IsAltKeyCharacter(std::uint8_t code);

// Where keys come from: the terminal, or standard input when it is redirected.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits for at least one key and returns every key that waits, at most `max`;
  // keys put back come first. Stops the program at the end of redirected input
  // (error 62) and on SIGTERM or SIGHUP.
  std::vector<Key> ReadKeys(std::size_t max);
  // Keys that were read but belong to a later entry (typed ahead after the Enter
  // that ended one): the next ReadKeys hands them out first, in their order.
  void PutBack(std::span<const Key> keys);
  // Throws away every key that waits (type-ahead), those put back included.
  void DiscardWaiting();

 protected:
  // The source's own part of ReadKeys and DiscardWaiting.
  virtual std::vector<Key> ReadNewKeys(std::size_t max) = 0;
  virtual void DiscardNewKeys() = 0;

 private:
  std::deque<Key> put_back_;
};

}  // namespace velmarik
