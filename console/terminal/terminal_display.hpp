// TerminalDisplay: the TextScreen's grid on the terminal. It observes the screen and
// draws what changed through the ScreenPainter, in one write, with the visible cursor
// at the program's cursor in the shape asked for. A terminal smaller than 80x25 shows
// a message in plain words instead until it is large enough (Ctrl-C typed at it ends
// the program at once, as SIGINT would; other keys wait for the grid); after a
// resize, or a
// continue (anything may stand on the terminal by then), the grid is painted anew.
// It keeps who holds the terminal (TerminalHolder): only while the program does is
// the grid drawn. Every byte for the terminal goes out through it (Write), whole,
// waiting in the program's one wait while the terminal is busy; a write that fails
// means that the terminal hung up, and nothing is written after it. After an ending
// signal a terminal that takes nothing is waited for only a short while
// (kEndingGraceMs), then it counts as gone too: its last bytes are dropped, so that
// the program gives the modes back and ends. While a stop by job control has given
// the terminal away, nothing is written either: it is not the program's to write to.
#pragma once

#include <string>
#include <string_view>

#include "console/screen.hpp"
#include "console/terminal/screen_painter.hpp"
#include "console/terminal/terminal_description.hpp"
#include "console/terminal/terminal_keyboard.hpp"
#include "console/terminal/terminal_modes.hpp"
#include "console/terminal_control.hpp"

namespace velmarik {

// Who holds the terminal.
enum class TerminalHolder {
  Program,         // the grid is drawn and the keys are read
  Interpreter,     // handed to the command interpreter until it returns
  StandardOutput,  // the end report is written below the grid, from the cursor on
  Nobody,          // given back at the end
};

class TerminalDisplay : public ScreenObserver {
 public:
  // Draws on the terminal open on `descriptor`, which the program holds. The display
  // keeps the published `modes` up to date with what its release sends (PublishForSignalHandlers).
  TerminalDisplay(int descriptor, const TerminalDescription& description, TerminalModes& modes);

  // Mirrors `screen` from now on: becomes its observer and turns its journal on.
  void Attach(TextScreen& screen);
  // Stops mirroring: the screen's observer and journal go off.
  void Detach();
  // ScreenObserver: notes a resize, then draws what changed.
  void ScreenChanged(TextScreen& screen) override;

  // The keyboard of the terminal, read while the size message shows.
  void SetKeyboard(TerminalKeyboard& keyboard) { keyboard_ = &keyboard; }

  TerminalHolder Holder() const { return holder_; }
  void SetHolder(TerminalHolder holder) { holder_ = holder; }

  // Writes `bytes` to the terminal, all of them, unless it hung up, was given away
  // by a stop, or takes nothing after an ending signal.
  void Write(std::string_view bytes);
  // True once a write failed (the terminal hung up) or was given up after an ending
  // signal.
  bool Gone() const { return gone_; }

  // Draws what waits in the screen's journal (all of it when a repaint is due) and
  // shows the visible cursor at the program's cursor.
  void Draw();
  // Draws when a repaint is due.
  void RepaintIfDue();
  void SetCursorShape(CursorShape shape);
  // Sends the cursor's shape again, after someone else had the terminal.
  void ResendCursorShape();

  // Publishes the modes for the signal handlers (stop, continue, crash) with what
  // puts the screen in a known state: a handler knows nothing of what the painter
  // left, so it resets the whole screen's state and leaves the cursor below the grid.
  void PublishForSignalHandlers();
  // After the terminal showed something else or changed its size: measures it and
  // paints all of it at the next draw.
  void MeasureAndRepaintAll();
  // After SIGWINCH: measures the terminal again and repaints all of it.
  void HandleResize();
  // After a continue that took the terminal again: measures and repaints it, and
  // shows the cursor again, which the continue hid.
  void HandleContinue();

  // Before every wait for keys and after every wake, whichever source the keys come
  // from: ends the program for an ending signal, measures and repaints the terminal
  // after a continue or a resize, waits with the size message while the terminal is
  // too small, and draws a repaint that is due.
  void Service();

  bool IsLargeEnough() const;
  // On a terminal too small: shows the size message, waits up to a second for a
  // signal (a resize) or a key, and measures the terminal again. Ctrl-C ends the
  // program with SIGINT's ending (exit status 130), the message left on the terminal.
  void WaitForLargerTerminal();

  // The bytes that give the terminal back its whole screen as scroll region and its
  // plain colours, with its cursor at the program's cursor when asked.
  std::string ReleaseBytes(bool at_program_cursor);
  // Draws what is pending and puts the terminal's cursor at the program's cursor with
  // the released screen, for the text that standard output writes from then on.
  void SyncCursor();

 private:
  // Waits until the terminal takes bytes again; false when it will not in time
  // after an ending signal, or the wait failed.
  bool WaitForRoom();
  void QuerySize();
  void ShowSizeMessage();

  int descriptor_;
  const TerminalDescription& description_;
  TerminalModes& modes_;
  ScreenPainter painter_;
  TextScreen* screen_ = nullptr;
  CursorShape shape_ = CursorShape::Hidden;
  bool shape_lost_ = false;  // a continue hid the cursor, which may be shown
  TerminalHolder holder_ = TerminalHolder::Program;
  TerminalKeyboard* keyboard_ = nullptr;
  bool gone_ = false;
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  bool size_message_shown_ = false;
};

}  // namespace velmarik
