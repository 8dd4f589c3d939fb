// TerminalControl: what the program asks of its terminal besides mirroring the grid
// and reading the keys: the cursor's shape, Caps Lock, the hand-over to the command
// interpreter and back, and the end. The console holds one (Console::Terminal): the
// terminal session on the controlling terminal, or HeadlessTerminal when the program
// has none.
#pragma once

#include <optional>
#include <utility>

namespace velmarik {

enum class CursorShape { Hidden, Underline, Block };

class TerminalControl {
 public:
  virtual ~TerminalControl() = default;

  // Hidden while the program writes; Underline in overwrite mode and Block in insert
  // mode while a line is typed.
  virtual void SetCursorShape(CursorShape shape) = 0;
  // Caps Lock, emulated: while on, letters typed at the keyboard have their case
  // inverted.
  virtual void SetCapsLock(bool on) = 0;

  // Hands the terminal to the command interpreter: normal modes, cursor shown, whole
  // screen as scroll region.
  virtual void HandOver() = 0;
  // Takes the terminal back after the command interpreter: raw mode, cursor hidden,
  // and a full repaint at the next change. Returns the cursor position the
  // interpreter left (row, column, clamped to the grid), when the terminal tells it.
  virtual std::optional<std::pair<int, int>> TakeBack() = 0;

  // Draws what is pending and puts the terminal's cursor at the program's cursor with
  // the whole screen as scroll region and plain colours, so that text written to
  // standard output (the end report) continues there.
  virtual void SyncCursor() = 0;
  // Waits for one key, not echoed, for the end sequence; the bytes of one escape
  // sequence count as one key. Returns early on SIGTERM, SIGHUP or a hung-up terminal.
  virtual void WaitAnyKey() = 0;
  // Gives back every change made to the terminal; harmless when called again. With
  // `move_to_program_cursor` the terminal's cursor is left where the program's cursor
  // stands; without it, where the last output left it (below an end report written
  // to standard output).
  virtual void Restore(bool move_to_program_cursor) = 0;
};

// The terminal of a program that has none: the grid is kept in memory only, so
// there is nothing to shape, hand over or give back, and no cursor position to learn.
class HeadlessTerminal : public TerminalControl {
 public:
  void SetCursorShape(CursorShape) override {}
  void SetCapsLock(bool) override {}
  void HandOver() override {}
  std::optional<std::pair<int, int>> TakeBack() override { return std::nullopt; }
  void SyncCursor() override {}
  void WaitAnyKey() override {}
  void Restore(bool) override {}
};

}  // namespace velmarik
