#include "console/terminal_session.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace velmarik {

std::unique_ptr<TerminalSession> TerminalSession::Open() { return nullptr; }

TerminalSession::TerminalSession(int descriptor, const termios& saved)
    : descriptor_(descriptor), saved_modes_(saved) {}

TerminalSession::~TerminalSession() {
  Restore();
  close(descriptor_);
}

void TerminalSession::Attach(TextScreen& screen) {
  screen_ = &screen;
  screen.SetObserver(this);
  screen.SetRecording(true);
}

void TerminalSession::ScreenChanged(TextScreen& screen) { screen.TakeChanges(); }
void TerminalSession::SetCursorShape(CursorShape shape) { shape_ = shape; }
std::vector<Key> TerminalSession::ReadKeys(std::size_t) { return {}; }
void TerminalSession::DiscardWaiting() { decoder_.Reset(); }
void TerminalSession::Restore(bool) { restored_ = true; }
void TerminalSession::SyncCursor() {}
void TerminalSession::HandOver() {}
std::optional<std::pair<int, int>> TerminalSession::TakeBack() { return std::nullopt; }
void TerminalSession::WaitAnyKey() {}
void TerminalSession::EnterRawMode() {}
void TerminalSession::Write(const std::string&) {}
void TerminalSession::CheckSize() {}
bool TerminalSession::IsLargeEnough() const { return true; }
void TerminalSession::ShowSizeMessage() {}
void TerminalSession::Draw() {}
bool TerminalSession::ReadInput(int) { return false; }

}  // namespace velmarik
