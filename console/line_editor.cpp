/*
 * Turns keys into changes of one line of text. KeyAction and CodeAction map a key to an action,
 * ApplyKey carries it out, and StoreText and DeleteRange change the text. ApplyKeys takes a batch:
 * it stores runs of typed characters directly and passes the other keys to ApplyKey until an Enter
 * or break key. The cursor stays between 0 and the line's length throughout, which the erase,
 * insert and replace calls depend on.
 */
#include "console/line_editor.hpp"

#include <algorithm>

#include "console/ascii_case.hpp"

namespace velmarik {

namespace {

// What a key does. Every key of the table maps to exactly one of these.
enum class Action {
  StoreCharacter,
  Accept,
  DeleteLeft,
  DeleteUnder,
  MoveLeft,
  MoveRight,
  MoveHome,
  MoveEnd,
  WordLeft,
  WordRight,
  EraseToEnd,
  EraseLine,
  ToggleInsert,
  StoreTab,
  Break,
  InsertOff,
  Beep,
  Ignore,
};

Action CodeAction(std::uint8_t code) {
  switch (code) {
    case 2: return Action::WordLeft;     // Ctrl-B
    case 3: return Action::Break;        // Ctrl-C
    case 5: return Action::EraseToEnd;   // Ctrl-E
    case 6: return Action::WordRight;    // Ctrl-F
    case 7: return Action::Beep;         // Ctrl-G
    case 8: return Action::DeleteLeft;   // Ctrl-H
    case 9: return Action::StoreTab;     // Ctrl-I
    case 10: return Action::InsertOff;   // Ctrl-J
    case 11: return Action::MoveHome;    // Ctrl-K
    case 12: return Action::Beep;        // Ctrl-L
    case 13: return Action::Accept;      // Ctrl-M
    case 14: return Action::MoveEnd;     // Ctrl-N
    case 18: return Action::ToggleInsert;  // Ctrl-R
    case 20: return Action::Ignore;      // Ctrl-T
    case 21: return Action::EraseLine;   // Ctrl-U
    case 27: return Action::EraseLine;   // Esc
    case 28: return Action::MoveRight;   // Ctrl-backslash
    case 29: return Action::MoveLeft;    // Ctrl-right bracket
    case 30: return Action::Beep;        // Ctrl-caret, as Up
    case 31: return Action::Beep;        // Ctrl-underscore, as Down
    // The terminal's Backspace key sends DEL on most terminals; a user cannot type
    // that code as a character, so it is Backspace like Ctrl-H. This is the one
    // place that says so: the key decoder hands the code on as it came.
    case 127: return Action::DeleteLeft;
    default: break;
  }
  // The codes with a case above and those that IsStoredCharacter accepts must stay apart:
  // ApplyKeys asks IsStoredCharacter first, so a code in both would be stored in a batch but act
  // by its case in ApplyKey.
  if (LineEditor::IsStoredCharacter(CodeKey(code))) return Action::StoreCharacter;
  return Action::Ignore;  // code 0
}

Action KeyAction(Key key) {
  switch (key.name) {
    case KeyName::Code: return CodeAction(key.code);
    case KeyName::Left: return Action::MoveLeft;
    case KeyName::Right: return Action::MoveRight;
    case KeyName::Home: return Action::MoveHome;
    case KeyName::End: return Action::MoveEnd;
    case KeyName::Insert: return Action::ToggleInsert;
    case KeyName::Delete: return Action::DeleteUnder;
    case KeyName::CtrlLeft: return Action::WordLeft;
    case KeyName::CtrlRight: return Action::WordRight;
    case KeyName::CtrlEnd: return Action::EraseToEnd;
    case KeyName::Up:
    case KeyName::Down:
    case KeyName::PageUp:
    case KeyName::PageDown:
    case KeyName::CtrlHome:
    case KeyName::CtrlPageUp:
    case KeyName::CtrlPageDown:
    case KeyName::ShiftTab:
    case KeyName::ModifiedFunction:
      return Action::Beep;
    case KeyName::Alt: return IsAltKeyCharacter(key.code) ? Action::Beep : Action::Ignore;
    case KeyName::Function:
    case KeyName::Unknown:
      return Action::Ignore;
  }
  return Action::Ignore;
}

// The keys that switch insert mode off before they act.
bool SwitchesInsertOff(Action action) {
  switch (action) {
    case Action::Accept:
    case Action::EraseLine:
    case Action::MoveLeft:
    case Action::MoveRight:
    case Action::MoveHome:
    case Action::MoveEnd:
    case Action::WordLeft:
    case Action::WordRight:
    case Action::EraseToEnd:
    case Action::InsertOff:
      return true;
    default:
      return false;
  }
}

// kNothingChanged is the largest std::size_t, so a real index always wins over it.
std::size_t Earlier(std::size_t a, std::size_t b) { return std::min(a, b); }

}  // namespace

bool LineEditor::IsStoredCharacter(Key key) {
  if (key.name != KeyName::Code) return false;
  std::uint8_t code = key.code;
  if (code >= 32) return code != 127;
  switch (code) {
    case 1: case 4: case 15: case 16: case 17: case 19:
    case 22: case 23: case 24: case 25: case 26:
      return true;
    default:
      return false;
  }
}

bool LineEditor::IsWordCharacter(char c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool LineEditor::StoreText(const std::string& text, std::size_t& first_changed) {
  if (text.empty()) return true;
  // With 10 characters, the cursor at 8 and 5 to store, inserting gives 15 and overwriting gives
  // 13.
  std::size_t new_length = insert_mode_ ? line_.size() + text.size()
                                        : std::max(line_.size(), cursor_ + text.size());
  // The test comes before any change, so a refused text leaves the line, the cursor and
  // first_changed as they were.
  if (new_length > kMaxLength) return false;
  if (insert_mode_) {
    line_.insert(cursor_, text);
  } else {
    // Overwrites only what lies right of the cursor; the rest of the text makes the line longer.
    // At the end of the line this simply appends.
    line_.replace(cursor_, std::min(text.size(), line_.size() - cursor_), text);
  }
  // Must come before the cursor moves, since the change starts at its old place.
  first_changed = Earlier(first_changed, cursor_);
  cursor_ += text.size();
  return true;
}

// Erases the characters from `from` up to but not including `to`. The cursor is left alone, so
// callers place it themselves. An empty range, such as EraseToEnd at the end of the line, reports
// no change.
EditResult LineEditor::DeleteRange(std::size_t from, std::size_t to) {
  EditResult result;
  if (from >= to) return result;
  line_.erase(from, to - from);
  result.first_changed = from;
  return result;
}

EditResult LineEditor::ApplyKey(Key key) {
  Action action = KeyAction(key);
  // Happens even when the key then has no effect, such as MoveLeft at the start of the line.
  if (SwitchesInsertOff(action)) insert_mode_ = false;
  EditResult result;
  switch (action) {
    case Action::StoreCharacter:
      if (!StoreText(std::string(1, static_cast<char>(key.code)), result.first_changed)) {
        result.outcome = EditOutcome::Beep;
      }
      break;
    case Action::StoreTab:
      // Fills with blanks up to the next multiple of 8: 6 blanks from index 10, a full 8 from
      // index 8. In overwrite mode they replace the text there.
      if (!StoreText(std::string(8 - cursor_ % 8, ' '), result.first_changed)) {
        result.outcome = EditOutcome::Beep;
      }
      break;
    case Action::Accept:
      result.outcome = EditOutcome::Accept;
      break;
    case Action::Break:
      result.outcome = EditOutcome::Break;
      break;
    case Action::DeleteLeft:
      if (line_.empty()) break;
      // With nothing to the left, the first character is deleted instead and the cursor stays.
      if (cursor_ == 0) return DeleteRange(0, 1);
      --cursor_;
      return DeleteRange(cursor_, cursor_ + 1);
    case Action::DeleteUnder:
      if (cursor_ < line_.size()) return DeleteRange(cursor_, cursor_ + 1);
      break;
    case Action::MoveLeft:
      if (cursor_ > 0) --cursor_;
      break;
    case Action::MoveRight:
      // At the end of the line the move stores a blank, so the line grows by one until it is full.
      if (cursor_ < line_.size()) {
        ++cursor_;
      } else if (!StoreText(" ", result.first_changed)) {
        result.outcome = EditOutcome::Beep;
      }
      break;
    case Action::MoveHome:
      cursor_ = 0;
      break;
    case Action::MoveEnd:
      cursor_ = line_.size();
      break;
    // Skips separators, then the word before them, to stop at a word's start: in "ab, cd" index 6
    // goes to 4, then to 0.
    case Action::WordLeft:
      while (cursor_ > 0 && !IsWordCharacter(line_[cursor_ - 1])) --cursor_;
      while (cursor_ > 0 && IsWordCharacter(line_[cursor_ - 1])) --cursor_;
      break;
    // The reverse order of WordLeft: the rest of the word, then the separators. In "ab, cd" index
    // 0 goes to 4, then to the end at 6.
    case Action::WordRight:
      while (cursor_ < line_.size() && IsWordCharacter(line_[cursor_])) ++cursor_;
      while (cursor_ < line_.size() && !IsWordCharacter(line_[cursor_])) ++cursor_;
      break;
    case Action::EraseToEnd:
      return DeleteRange(cursor_, line_.size());
    case Action::EraseLine:
      // DeleteRange does not move the cursor, which would otherwise point past the end of the
      // emptied line.
      cursor_ = 0;
      return DeleteRange(0, line_.size());
    case Action::ToggleInsert:
      insert_mode_ = !insert_mode_;
      break;
    case Action::InsertOff:
    case Action::Ignore:
      break;
    case Action::Beep:
      result.outcome = EditOutcome::Beep;
      break;
  }
  return result;
}

BatchResult LineEditor::ApplyKeys(std::span<const Key> keys) {
  BatchResult batch;
  std::size_t index = 0;
  while (index < keys.size()) {
    // A run is measured as a whole: 10 characters typed into a line of 250 in insert mode are all
    // refused with one beep, where ApplyKey called for each would store five and beep five times.
    if (IsStoredCharacter(keys[index])) {
      std::string run;
      while (index < keys.size() && IsStoredCharacter(keys[index])) {
        run.push_back(static_cast<char>(keys[index].code));
        ++index;
      }
      if (!StoreText(run, batch.first_changed)) ++batch.beeps;
      continue;
    }
    EditResult result = ApplyKey(keys[index]);
    // Counted before the outcome is looked at, so `consumed` includes the Enter or break key
    // itself: for a, b, Enter, c it is 3.
    ++index;
    batch.first_changed = Earlier(batch.first_changed, result.first_changed);
    if (result.outcome == EditOutcome::Beep) ++batch.beeps;
    if (result.outcome == EditOutcome::Accept || result.outcome == EditOutcome::Break) {
      batch.outcome = result.outcome;
      break;
    }
  }
  batch.consumed = index;
  return batch;
}

}  // namespace velmarik
