// LineEditor: the state of one line being typed (the text, the cursor index and
// the insert flag) and the key table that changes it. It does no I/O: each key
// gives a new state and an outcome, and the caller redraws the line from the first
// changed index on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "console/keys.hpp"

namespace velmarik {

enum class EditOutcome {
  Continue,  // the key was taken (or ignored); editing goes on
  Accept,    // Enter: the line is finished
  Beep,      // the key is not allowed here or the line is full; nothing changed
  Break,     // Ctrl-C or Ctrl-Break
};

// The first changed index when no character of the line changed.
inline constexpr std::size_t kNothingChanged = static_cast<std::size_t>(-1);

struct EditResult {
  EditOutcome outcome = EditOutcome::Continue;
  std::size_t first_changed = kNothingChanged;
};

// What a batch of keys did. Processing stops at Enter or a break key; the keys
// after it are left for the caller (`consumed` tells how many were taken).
struct BatchResult {
  EditOutcome outcome = EditOutcome::Continue;  // Continue, Accept or Break
  std::size_t consumed = 0;
  std::size_t first_changed = kNothingChanged;
  int beeps = 0;
};

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;

  // One key of the key table.
  EditResult ApplyKey(Key key);
  // Keys read together: each run of typed characters is stored in one step, and a
  // run that would make the line longer than kMaxLength is refused whole with one beep.
  BatchResult ApplyKeys(std::span<const Key> keys);

  const std::string& Line() const { return line_; }
  std::size_t Cursor() const { return cursor_; }
  bool IsInsertMode() const { return insert_mode_; }

  // A byte that a character key stores (codes 32-255 and Ctrl-A, D, O, P, Q, S, V-Z).
  static bool IsStoredCharacter(Key key);
  // The letters A-Z, a-z and the digits 0-9, which make up words for Ctrl-Left/Right.
  static bool IsWordCharacter(char c);

 private:
  // Stores `text` at the cursor, inserted or overwriting as the mode says; refused
  // (false) when the line would pass kMaxLength.
  bool StoreText(const std::string& text, std::size_t& first_changed);
  EditResult DeleteRange(std::size_t from, std::size_t to);

  std::string line_;
  std::size_t cursor_ = 0;
  bool insert_mode_ = false;
};

}  // namespace velmarik
