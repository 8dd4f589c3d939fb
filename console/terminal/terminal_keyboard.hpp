// TerminalKeyboard: the keys typed at the terminal. It reads what the terminal sends,
// waiting beside the signal pipe so that a signal ends any wait, and decodes it
// (KeyDecoder): after an Esc it waits a short time for the rest of a sequence. Caps
// Lock, while on, inverts the case of typed letters. The terminal's answer to a
// cursor position request arrives here too, and keys typed meanwhile stay keys.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.hpp"
#include "console/terminal/key_decoder.hpp"

namespace velmarik {

class TerminalKeyboard {
 public:
  // `utf8`: the terminal sends UTF-8. `key_strings`: the terminal's own key strings
  // (TerminalDescription::key_strings), learned beside the common sequences.
  TerminalKeyboard(int descriptor, bool utf8, const std::vector<std::pair<std::string, Key>>& key_strings = {});

  void SetCapsLock(bool on) { caps_lock_ = on; }

  // When keys were decoded: takes in whatever else has arrived, so that type-ahead
  // comes as one batch, and moves up to `max` keys into `keys`, with Caps Lock.
  // False when no key waits.
  bool TakeKeys(std::size_t max, std::vector<Key>& keys);
  // Throws away one decoded key, if one waits (the key that ends a wait for any key);
  // false when none waits.
  bool DiscardKey();
  // Waits for the terminal or a signal and decodes what the terminal sent; while an
  // escape sequence may be unfinished only a short time, after which what waits is
  // taken as it stands. False when the terminal hung up.
  bool Wait();
  // Throws away what was typed ahead, in the terminal and decoded.
  void Discard();

  // Waits up to `timeout_ms` for the answer to the cursor position request just sent.
  std::optional<CursorReport> WaitForCursorReport(int timeout_ms);

  // What was typed while the size message showed (TerminalDisplay).
  enum class TypedAtMessage { Keys, Break, HungUp };
  // Waits up to `timeout_ms` for the terminal or a signal and decodes what it sent;
  // the keys wait for the grid to come back. Break when Ctrl-C waits among them,
  // which the message offers for quitting.
  TypedAtMessage WaitAtSizeMessage(int timeout_ms);

 private:
  // What one wait for input brought.
  enum class Input { Read, TimedOut, Woken, Ended };
  // Waits up to `timeout_ms` (-1: no limit) for the terminal or a signal and feeds
  // what the terminal sent to the decoder.
  Input ReadInput(int timeout_ms);

  int descriptor_;
  KeyDecoder decoder_;
  bool caps_lock_ = false;
};

// Caps Lock on a key: a letter of a case pair (a-z, A-Z and code page 437's accented
// pairs, console/caps_lock.hpp) with its case inverted, every other key as it is.
Key WithCapsLock(Key key);

}  // namespace velmarik
