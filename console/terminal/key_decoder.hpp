// KeyDecoder: turns the bytes that the terminal sends into keys, and into its answer
// to a cursor position request. It is fed byte by byte and does no I/O; the caller
// waits a short time (about 50 ms) when IsWaiting says an escape sequence may be
// incomplete, then calls TimeoutPassed, so that a lone Esc is told from the start of
// a sequence.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/keys.hpp"

namespace velmarik {

// The terminal's answer to a cursor position request: where its cursor stands,
// 1-based, as the terminal counts.
struct CursorReport {
  int row = 0;
  int column = 0;
  friend bool operator==(const CursorReport&, const CursorReport&) = default;
};

class KeyDecoder {
 public:
  // The common xterm and VT sequences are always known; `utf8` says whether bytes of
  // 128 and above are UTF-8 characters (mapped to code page 437) or codes as they are.
  explicit KeyDecoder(bool utf8 = false) : utf8_(utf8) {}

  // Teaches the decoder one more sequence, such as a key string of the terminal's
  // description. Only sequences that start with Esc and have at least two bytes are
  // taken: a single byte always keeps its own meaning (127 stays the code that the
  // line editor takes as Backspace).
  void AddSequence(std::string_view bytes, Key key);

  void Feed(std::uint8_t byte);
  void Feed(std::string_view bytes);
  // True while the bytes fed so far may be the start of a longer sequence.
  bool IsWaiting() const { return !pending_.empty(); }
  // No further byte came in time: what waits is taken as it stands.
  void TimeoutPassed();

  bool HasKeys() const { return !keys_.empty(); }
  // Whether `key` is among the decoded keys that wait, which stay waiting.
  bool Holds(Key key) const { return std::find(keys_.begin(), keys_.end(), key) != keys_.end(); }
  std::optional<Key> TakeKey();
  // Drops decoded keys, any partial sequence and a cursor report.
  void Reset();

  // While a cursor report is expected, the first "Esc [ row ; column R" is taken as
  // the report instead of a key; keys around it stay keys. At other times the same
  // bytes are keys: Shift-F3 or Ctrl-F3 on terminals whose F3 sends "Esc [ 1 ; 2 R".
  void ExpectCursorReport(bool expected);
  // The report once it has come; after it, the bytes of a report are keys again.
  std::optional<CursorReport> TakeCursorReport();

 private:
  enum class Match { None, Prefix, Exact, ExactAndPrefix };
  Match LookUp(std::string_view bytes, Key* key) const;
  void FeedEscape(std::uint8_t byte);
  void FeedUtf8(std::uint8_t byte);
  // Decides a sequence that no learned entry names: the key and, in `used`, how many
  // bytes it took (the rest are keys of their own); nothing while it is unfinished.
  std::optional<Key> DecodeGeneric(std::string_view bytes, std::size_t* used) const;
  void Emit(Key key) { keys_.push_back(key); }

  const bool utf8_;
  std::vector<std::pair<std::string, Key>> learned_;
  std::string pending_;  // an escape sequence or a UTF-8 character in progress
  std::deque<Key> keys_;
  bool report_expected_ = false;
  std::optional<CursorReport> report_;
};

}  // namespace velmarik
