#include "app/progress_line.hpp"

namespace velmarik {

std::string ProgressLine::Update(std::string_view text, Clock::time_point now) {
  if (now - start_ < kFirstAfter) return {};
  if (shown_ && now - last_ < kLeastBetween) return {};
  last_ = now;
  return Show(text);
}

std::string ProgressLine::Finish(std::string_view text) {
  if (!shown_) return {};
  return Show(text) + "\n";
}

std::string ProgressLine::Show(std::string_view text) {
  std::string bytes = "\r";
  bytes += text;
  // Blanks over what a longer text before left on the line.
  if (width_ > text.size()) bytes.append(width_ - text.size(), ' ');
  width_ = text.size();
  shown_ = true;
  return bytes;
}

}  // namespace velmarik
