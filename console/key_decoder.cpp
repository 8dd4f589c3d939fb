/*
 * Turns input bytes into keys, one byte at a time and in the order fed; TakeKey hands out the
 * oldest queued key, or nothing when the queue is empty.
 */
#include "console/key_decoder.hpp"

namespace velmarik {

void KeyDecoder::AddSequence(std::string_view bytes, Key key) {
  // A lone escape byte, or a sequence that does not start with one, is ignored.
  if (bytes.size() < 2 || bytes[0] != '\x1b') return;
  learned_.emplace_back(std::string(bytes), key);
}

void KeyDecoder::AddTerminfoKeys() {}

void KeyDecoder::Feed(std::uint8_t byte) {
  // Bytes 127 and 8 give the same key.
  Emit(CodeKey(byte == 127 ? 8 : byte));
}

void KeyDecoder::Feed(std::string_view bytes) {
  for (char byte : bytes) Feed(static_cast<std::uint8_t>(byte));
}

void KeyDecoder::TimeoutPassed() { pending_.clear(); }

std::optional<Key> KeyDecoder::TakeKey() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Reset() {
  pending_.clear();
  keys_.clear();
}

KeyDecoder::Match KeyDecoder::LookUp(std::string_view, Key*) const { return Match::None; }
void KeyDecoder::FeedEscape(std::uint8_t) {}
void KeyDecoder::FeedUtf8(std::uint8_t) {}
std::optional<Key> KeyDecoder::DecodeGeneric(std::string_view, bool*) const { return std::nullopt; }

}  // namespace velmarik
