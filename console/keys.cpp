#include "console/keys.hpp"

#include <algorithm>

#include "console/program_stop.hpp"

namespace velmarik {

void ScriptedKeys::AddText(const char* text) {
  for (; *text != '\0'; ++text) {
    auto code = static_cast<std::uint8_t>(*text);
    keys_.push_back(CodeKey(code == '\n' ? kEnterCode : code));
  }
}

std::vector<Key> KeySource::ReadKeys(std::size_t max) {
  if (put_back_.empty()) return ReadNewKeys(max);
  std::vector<Key> keys;
  keys.reserve(std::min(max, put_back_.size()));
  while (!put_back_.empty() && keys.size() < max) {
    keys.push_back(put_back_.front());
    put_back_.pop_front();
  }
  return keys;
}

void KeySource::PutBack(std::span<const Key> keys) {
  put_back_.insert(put_back_.begin(), keys.begin(), keys.end());
}

void KeySource::DiscardWaiting() {
  put_back_.clear();
  DiscardNewKeys();
}

std::vector<Key> ScriptedKeys::ReadNewKeys(std::size_t max) {
  if (next_ >= keys_.size()) RunTimeError(62);
  std::vector<Key> batch;
  batch.reserve(std::min(max, keys_.size() - next_));
  while (next_ < keys_.size() && batch.size() < max) batch.push_back(keys_[next_++]);
  return batch;
}

}  // namespace velmarik
