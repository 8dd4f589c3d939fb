// TerminalDisplay: the TextScreen's grid on the terminal. It observes the screen and
// draws what changed through the ScreenPainter, in one write, with the visible cursor
// at the program's cursor in the shape asked for. A terminal smaller than 80x25 shows
// a message in plain words instead until it is large enough; after a resize, or a
// continue (anything may stand on the terminal by then), the grid is painted anew.
// While the program does not hold the terminal (handed to the command interpreter,
// or given back at the end) nothing is drawn.
#pragma once

#include <string>

#include "console/screen.hpp"
#include "console/terminal/screen_painter.hpp"
#include "console/terminal/terminal_description.hpp"
#include "console/terminal/terminal_modes.hpp"
#include "console/terminal/terminal_output.hpp"
#include "console/terminal_control.hpp"

namespace velmarik {

class TerminalDisplay : public ScreenObserver {
 public:
  // Draws on the terminal open on `descriptor` through `output`. The display keeps the
  // published `modes` up to date with what its release sends (Publish).
  TerminalDisplay(int descriptor, const TerminalDescription& description, TerminalOutput& output,
                  TerminalModes& modes);

  // Mirrors `screen` from now on: becomes its observer and turns its journal on.
  void Attach(TextScreen& screen);
  // Stops mirroring: the screen's observer and journal go off.
  void Detach();
  // ScreenObserver: notes a resize, then draws what changed.
  void ScreenChanged(TextScreen& screen) override;

  // Whether the program holds the terminal; only then is anything drawn.
  void SetHeld(bool held) { held_ = held; }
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
  void Publish();
  // After the terminal showed something else or changed its size: measures it and
  // paints all of it at the next draw.
  void Relearn();
  // After SIGWINCH: relearns the terminal.
  void HandleResize();
  // After a continue that took the terminal again: relearns it and shows the cursor
  // again, which the continue hid.
  void HandleContinue();

  // Before every wait for keys and after every wake, whichever source the keys come
  // from: ends the program for an ending signal, relearns the terminal after a
  // continue or a resize, waits with the size message while the terminal is too
  // small, and draws a repaint that is due.
  void Service();

  bool IsLargeEnough() const;
  // On a terminal too small: shows the size message, waits up to a second for a
  // signal (a resize), and measures the terminal again.
  void WaitForLargerTerminal();

  // The bytes that give the terminal back its whole screen as scroll region and its
  // plain colours, with its cursor at the program's cursor when asked.
  std::string ReleaseBytes(bool at_program_cursor);
  // Draws what is pending and puts the terminal's cursor at the program's cursor with
  // the released screen, for the text that standard output writes from then on.
  void SyncCursor();

 private:
  void QuerySize();
  void ShowSizeMessage();

  int descriptor_;
  const TerminalDescription& description_;
  TerminalOutput& output_;
  TerminalModes& modes_;
  ScreenPainter painter_;
  TextScreen* screen_ = nullptr;
  CursorShape shape_ = CursorShape::Hidden;
  bool shape_lost_ = false;  // a continue hid the cursor, which may be shown
  bool held_ = true;
  int rows_ = kScreenRows;
  int columns_ = kScreenColumns;
  bool size_message_shown_ = false;
};

}  // namespace velmarik
