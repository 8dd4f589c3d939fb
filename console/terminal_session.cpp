#include "console/terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "console/ascii_case.hpp"
#include "console/locale_text.hpp"
#include "console/program_stop.hpp"
#include "console/signals.hpp"
#include "console/terminal_modes.hpp"
#include "console/terminfo.hpp"

namespace velmarik {

namespace {

// How long the rest of an escape sequence may take to arrive before a lone Esc is
// taken as the Esc key.
constexpr int kEscapeWaitMs = 50;
// How long the terminal may take to answer the cursor position request.
constexpr int kCursorReportWaitMs = 500;
// While the terminal is too small, its size is looked at again this often even when
// no resize signal arrives.
constexpr int kSizeRecheckMs = 1000;

long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

}  // namespace

std::unique_ptr<TerminalSession> TerminalSession::Open() {
  int descriptor = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  termios saved{};
  if (tcgetattr(descriptor, &saved) != 0) {
    close(descriptor);
    return nullptr;
  }
  std::unique_ptr<TerminalSession> session(new TerminalSession(descriptor, saved));
  session->Start();
  return session;
}

TerminalSession::TerminalSession(int descriptor, const termios& saved)
    : descriptor_(descriptor), modes_(descriptor, saved) {}

TerminalSession::~TerminalSession() {
  RestoreModes(false, false);
  close(descriptor_);
}

void TerminalSession::Start() {
  // TERM names the description; without a usable one, xterm's serves most terminals.
  int error = 0;
  bool loaded = setupterm(nullptr, descriptor_, &error) == 0;
  if (!loaded || TerminfoCapability("cup").empty()) {
    loaded = setupterm("xterm", descriptor_, &error) == 0;
  }
  bool utf8 = HostUsesUtf8();
  TerminalStrings strings = loaded ? TerminalStrings::FromTerminfo() : TerminalStrings::Ansi();
  GlyphEncoding encoding = GlyphEncoding::Ascii;
  if (utf8) {
    encoding = GlyphEncoding::Utf8;
  } else if (!strings.acsc.empty() && !strings.smacs.empty() && !strings.rmacs.empty()) {
    encoding = GlyphEncoding::LineDrawing;
  }
  if (loaded) {
    cursor_invisible_ = TerminfoCapability("civis");
    cursor_normal_ = TerminfoCapability("cnorm");
    cursor_very_visible_ = TerminfoCapability("cvvis");
    cursor_style_ = TerminfoCapability("Ss");
    keypad_transmit_ = TerminfoCapability("smkx");
    keypad_local_ = TerminfoCapability("rmkx");
    if (encoding == GlyphEncoding::LineDrawing) line_drawing_on_ = TerminfoCapability("enacs");
    // A terminal that wraps as soon as column 80 is written would scroll at the
    // bottom right cell; without automatic margins it stays there.
    if (tigetflag("am") > 0 && tigetflag("xenl") <= 0) {
      margins_off_ = TerminfoCapability("rmam");
      margins_on_ = TerminfoCapability("smam");
      if (margins_on_.empty()) margins_off_.clear();
    }
    cursor_report_ = TerminfoCapability("u7");
    clear_ = strings.clear;
    decoder_.AddTerminfoKeys();
  } else {
    cursor_invisible_ = "\x1b[?25l";
    cursor_normal_ = "\x1b[?25h";
    cursor_report_ = "\x1b[6n";
    clear_ = strings.clear;
  }
  decoder_.SetUtf8(utf8);
  painter_ = std::make_unique<ScreenPainter>(std::move(strings), encoding);
  QuerySize();
  painter_->SetTerminalSize(rows_, columns_);
  // The changes the program makes, in the order they are made; each ending undoes
  // them in reverse. The cursor's style comes before the cursor itself, so its
  // reset comes after the normal cursor: the reset also brings back the user's own
  // blinking, which the normal-cursor string of some terminals switches off.
  modes_.Add(keypad_transmit_, keypad_local_);
  modes_.Add(line_drawing_on_, "");
  modes_.Add(margins_off_, margins_on_);
  cursor_style_change_ = modes_.Add("", "");  // its undo is set once a style is sent
  modes_.Add(cursor_invisible_, cursor_normal_);
  modes_.SetRawLine();
  Write(modes_.ApplyBytes());
  Publish();
}

void TerminalSession::Publish() {
  // A signal handler knows nothing of what the painter left: it resets the whole
  // screen's state and leaves the cursor below the grid.
  modes_.Publish(painter_->EmergencyRelease() + "\r\n");
}

std::string TerminalSession::CursorShapeString(CursorShape shape) const {
  switch (shape) {
    case CursorShape::Hidden:
      return cursor_invisible_;
    case CursorShape::Underline:
      // A steady underline where the terminal sets cursor styles, else its normal
      // cursor.
      return cursor_normal_ + ExpandCapability(cursor_style_, 4);
    case CursorShape::Block:
      // A steady block stands for the half block of insert mode; without cursor
      // styles the terminal's very visible cursor tells the modes apart.
      if (!cursor_style_.empty()) return cursor_normal_ + ExpandCapability(cursor_style_, 2);
      return cursor_very_visible_.empty() ? cursor_normal_ : cursor_very_visible_;
  }
  return {};
}

void TerminalSession::Attach(TextScreen& screen) {
  screen_ = &screen;
  screen.SetObserver(this);
  screen.SetRecording(true);
  screen.TakeChanges();
  painter_->RequireRepaint();
}

void TerminalSession::ScreenChanged(TextScreen& screen) {
  if (&screen != screen_) {
    screen.TakeChanges();
    return;
  }
  HandleResize();
  Draw();
}

void TerminalSession::Draw() {
  if (screen_ == nullptr) return;
  std::vector<ScreenChange> changes = screen_->TakeChanges();
  if (restored_ || handed_over_ || gone_) return;
  if (HeldTerminalSuspended()) {
    // Stopped or in the background: whoever has the terminal now keeps it, and the
    // continue that takes it again repaints it.
    painter_->RequireRepaint();
    return;
  }
  if (!IsLargeEnough()) {
    ShowSizeMessage();
    return;
  }
  std::string out;
  if (painter_->NeedsRepaint()) {
    painter_->Repaint(*screen_, out);
  } else {
    painter_->Paint(changes, out);
  }
  if (shape_ != CursorShape::Hidden) {
    painter_->MoveCursor(screen_->CursorRow(), screen_->CursorColumn(), out);
    // A continue took the terminal again with the cursor hidden.
    if (shape_lost_) out += CursorShapeString(shape_);
  }
  shape_lost_ = false;
  Write(out);
}

void TerminalSession::SetCursorShape(CursorShape shape) {
  shape_ = shape;
  if (restored_ || handed_over_) return;
  if (shape != CursorShape::Hidden && !cursor_style_.empty() && !shape_changed_) {
    shape_changed_ = true;
    modes_.SetUndo(cursor_style_change_, ExpandCapability(cursor_style_, 0));
    Publish();
  }
  // Draw first so that the cursor appears at its place, not where the last paint
  // left the terminal's cursor.
  Draw();
  std::string out;
  if (shape != CursorShape::Hidden && screen_ != nullptr && IsLargeEnough()) {
    painter_->MoveCursor(screen_->CursorRow(), screen_->CursorColumn(), out);
  }
  out += CursorShapeString(shape);
  Write(out);
}

void TerminalSession::Write(const std::string& bytes) {
  // A signal handler gave the terminal back: it is not the program's to write to.
  if (HeldTerminalSuspended()) return;
  std::string_view rest(bytes);
  while (!rest.empty() && !gone_) {
    ssize_t written = write(descriptor_, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {
      pollfd wait{descriptor_, POLLOUT, 0};
      poll(&wait, 1, 100);
      continue;
    }
    if (written <= 0) {
      gone_ = true;
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void TerminalSession::QuerySize() {
  winsize size{};
  if (ioctl(descriptor_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows_ = size.ws_row;
    columns_ = size.ws_col;
  }
  // A terminal that does not tell its size is taken to fit the grid.
}

bool TerminalSession::IsLargeEnough() const {
  return rows_ >= kScreenRows && columns_ >= kScreenColumns;
}

void TerminalSession::RelearnTerminal() {
  QuerySize();
  painter_->SetTerminalSize(rows_, columns_);
  painter_->RequireRepaint();
  size_message_shown_ = false;
  // The release that a signal handler sends depends on the terminal's size.
  Publish();
}

void TerminalSession::HandleResize() {
  if (!TakeResizeRequest()) return;
  if (restored_ || handed_over_) return;
  // Terminals reflow or reset their scroll region on a resize: draw everything.
  RelearnTerminal();
}

void TerminalSession::HandleContinue() {
  if (!TakeContinueRequest()) return;
  if (restored_ || handed_over_) return;
  // The terminal's modes are the program's again (the handler set them); what it
  // shows is unknown, as a shell may have written over it, and the window may have
  // changed its size meanwhile.
  RelearnTerminal();
  shape_lost_ = true;
}

void TerminalSession::ShowSizeMessage() {
  if (size_message_shown_) return;
  size_message_shown_ = true;
  std::string out;
  painter_->ReleaseTerminal(out);
  out += clear_;
  out += "This program needs a terminal of at least 80 columns and 25 rows; this one has " +
         std::to_string(columns_) + "x" + std::to_string(rows_) + ". Please enlarge the window.";
  Write(out);
  painter_->RequireRepaint();
}

TerminalSession::Input TerminalSession::ReadInput(int timeout_ms) {
  int wake = SignalWakeDescriptor();
  pollfd waits[2] = {{descriptor_, POLLIN, 0}, {wake, POLLIN, 0}};
  int count = poll(waits, wake >= 0 ? 2 : 1, timeout_ms);
  if (count < 0) return errno == EINTR ? Input::Woken : Input::Ended;
  if (count == 0) return Input::TimedOut;
  bool woken = false;
  if (wake >= 0 && (waits[1].revents & POLLIN) != 0) {
    DrainSignalWake();
    woken = true;
  }
  short events = waits[0].revents;
  if ((events & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
    char buffer[256];
    ssize_t got = read(descriptor_, buffer, sizeof buffer);
    if (got > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
      return Input::Read;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Input::Woken;
    if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0 || got < 0) return Input::Ended;
  }
  return woken ? Input::Woken : Input::Read;
}

Key TerminalSession::ApplyCapsLock(Key key) const {
  if (!caps_lock_ || key.name != KeyName::Code) return key;
  return CodeKey(InvertAsciiCase(key.code));
}

std::vector<Key> TerminalSession::ReadNewKeys(std::size_t max) {
  std::vector<Key> keys;
  if (max == 0) return keys;
  for (;;) {
    CheckStopRequest();
    HandleContinue();
    HandleResize();
    if (!IsLargeEnough()) {
      // Keys wait in the terminal until the grid can be seen again.
      ShowSizeMessage();
      int wake = SignalWakeDescriptor();
      pollfd wait{wake, POLLIN, 0};
      if (poll(&wait, wake >= 0 ? 1 : 0, kSizeRecheckMs) > 0) DrainSignalWake();
      QuerySize();
      painter_->SetTerminalSize(rows_, columns_);
      continue;
    }
    if (painter_->NeedsRepaint()) Draw();
    if (decoder_.HasKeys()) {
      // Take in whatever else has arrived, so that type-ahead comes as one batch.
      if (!decoder_.IsWaiting()) ReadInput(0);
      while (keys.size() < max) {
        std::optional<Key> key = decoder_.TakeKey();
        if (!key) break;
        keys.push_back(ApplyCapsLock(*key));
      }
      return keys;
    }
    switch (ReadInput(decoder_.IsWaiting() ? kEscapeWaitMs : -1)) {
      case Input::TimedOut:
        decoder_.TimeoutPassed();
        break;
      case Input::Ended:
        // The terminal hung up: nobody is left to answer.
        SignalStop(SIGHUP);
      case Input::Read:
      case Input::Woken:
        break;
    }
  }
}

void TerminalSession::DiscardNewKeys() {
  tcflush(descriptor_, TCIFLUSH);
  decoder_.Reset();
}

void TerminalSession::WaitAnyKey() {
  if (restored_ || gone_) return;
  for (;;) {
    // A resize now would only wipe the report: the grid is not drawn again. After a
    // continue the handler has set the modes again; the report is not part of the
    // grid, so the screen is not repainted either.
    TakeResizeRequest();
    TakeContinueRequest();
    if (StopRequested()) return;
    if (decoder_.TakeKey()) return;
    switch (ReadInput(decoder_.IsWaiting() ? kEscapeWaitMs : -1)) {
      case Input::TimedOut:
        decoder_.TimeoutPassed();
        break;
      case Input::Ended:
        return;
      case Input::Read:
      case Input::Woken:
        break;
    }
  }
}

std::string TerminalSession::ReleasedTerminal(bool at_program_cursor) {
  std::string out;
  painter_->ReleaseTerminal(out);
  if (at_program_cursor && screen_ != nullptr && IsLargeEnough()) {
    painter_->MoveCursor(screen_->CursorRow(), screen_->CursorColumn(), out);
  }
  return out;
}

void TerminalSession::SyncCursor() {
  if (restored_ || handed_over_) return;
  Draw();
  Write(ReleasedTerminal(true));
  // Standard output writes from here on: the painter no longer knows the cursor.
  painter_->ForgetCursor();
  synced_ = true;
}

void TerminalSession::Restore(bool move_to_program_cursor) {
  RestoreModes(move_to_program_cursor, true);
}

void TerminalSession::RestoreModes(bool move_to_program_cursor, bool screen_alive) {
  if (restored_) return;
  if (screen_alive && !synced_ && !handed_over_) Draw();
  restored_ = true;
  // A stop gave the terminal back already; whoever has it now keeps its modes.
  const bool given_back = HeldTerminalSuspended();
  TerminalModes::Withdraw();
  if (!handed_over_ && !given_back) {
    Write(ReleasedTerminal(move_to_program_cursor && screen_alive) + modes_.UndoBytes());
    modes_.SetFoundLine();
  }
  if (screen_alive && screen_ != nullptr) {
    screen_->SetObserver(nullptr);
    screen_->SetRecording(false);
  }
}

void TerminalSession::HandOver() {
  if (restored_ || handed_over_) return;
  Draw();
  const bool given_back = HeldTerminalSuspended();
  TerminalModes::Withdraw();
  if (!given_back) {
    Write(ReleasedTerminal(true) + modes_.UndoBytes());
    modes_.SetFoundLine();
  }
  handed_over_ = true;
}

void TerminalSession::ReclaimForeground() {
  const pid_t foreground = tcgetpgrp(descriptor_);
  if (foreground < 0 || foreground == getpgrp()) return;
  // The terminal belongs to a group that still lives (a shell's job control took
  // it): it is not the program's to take.
  if (foreground > 0 && (kill(-foreground, 0) == 0 || errno != ESRCH)) return;
  // From the background, tcsetpgrp would stop the program with SIGTTOU.
  sigset_t stop_output;
  sigemptyset(&stop_output);
  sigaddset(&stop_output, SIGTTOU);
  sigset_t saved;
  sigprocmask(SIG_BLOCK, &stop_output, &saved);
  tcsetpgrp(descriptor_, getpgrp());
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

std::optional<std::pair<int, int>> TerminalSession::TakeBack() {
  if (restored_ || !handed_over_) return std::nullopt;
  handed_over_ = false;
  // An interpreter with job control of its own that was killed never gave the
  // terminal back to the program's process group.
  ReclaimForeground();
  modes_.SetRawLine();
  Write(modes_.ApplyBytes());
  if (shape_ != CursorShape::Hidden) Write(CursorShapeString(shape_));
  std::optional<std::pair<int, int>> position = QueryCursorPosition();
  // The interpreter drew over the grid and the window may have changed its size.
  TakeResizeRequest();
  RelearnTerminal();
  return position;
}

std::optional<std::pair<int, int>> TerminalSession::QueryCursorPosition() {
  if (cursor_report_.empty() || gone_) return std::nullopt;
  Write(cursor_report_);
  // Keys typed meanwhile stay keys; the wait takes no pause for an Esc.
  decoder_.ExpectCursorReport(true);
  const long deadline = MonotonicMs() + kCursorReportWaitMs;
  std::optional<CursorReport> report = decoder_.TakeCursorReport();
  for (long left = kCursorReportWaitMs; !report && left > 0; left = deadline - MonotonicMs()) {
    const Input input = ReadInput(static_cast<int>(left));
    if (input == Input::TimedOut || input == Input::Ended) break;
    report = decoder_.TakeCursorReport();
  }
  decoder_.ExpectCursorReport(false);
  if (!report) return std::nullopt;
  return std::make_pair(std::clamp(report->row, 1, kScreenRows), std::clamp(report->column, 1, kScreenColumns));
}

}  // namespace velmarik
