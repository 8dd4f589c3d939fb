#include "console/terminal/terminal_display.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include "console/host/held_terminal.hpp"
#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/program_stop.hpp"
#include "console/terminal/size_message.hpp"
#include "console/terminal/terminal_modes.hpp"

namespace velmarik {

namespace {

// While the terminal is too small, its size is looked at again this often even when
// no resize signal arrives.
constexpr int kSizeRecheckMs = 1000;

}  // namespace

TerminalDisplay::TerminalDisplay(int descriptor, const TerminalDescription& description, TerminalModes& modes)
    : descriptor_(descriptor),
      description_(description),
      modes_(modes),
      painter_(description.painter_strings, description.encoding) {
  QuerySize();
  painter_.SetTerminalSize(rows_, columns_);
}

void TerminalDisplay::Attach(TextScreen& screen) {
  screen_ = &screen;
  screen.SetObserver(this);
  screen.SetRecording(true);
  screen.TakeChanges();
  painter_.RequireRepaint();
}

void TerminalDisplay::Detach() {
  if (screen_ == nullptr) return;
  screen_->SetObserver(nullptr);
  screen_->SetRecording(false);
}

void TerminalDisplay::ScreenChanged(TextScreen& screen) {
  if (&screen != screen_) {
    screen.TakeChanges();
    return;
  }
  HandleResize();
  Draw();
}

void TerminalDisplay::Draw() {
  if (screen_ == nullptr) return;
  std::vector<ScreenChange> changes = screen_->TakeChanges();
  if (holder_ != TerminalHolder::Program || gone_) return;
  if (HeldTerminalSuspended()) {
    // Stopped or in the background: whoever has the terminal now keeps it, and the
    // continue that takes it again repaints it.
    painter_.RequireRepaint();
    return;
  }
  if (!IsLargeEnough()) {
    ShowSizeMessage();
    return;
  }
  std::string out;
  if (painter_.NeedsRepaint()) {
    painter_.Repaint(*screen_, out);
  } else {
    painter_.Paint(changes, out);
  }
  if (shape_ != CursorShape::Hidden) {
    painter_.MoveCursor(screen_->CursorRow(), screen_->CursorColumn(), out);
    if (shape_lost_) out += description_.CursorShapeBytes(shape_);
  }
  shape_lost_ = false;
  Write(out);
}

void TerminalDisplay::Write(std::string_view bytes) {
  if (HeldTerminalSuspended()) return;
  while (!bytes.empty() && !gone_) {
    ssize_t written = write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      if (!WaitForRoom()) gone_ = true;
      continue;
    }
    if (written <= 0) {
      gone_ = true;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool TerminalDisplay::WaitForRoom() {
  // A wake-up this wait does not act on (a stop, a resize, a continue) is passed on
  // to the next wait, the keys' one, which does.
  bool woken = false;
  bool room = false;
  for (;;) {
    // A terminal that takes nothing keeps the program only until an ending signal;
    // after it, only for what is left of the ending's grace.
    const int limit = EndingWaitLimitMs();
    if (limit == 0) break;
    const WaitResult waited = WaitForDescriptor(descriptor_, Readiness::Writable, limit);
    if (waited == WaitResult::Woken) {
      woken = true;
      continue;
    }
    room = waited == WaitResult::Ready;
    break;
  }
  if (woken) WakeTheWait();
  return room;
}

void TerminalDisplay::RepaintIfDue() {
  if (painter_.NeedsRepaint()) Draw();
}

void TerminalDisplay::SetCursorShape(CursorShape shape) {
  shape_ = shape;
  if (holder_ != TerminalHolder::Program) return;
  // Draw first so that the cursor appears at its place, not where the last paint
  // left the terminal's cursor.
  Draw();
  std::string out;
  if (shape != CursorShape::Hidden && screen_ != nullptr && IsLargeEnough()) {
    painter_.MoveCursor(screen_->CursorRow(), screen_->CursorColumn(), out);
  }
  out += description_.CursorShapeBytes(shape);
  Write(out);
}

void TerminalDisplay::ResendCursorShape() {
  if (shape_ != CursorShape::Hidden) Write(description_.CursorShapeBytes(shape_));
}

void TerminalDisplay::PublishForSignalHandlers() {
  modes_.PublishForSignalHandlers(painter_.EmergencyRelease() + "\r\n");
}

void TerminalDisplay::QuerySize() {
  winsize size{};
  if (ioctl(descriptor_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
  // A terminal that does not tell its size is taken to fit the grid.
}

bool TerminalDisplay::IsLargeEnough() const { return rows_ >= kScreenRows && columns_ >= kScreenColumns; }

void TerminalDisplay::MeasureAndRepaintAll() {
  QuerySize();
  painter_.SetTerminalSize(rows_, columns_);
  painter_.RequireRepaint();
  size_message_shown_ = false;
  // The release that a signal handler sends depends on the terminal's size.
  PublishForSignalHandlers();
}

void TerminalDisplay::HandleResize() {
  if (!TakeResizeRequest()) return;
  if (holder_ != TerminalHolder::Program) return;
  // Terminals reflow or reset their scroll region on a resize: draw everything.
  MeasureAndRepaintAll();
}

void TerminalDisplay::HandleContinue() {
  if (!TakeContinueRequest()) return;
  if (holder_ != TerminalHolder::Program) return;
  // The terminal's modes are the program's again (the handler set them); what it
  // shows is unknown, as a shell may have written over it, and the window may have
  // changed its size meanwhile.
  MeasureAndRepaintAll();
  shape_lost_ = true;
}

void TerminalDisplay::Service() {
  for (;;) {
    CheckStopRequest();
    HandleContinue();
    HandleResize();
    // Keys wait until the grid can be seen again.
    if (holder_ != TerminalHolder::Program || IsLargeEnough()) break;
    WaitForLargerTerminal();
  }
  RepaintIfDue();
}

void TerminalDisplay::ShowSizeMessage() {
  if (size_message_shown_) return;
  size_message_shown_ = true;
  std::string out;
  painter_.ReleaseTerminal(out);
  out += description_.painter_strings.clear;
  out += SizeMessage(columns_, rows_);
  Write(out);
  painter_.RequireRepaint();
}

void TerminalDisplay::WaitForLargerTerminal() {
  ShowSizeMessage();
  using TypedAtMessage = TerminalKeyboard::TypedAtMessage;
  TypedAtMessage typed = TypedAtMessage::Keys;
  if (keyboard_ != nullptr) {
    typed = keyboard_->WaitAtSizeMessage(kSizeRecheckMs);
  } else {
    WaitForWake(kSizeRecheckMs);
  }
  if (typed == TypedAtMessage::Break) {
    // The shell's prompt comes on a line of its own, below the message.
    Write("\r\n");
    SignalStop(SIGINT);
  }
  if (typed == TypedAtMessage::HungUp) SignalStop(SIGHUP);
  const int rows = rows_;
  const int columns = columns_;
  QuerySize();
  painter_.SetTerminalSize(rows_, columns_);
  // A window that changed its size without a signal gets the message anew.
  if (rows_ != rows || columns_ != columns) size_message_shown_ = false;
}

std::string TerminalDisplay::ReleaseBytes(bool at_program_cursor) {
  std::string out;
  painter_.ReleaseTerminal(out);
  if (at_program_cursor && screen_ != nullptr && IsLargeEnough()) {
    painter_.MoveCursor(screen_->CursorRow(), screen_->CursorColumn(), out);
  }
  return out;
}

void TerminalDisplay::SyncCursor() {
  Draw();
  Write(ReleaseBytes(true));
  // Standard output writes from here on: the painter no longer knows the cursor.
  painter_.ForgetCursor();
}

}  // namespace velmarik
