/*
 * Filters a job's bytes through a state kept between calls, so a form feed, CR and LF are
 * recognised even when split over several Take calls; FinishJob then settles what is still held.
 */
#include "console/printer/held_line_end.hpp"

namespace velmarik {

namespace {

constexpr std::uint8_t kFormFeed = 12;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;

}  // namespace

void HeldLineEnd::Release(std::string& out) {
  if (state_ == State::HeldReturn) out += static_cast<char>(kCarriageReturn);
  if (state_ == State::HeldLineEnd) out.append("\r\n", 2);
  state_ = State::Plain;
}

void HeldLineEnd::Take(const std::uint8_t* data, std::size_t size, std::string& out) {
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (state_ == State::AfterFormFeed && byte == kCarriageReturn) {
      state_ = State::HeldReturn;
      continue;
    }
    if (state_ == State::HeldReturn && byte == kLineFeed) {
      state_ = State::HeldLineEnd;
      continue;
    }
    // Held bytes go out before the new one, keeping the order: form feed, CR, "A" leaves as those
    // three bytes.
    if (state_ == State::HeldReturn || state_ == State::HeldLineEnd) Release(out);
    out += static_cast<char>(byte);
    state_ = byte == kFormFeed ? State::AfterFormFeed : State::Plain;
  }
}

void HeldLineEnd::FinishJob(std::string& out) {
  if (state_ == State::HeldReturn) out += static_cast<char>(kCarriageReturn);
  state_ = State::Plain;
}

}  // namespace velmarik
