// TerminalSession: the controlling terminal for one run. It owns raw mode and every
// other change made to the terminal, each with its undo; it mirrors the TextScreen
// grid to the terminal and reads the keyboard. Restore gives everything back and may
// be called any number of times; the destructor calls it too.
#pragma once

#include <termios.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/key_decoder.hpp"
#include "console/keys.hpp"
#include "console/screen.hpp"
#include "console/screen_painter.hpp"

namespace velmarik {

class TerminalSession : public ScreenObserver, public TerminalControl, public KeySource {
 public:
  // Opens /dev/tty and puts it in raw mode; null when the program has no controlling
  // terminal (it then runs with the grid in memory only).
  static std::unique_ptr<TerminalSession> Open();
  ~TerminalSession() override;
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Mirrors `screen` from now on: becomes its observer and turns its journal on.
  void Attach(TextScreen& screen);

  // ScreenObserver: draws what changed, in one write.
  void ScreenChanged(TextScreen& screen) override;

  // TerminalControl: Hidden while the program writes; Underline in overwrite mode
  // and Block in insert mode while a line is typed.
  void SetCursorShape(CursorShape shape) override;

  // KeySource.
  std::vector<Key> ReadKeys(std::size_t max) override;
  void DiscardWaiting() override;
  bool IsKeyboard() const override { return true; }

  // Caps Lock, emulated: while on, typed letters have their case inverted.
  void SetCapsLock(bool on) { caps_lock_ = on; }
  bool CapsLock() const { return caps_lock_; }

  // Gives back every change made to the terminal. With `move_to_program_cursor` the
  // terminal's cursor is left where the program's cursor stands; without it, where
  // the last output left it (below an end report written to standard output).
  void Restore(bool move_to_program_cursor = true);
  // Draws what is pending and puts the terminal's cursor at the program's cursor with
  // the whole screen as scroll region and plain colours, so that text written to
  // standard output (the end report) continues there.
  void SyncCursor();
  // Hands the terminal to the command interpreter: normal modes, cursor shown,
  // whole screen as scroll region.
  void HandOver();
  // Takes the terminal back after the command interpreter: raw mode, cursor hidden,
  // and a full repaint at the next change. Returns the cursor position the
  // interpreter left (row, column, clamped to the grid), when the terminal tells it.
  std::optional<std::pair<int, int>> TakeBack();
  // Waits for one key, not echoed, for the end sequence; the bytes of one escape
  // sequence count as one key. Returns early on SIGTERM, SIGHUP or a hung-up terminal.
  void WaitAnyKey();

 private:
  TerminalSession(int descriptor, const termios& saved);

  void EnterRawMode();
  void Write(const std::string& bytes);
  void CheckSize();
  bool IsLargeEnough() const;
  void ShowSizeMessage();
  void Draw();
  // Reads what waits on the terminal into the decoder; false on end of input.
  bool ReadInput(int timeout_ms);

  int descriptor_;
  termios saved_modes_;
  bool raw_ = false;
  TextScreen* screen_ = nullptr;
  std::unique_ptr<ScreenPainter> painter_;
  KeyDecoder decoder_;
  CursorShape shape_ = CursorShape::Hidden;
  bool caps_lock_ = false;
  bool restored_ = false;
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  bool size_message_shown_ = false;

  // Control strings the session sends itself.
  std::string cursor_invisible_;
  std::string cursor_normal_;
  std::string cursor_very_visible_;
  std::string cursor_style_;        // Ss, DECSCUSR
  std::string cursor_style_reset_;  // Se
  std::string keypad_transmit_;     // smkx
  std::string keypad_local_;        // rmkx
  std::string margins_off_;         // rmam, for terminals that scroll at column 80
  std::string margins_on_;          // smam
  std::string cursor_report_;       // u7
};

}  // namespace velmarik
