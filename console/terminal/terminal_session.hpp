// TerminalSession: the controlling terminal for one run. It ties together the
// terminal's description (TerminalDescription), every change made to the terminal
// with its undo (TerminalModes), the grid drawn on it (TerminalDisplay) and the keys
// read from it (TerminalKeyboard); it hands the terminal to the command interpreter
// and takes it back, hands the cursor to standard output for the end report, and
// gives the terminal back at the end: who holds it is the display's one state
// (TerminalHolder). Restore may be called any number
// of times; the destructor restores the modes too, without touching the screen,
// which may be gone by then.
#pragma once

#include <termios.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "console/keys.hpp"
#include "console/screen.hpp"
#include "console/terminal/terminal_description.hpp"
#include "console/terminal/terminal_display.hpp"
#include "console/terminal/terminal_keyboard.hpp"
#include "console/terminal/terminal_modes.hpp"
#include "console/terminal_control.hpp"

namespace velmarik {

class TerminalSession : public TerminalControl, public KeySource {
 public:
  // Opens /dev/tty and puts it in raw mode; null when the program has no controlling
  // terminal (it then runs with the grid in memory only).
  static std::unique_ptr<TerminalSession> Open();
  ~TerminalSession() override;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Mirrors `screen` from now on.
  void Attach(TextScreen& screen) { display_.Attach(screen); }
  // The grid on the terminal, which the keys of a redirected standard input have
  // serviced at their waits too (StreamKeys).
  TerminalDisplay& Display() { return display_; }

  // TerminalControl.
  void SetCursorShape(CursorShape shape) override;
  void SetCapsLock(bool on) override { keyboard_.SetCapsLock(on); }
  void HandOver() override;
  std::optional<std::pair<int, int>> TakeBack() override;
  void SyncCursor() override;
  void WaitAnyKey() override;
  void Restore(bool move_to_program_cursor) override;

 protected:
  // KeySource: the keys typed at the terminal, once the grid can be seen.
  std::vector<Key> ReadNewKeys(std::size_t max) override;
  void DiscardNewKeys() override { keyboard_.Discard(); }

 private:
  TerminalSession(int descriptor, const termios& found, bool utf8);
  // Makes the changes the session undoes, in the order they are made.
  void Start();
  // Takes the terminal with the list of changes: the raw line, then every change.
  void TakeTerminal();
  // Gives the terminal back with the list: the screen released (its cursor at the
  // program's cursor when asked), every change undone in reverse, the line as found.
  // The signal handlers leave the terminal alone from then on.
  void GiveBackTerminal(bool at_program_cursor);
  // Asks the terminal where its cursor stands (clamped to the grid).
  std::optional<std::pair<int, int>> QueryCursorPosition();
  // Gives back the terminal's modes; `screen_alive` allows the last draw and the
  // cursor placement.
  void RestoreModes(bool move_to_program_cursor, bool screen_alive);

  int descriptor_;
  // Raw mode and every other change made to the terminal, each with its undo.
  TerminalModes modes_;
  const TerminalDescription description_;
  TerminalDisplay display_;
  // Made after the description, whose loading makes its key strings readable.
  TerminalKeyboard keyboard_;
  std::size_t cursor_style_change_ = 0;  // the change whose undo resets the style
  bool shape_changed_ = false;           // a cursor style was sent and needs its reset
};

}  // namespace velmarik
