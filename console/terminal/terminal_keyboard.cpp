#include "console/terminal/terminal_keyboard.hpp"

#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "console/caps_lock.hpp"
#include "console/host/wait.hpp"

namespace velmarik {

namespace {

// How long the rest of an escape sequence may take to arrive before a lone Esc is
// taken as the Esc key.
constexpr int kEscapeWaitMs = 50;

long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000L + now.tv_nsec / 1'000'000L;
}

}  // namespace

Key WithCapsLock(Key key) {
  if (key.name != KeyName::Code) return key;
  return CodeKey(InvertCapsLockCase(key.code));
}

TerminalKeyboard::TerminalKeyboard(int descriptor, bool utf8,
                                   const std::vector<std::pair<std::string, Key>>& key_strings)
    : descriptor_(descriptor), decoder_(utf8) {
  for (const auto& [bytes, key] : key_strings) decoder_.AddSequence(bytes, key);
}

TerminalKeyboard::Input TerminalKeyboard::ReadInput(int timeout_ms) {
  switch (WaitForDescriptor(descriptor_, Readiness::Readable, timeout_ms)) {
    case WaitResult::Woken:
      return Input::Woken;
    case WaitResult::TimedOut:
      return Input::TimedOut;
    case WaitResult::Failed:
      return Input::Ended;
    case WaitResult::Ready:
      break;
  }
  char buffer[256];
  ssize_t got = read(descriptor_, buffer, sizeof buffer);
  if (got > 0) {
    decoder_.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    return Input::Read;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return Input::Woken;
  if (got < 0) return Input::Ended;
  // Nothing to read although the wait said so: a terminal that hung up, which
  // refuses its settings from then on, or bytes another reader took first.
  termios settings{};
  return tcgetattr(descriptor_, &settings) == 0 ? Input::Read : Input::Ended;
}

bool TerminalKeyboard::TakeKeys(std::size_t max, std::vector<Key>& keys) {
  if (!decoder_.HasKeys()) return false;
  if (!decoder_.IsWaiting()) ReadInput(0);
  while (keys.size() < max) {
    std::optional<Key> key = decoder_.TakeKey();
    if (!key) break;
    keys.push_back(caps_lock_ ? WithCapsLock(*key) : *key);
  }
  return true;
}

bool TerminalKeyboard::DiscardKey() { return decoder_.TakeKey().has_value(); }

bool TerminalKeyboard::Wait() {
  switch (ReadInput(decoder_.IsWaiting() ? kEscapeWaitMs : -1)) {
    case Input::TimedOut:
      decoder_.TimeoutPassed();
      return true;
    case Input::Ended:
      return false;
    case Input::Read:
    case Input::Woken:
      return true;
  }
  return true;
}

void TerminalKeyboard::Discard() {
  tcflush(descriptor_, TCIFLUSH);
  decoder_.Reset();
}

TerminalKeyboard::TypedAtMessage TerminalKeyboard::WaitAtSizeMessage(int timeout_ms) {
  if (ReadInput(timeout_ms) == Input::Ended) return TypedAtMessage::HungUp;
  return decoder_.Holds(CodeKey(kBreakCode)) ? TypedAtMessage::Break : TypedAtMessage::Keys;
}

std::optional<CursorReport> TerminalKeyboard::WaitForCursorReport(int timeout_ms) {
  // No pause is taken for an Esc meanwhile: the report's bytes may come slowly.
  decoder_.ExpectCursorReport(true);
  const long deadline = MonotonicMs() + timeout_ms;
  std::optional<CursorReport> report = decoder_.TakeCursorReport();
  for (long left = timeout_ms; !report && left > 0; left = deadline - MonotonicMs()) {
    const Input input = ReadInput(static_cast<int>(left));
    if (input == Input::TimedOut || input == Input::Ended) break;
    report = decoder_.TakeCursorReport();
  }
  decoder_.ExpectCursorReport(false);
  return report;
}

}  // namespace velmarik
