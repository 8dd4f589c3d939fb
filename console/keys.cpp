/*
 * Hands out keys that were put back before asking the source for new ones, and tells which
 * characters count as Alt keys.
 */
#include "console/keys.hpp"

#include <algorithm>

#include "console/ascii_case.hpp"

namespace velmarik {

bool IsAltKeyCharacter(std::uint8_t code) {
  return IsAsciiLetter(code) || (code >= '0' && code <= '9') || code == '-' || code == '=';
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
  // Inserting at the front keeps the typed order: with C waiting, putting back A and B gives A, B,
  // C.
  put_back_.insert(put_back_.begin(), keys.begin(), keys.end());
}

void KeySource::DiscardWaiting() {
  put_back_.clear();
  DiscardNewKeys();
}

}  // namespace velmarik
