#include "console/terminal/terminal_modes.hpp"

#include <cerrno>

#include "console/host/held_terminal.hpp"
#include "console/host/signals.hpp"

namespace velmarik {

TerminalModes::TerminalModes(int descriptor, const termios& found)
    : descriptor_(descriptor), found_(found), raw_(found) {
  // Ctrl-C, Ctrl-S, Ctrl-Q and Ctrl-Z arrive as keys; Enter arrives as CR; output
  // goes out unchanged.
  raw_.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
  raw_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw_.c_cflag |= CS8;
  raw_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  // Reads never block: poll does the waiting, with the signal pipe beside the terminal.
  raw_.c_cc[VMIN] = 0;
  raw_.c_cc[VTIME] = 0;
}

std::size_t TerminalModes::Add(std::string apply, std::string undo) {
  changes_.emplace_back(std::move(apply), std::move(undo));
  return changes_.size() - 1;
}

void TerminalModes::SetUndo(std::size_t place, std::string undo) { changes_.at(place).second = std::move(undo); }

std::string TerminalModes::ApplyBytes() const {
  std::string bytes;
  for (const auto& change : changes_) bytes += change.first;
  return bytes;
}

std::string TerminalModes::UndoBytes() const {
  std::string bytes;
  for (auto change = changes_.rbegin(); change != changes_.rend(); ++change) bytes += change->second;
  return bytes;
}

namespace {

// Sets the line discipline once what was written before has gone out, so that it
// goes out in the modes it was written for; after an ending signal at once, since
// a terminal that takes nothing would never let it drain.
void SetLine(int descriptor, const termios& modes) {
  while (tcsetattr(descriptor, StopRequested() ? TCSANOW : TCSADRAIN, &modes) != 0 && errno == EINTR) {
  }
}

}  // namespace

void TerminalModes::SetRawLine() const { SetLine(descriptor_, raw_); }

void TerminalModes::SetFoundLine() const { SetLine(descriptor_, found_); }

void TerminalModes::PublishForSignalHandlers(std::string_view release) const {
  PublishHeldTerminal(descriptor_, found_, raw_, std::string(release) + UndoBytes(), ApplyBytes());
}

void TerminalModes::Withdraw() { WithdrawHeldTerminal(); }

}  // namespace velmarik
