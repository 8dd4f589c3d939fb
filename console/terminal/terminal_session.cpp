#include "console/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "console/host/held_terminal.hpp"
#include "console/host/locale_text.hpp"
#include "console/host/signals.hpp"
#include "console/program_stop.hpp"
#include "console/terminal/terminal_foreground.hpp"
#include "console/terminal/terminfo.hpp"

namespace velmarik {

namespace {

// How long the terminal may take to answer the cursor position request.
constexpr int kCursorReportWaitMs = 500;

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::Open() {
  int descriptor = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  termios found{};
  if (tcgetattr(descriptor, &found) != 0) {
    close(descriptor);
    return nullptr;
  }
  std::unique_ptr<TerminalSession> session(new TerminalSession(descriptor, found, HostUsesUtf8()));
  session->Start();
  return session;
}

TerminalSession::TerminalSession(int descriptor, const termios& found, bool utf8)
    : descriptor_(descriptor),
      modes_(descriptor, found),
      output_(descriptor),
      description_(TerminalDescription::Load(descriptor, utf8)),
      display_(descriptor, description_, output_, modes_),
      keyboard_(descriptor, utf8, description_.from_terminfo) {}

TerminalSession::~TerminalSession() {
  RestoreModes(false, false);
  close(descriptor_);
}

void TerminalSession::Start() {
  // Each ending undoes the changes in reverse. The cursor's style comes before the
  // cursor itself, so its reset comes after the normal cursor: the reset also brings
  // back the user's own blinking, which the normal-cursor string of some terminals
  // switches off.
  modes_.Add(description_.keypad_on, description_.keypad_off);
  modes_.Add(description_.line_drawing_on, "");
  modes_.Add(description_.margins_off, description_.margins_on);
  cursor_style_change_ = modes_.Add("", "");  // its undo is set once a style is sent
  modes_.Add(description_.cursor_hidden, description_.cursor_shown);
  TakeTerminal();
  display_.Publish();
}

void TerminalSession::TakeTerminal() {
  modes_.SetRawLine();
  output_.Write(modes_.ApplyBytes());
}

void TerminalSession::GiveBackTerminal(bool at_program_cursor) {
  // A stop gave the terminal back already; whoever has it now keeps its modes.
  const bool given_back = HeldTerminalSuspended();
  TerminalModes::Withdraw();
  if (given_back) return;
  output_.Write(display_.ReleaseBytes(at_program_cursor) + modes_.UndoBytes());
  modes_.SetFoundLine();
}

void TerminalSession::SetCursorShape(CursorShape shape) {
  const bool held = !restored_ && !handed_over_;
  if (held && shape != CursorShape::Hidden && !description_.cursor_style.empty() && !shape_changed_) {
    shape_changed_ = true;
    modes_.SetUndo(cursor_style_change_, ExpandCapability(description_.cursor_style, 0));
    display_.Publish();
  }
  display_.SetCursorShape(shape);
}

std::vector<Key> TerminalSession::ReadNewKeys(std::size_t max) {
  std::vector<Key> keys;
  if (max == 0) return keys;
  for (;;) {
    display_.Service();
    if (keyboard_.TakeKeys(max, keys)) return keys;
    // The terminal hung up: nobody is left to answer.
    if (!keyboard_.Wait()) SignalStop(SIGHUP);
  }
}

void TerminalSession::WaitAnyKey() {
  if (restored_ || output_.Gone()) return;
  for (;;) {
    // A resize now would only wipe the report: the grid is not drawn again. After a
    // continue the handler has set the modes again; the report is not part of the
    // grid, so the screen is not repainted either.
    TakeResizeRequest();
    TakeContinueRequest();
    if (StopRequested()) return;
    if (keyboard_.TakeKey()) return;
    if (!keyboard_.Wait()) return;
  }
}

void TerminalSession::SyncCursor() {
  if (restored_ || handed_over_) return;
  display_.SyncCursor();
  synced_ = true;
}

void TerminalSession::Restore(bool move_to_program_cursor) { RestoreModes(move_to_program_cursor, true); }

void TerminalSession::RestoreModes(bool move_to_program_cursor, bool screen_alive) {
  if (restored_) return;
  if (screen_alive && !synced_ && !handed_over_) display_.Draw();
  restored_ = true;
  display_.SetHeld(false);
  // After the hand-over the terminal is the interpreter's already.
  if (!handed_over_) GiveBackTerminal(move_to_program_cursor && screen_alive);
  if (screen_alive) display_.Detach();
}

void TerminalSession::HandOver() {
  if (restored_ || handed_over_) return;
  display_.Draw();
  GiveBackTerminal(true);
  handed_over_ = true;
  display_.SetHeld(false);
}

std::optional<std::pair<int, int>> TerminalSession::TakeBack() {
  if (restored_ || !handed_over_) return std::nullopt;
  handed_over_ = false;
  display_.SetHeld(true);
  ReclaimTerminalForeground(descriptor_);
  TakeTerminal();
  display_.ResendCursorShape();
  std::optional<std::pair<int, int>> position = QueryCursorPosition();
  // The interpreter drew over the grid and the window may have changed its size.
  TakeResizeRequest();
  display_.Relearn();
  return position;
}

std::optional<std::pair<int, int>> TerminalSession::QueryCursorPosition() {
  if (description_.cursor_report.empty() || output_.Gone()) return std::nullopt;
  output_.Write(description_.cursor_report);
  const std::optional<CursorReport> report = keyboard_.WaitForCursorReport(kCursorReportWaitMs);
  if (!report) return std::nullopt;
  return std::make_pair(std::clamp(report->row, 1, kScreenRows), std::clamp(report->column, 1, kScreenColumns));
}

}  // namespace velmarik
