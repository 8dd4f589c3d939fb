// TerminalSession: the controlling terminal for one run. It owns raw mode and every
// other change made to the terminal, each with its undo (TerminalModes); it mirrors
// the TextScreen grid to the terminal and reads the keyboard. Restore gives
// everything back and may be called any number of times; the destructor restores
// the modes too, without touching the screen, which may be gone by then.
#pragma once

#include <termios.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/key_decoder.hpp"
#include "console/keys.hpp"
#include "console/screen.hpp"
#include "console/screen_painter.hpp"
#include "console/terminal_control.hpp"
#include "console/terminal_modes.hpp"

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

  // TerminalControl.
  void SetCursorShape(CursorShape shape) override;
  void SetCapsLock(bool on) override { caps_lock_ = on; }
  void HandOver() override;
  std::optional<std::pair<int, int>> TakeBack() override;
  void SyncCursor() override;
  void WaitAnyKey() override;
  void Restore(bool move_to_program_cursor) override;

 protected:
  // KeySource: the keys decoded from what the terminal sent.
  std::vector<Key> ReadNewKeys(std::size_t max) override;
  void DiscardNewKeys() override;

 private:
  // The bytes that give the terminal back its whole screen as scroll region and its
  // plain colours, with its cursor at the program's cursor when asked.
  std::string ReleasedTerminal(bool at_program_cursor);
  // What one wait for input brought.
  enum class Input { Read, TimedOut, Woken, Ended };

  TerminalSession(int descriptor, const termios& saved);
  // Loads the terminal's description and makes the changes the session undoes.
  void Start();
  // Publishes the modes for the signal handlers (stop, continue, crash).
  void Publish();
  std::string CursorShapeString(CursorShape shape) const;
  void Write(const std::string& bytes);
  void QuerySize();
  bool IsLargeEnough() const;
  // After the terminal showed something else or changed its size: measures it
  // and repaints all of it at the next draw.
  void RelearnTerminal();
  // Notes a resize and redraws; shows the size message on a terminal too small.
  void HandleResize();
  // After a continue that took the terminal again: the next draw repaints it all.
  void HandleContinue();
  void ShowSizeMessage();
  // Draws what waits in the screen's journal (all of it after a resize or the shell)
  // and shows the visible cursor at the program's cursor.
  void Draw();
  // Waits up to `timeout_ms` (-1: no limit) for the terminal or a signal and feeds
  // what the terminal sent to the decoder.
  Input ReadInput(int timeout_ms);
  std::optional<std::pair<int, int>> QueryCursorPosition();
  // Makes the program's process group the terminal's foreground again when the group
  // that had it is gone.
  void ReclaimForeground();
  Key ApplyCapsLock(Key key) const;
  // Gives back the terminal's modes; `screen_alive` allows the last draw and the
  // cursor placement.
  void RestoreModes(bool move_to_program_cursor, bool screen_alive);

  int descriptor_;
  // Raw mode and every other change made to the terminal, each with its undo.
  TerminalModes modes_;
  std::size_t cursor_style_change_ = 0;  // the change whose undo resets the style
  TextScreen* screen_ = nullptr;
  std::unique_ptr<ScreenPainter> painter_;
  KeyDecoder decoder_;
  CursorShape shape_ = CursorShape::Hidden;
  bool caps_lock_ = false;
  bool restored_ = false;
  bool handed_over_ = false;
  bool synced_ = false;       // the cursor was handed to standard output
  bool shape_changed_ = false;  // a cursor style was sent and needs its reset
  bool shape_lost_ = false;     // a continue hid the cursor, which may be shown
  bool gone_ = false;         // writes fail: the terminal hung up
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  bool size_message_shown_ = false;

  // Control strings the session sends itself.
  std::string cursor_invisible_;    // civis
  std::string cursor_normal_;       // cnorm
  std::string cursor_very_visible_; // cvvis
  std::string cursor_style_;        // Ss, DECSCUSR
  std::string keypad_transmit_;     // smkx
  std::string keypad_local_;        // rmkx
  std::string line_drawing_on_;     // enacs
  std::string margins_off_;         // rmam, for terminals that wrap at once at column 80
  std::string margins_on_;          // smam
  std::string cursor_report_;       // u7
  std::string clear_;               // clear
};

}  // namespace velmarik
