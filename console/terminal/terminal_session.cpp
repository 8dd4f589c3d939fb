#include "console/terminal/terminal_session.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/host/held_terminal.hpp"
#include "console/host/host_text.hpp"
#include "console/host/signals.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

namespace {

// How long the terminal may take to answer the cursor position request.
constexpr int kCursorReportWaitMs = 500;

// Makes the program's process group the foreground of the terminal open on
// `descriptor` again when the group that had it is gone: an interpreter with job
// control of its own that was killed never gave it back. A group that still lives
// (a shell's job control took the terminal) keeps it.
void ReclaimTerminalForeground(int descriptor) {
  const pid_t foreground = tcgetpgrp(descriptor);
  if (foreground < 0 || foreground == getpgrp()) return;
  if (foreground > 0 && (kill(-foreground, 0) == 0 || errno != ESRCH)) return;
  // From the background, tcsetpgrp would stop the program with SIGTTOU.
  sigset_t stop_output;
  sigemptyset(&stop_output);
  sigaddset(&stop_output, SIGTTOU);
  sigset_t saved;
  sigprocmask(SIG_BLOCK, &stop_output, &saved);
  tcsetpgrp(descriptor, getpgrp());
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::Open() {
  // The program's own open of the terminal, so that its writes can be non-blocking
  // without touching the descriptors it shares with the shell: a write to a terminal
  // that takes nothing waits in the program's one wait, which a signal ends.
  int descriptor = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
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
      description_(TerminalDescription::Load(descriptor, utf8)),
      display_(descriptor, description_, modes_),
      keyboard_(descriptor, utf8, description_.key_strings) {}

TerminalSession::~TerminalSession() {
  RestoreModes(false, false);
  close(descriptor_);
}

void TerminalSession::Start() {
  display_.SetKeyboard(keyboard_);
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
  display_.PublishForSignalHandlers();
}

void TerminalSession::TakeTerminal() {
  modes_.SetRawLine();
  display_.Write(modes_.ApplyBytes());
}

void TerminalSession::GiveBackTerminal(bool at_program_cursor) {
  // A stop gave the terminal back already; whoever has it now keeps its modes.
  const bool given_back = HeldTerminalSuspended();
  TerminalModes::Withdraw();
  if (given_back) return;
  display_.Write(display_.ReleaseBytes(at_program_cursor) + modes_.UndoBytes());
  modes_.SetFoundLine();
}

void TerminalSession::SetCursorShape(CursorShape shape) {
  const TerminalHolder holder = display_.Holder();
  const bool held = holder == TerminalHolder::Program || holder == TerminalHolder::StandardOutput;
  if (held && shape != CursorShape::Hidden && !description_.cursor_style.empty() && !shape_changed_) {
    shape_changed_ = true;
    modes_.SetUndo(cursor_style_change_, ExpandCapability(description_.cursor_style, 0));
    display_.PublishForSignalHandlers();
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
  if (display_.Holder() == TerminalHolder::Nobody || display_.Gone()) return;
  for (;;) {
    // A resize now would only wipe the report: the grid is not drawn again. After a
    // continue the handler has set the modes again; the report is not part of the
    // grid, so the screen is not repainted either.
    TakeResizeRequest();
    TakeContinueRequest();
    if (StopRequested()) return;
    if (keyboard_.DiscardKey()) return;
    if (!keyboard_.Wait()) return;
  }
}

void TerminalSession::SyncCursor() {
  const TerminalHolder holder = display_.Holder();
  if (holder == TerminalHolder::Nobody || holder == TerminalHolder::Interpreter) return;
  display_.SyncCursor();
  display_.SetHolder(TerminalHolder::StandardOutput);
}

void TerminalSession::Restore(bool move_to_program_cursor) { RestoreModes(move_to_program_cursor, true); }

void TerminalSession::RestoreModes(bool move_to_program_cursor, bool screen_alive) {
  const TerminalHolder holder = display_.Holder();
  if (holder == TerminalHolder::Nobody) return;
  if (screen_alive && holder == TerminalHolder::Program) display_.Draw();
  display_.SetHolder(TerminalHolder::Nobody);
  // After the hand-over the terminal is the interpreter's already.
  if (holder != TerminalHolder::Interpreter) GiveBackTerminal(move_to_program_cursor && screen_alive);
  if (screen_alive) display_.Detach();
}

void TerminalSession::HandOver() {
  const TerminalHolder holder = display_.Holder();
  if (holder == TerminalHolder::Nobody || holder == TerminalHolder::Interpreter) return;
  display_.Draw();
  GiveBackTerminal(true);
  display_.SetHolder(TerminalHolder::Interpreter);
}

std::optional<std::pair<int, int>> TerminalSession::TakeBack() {
  if (display_.Holder() != TerminalHolder::Interpreter) return std::nullopt;
  display_.SetHolder(TerminalHolder::Program);
  ReclaimTerminalForeground(descriptor_);
  TakeTerminal();
  display_.ResendCursorShape();
  std::optional<std::pair<int, int>> position = QueryCursorPosition();
  // The interpreter drew over the grid and the window may have changed its size.
  TakeResizeRequest();
  display_.MeasureAndRepaintAll();
  return position;
}

std::optional<std::pair<int, int>> TerminalSession::QueryCursorPosition() {
  if (description_.cursor_report.empty() || display_.Gone()) return std::nullopt;
  display_.Write(description_.cursor_report);
  const std::optional<CursorReport> report = keyboard_.WaitForCursorReport(kCursorReportWaitMs);
  if (!report) return std::nullopt;
  return std::make_pair(std::clamp(report->row, 1, kScreenRows), std::clamp(report->column, 1, kScreenColumns));
}

}  // namespace velmarik
