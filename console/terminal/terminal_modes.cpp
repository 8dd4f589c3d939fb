#include "console/terminal/terminal_modes.hpp"

#include <cerrno>

#include "console/host/held_terminal.hpp"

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

void TerminalModes::SetRawLine() const {
  while (tcsetattr(descriptor_, TCSADRAIN, &raw_) != 0 && errno == EINTR) {
  }
}

void TerminalModes::SetFoundLine() const {
  while (tcsetattr(descriptor_, TCSADRAIN, &found_) != 0 && errno == EINTR) {
  }
}

void TerminalModes::Publish(std::string_view release) const {
  PublishHeldTerminal(descriptor_, found_, raw_, std::string(release) + UndoBytes(), ApplyBytes());
}

void TerminalModes::Withdraw() { WithdrawHeldTerminal(); }

}  // namespace velmarik
