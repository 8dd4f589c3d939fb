// ProgressLine: how far a long import or export has come, as one line that a
// terminal shows in place on standard error. The line appears once the work has run
// for a second and changes at most ten times a second: each text replaces the one
// before it (a carriage return, the text, and blanks over the rest of a longer one),
// and the line is ended once, at the end. It makes the bytes; the caller writes them,
// and only to a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmarik {

class ProgressLine {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kFirstAfter = std::chrono::seconds(1);
  static constexpr auto kLeastBetween = std::chrono::milliseconds(100);

  explicit ProgressLine(Clock::time_point start) : start_(start) {}

  // The bytes that show `text` at `now`; nothing before the first second or within
  // a tenth of a second of the text before.
  std::string Update(std::string_view text, Clock::time_point now);
  // The bytes that end the line with `text`, when a line was shown; else nothing.
  std::string Finish(std::string_view text);
  bool Shown() const { return shown_; }

 private:
  std::string Show(std::string_view text);

  Clock::time_point start_;
  Clock::time_point last_{};
  bool shown_ = false;
  std::size_t width_ = 0;  // the length of the text shown last
};

}  // namespace velmarik
