#include "console/terminal/key_decoder.hpp"


#include "console/ascii_case.hpp"
#include "console/cp437.hpp"

namespace velmarik {

namespace {

constexpr std::uint8_t kEscape = 27;
// Longer than any key sequence: a run this long is noise, not a key.
constexpr std::size_t kLongestSequence = 32;

constexpr Key Named(KeyName name, std::uint8_t code = 0) { return Key{name, code}; }
constexpr Key kUnknown = Named(KeyName::Unknown);


// The modifier number of a key sequence (1 plain, 2 Shift, 3 Alt, 5 Ctrl, ...).
struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  bool Any() const { return shift || alt || ctrl; }
};

Modifiers ModifiersOf(int number) {
  Modifiers modifiers;
  if (number < 2) return modifiers;
  int bits = number - 1;
  modifiers.shift = (bits & 1) != 0;
  modifiers.alt = (bits & (2 | 8)) != 0;  // Alt or Meta
  modifiers.ctrl = (bits & 4) != 0;
  return modifiers;
}

// A cursor or editing key with modifiers, as the PC keyboard gives it: Shift does not
// change these keys, Ctrl gives the Ctrl variant where the keyboard has one, and Alt
// gives a key the program has no use for.
Key WithModifiers(KeyName base, Modifiers modifiers) {
  if (modifiers.alt) return kUnknown;
  if (!modifiers.ctrl) return Named(base);
  switch (base) {
    case KeyName::Left: return Named(KeyName::CtrlLeft);
    case KeyName::Right: return Named(KeyName::CtrlRight);
    case KeyName::Home: return Named(KeyName::CtrlHome);
    case KeyName::End: return Named(KeyName::CtrlEnd);
    case KeyName::PageUp: return Named(KeyName::CtrlPageUp);
    case KeyName::PageDown: return Named(KeyName::CtrlPageDown);
    default: return kUnknown;
  }
}

Key FunctionKey(int number, bool modified) {
  return Named(modified ? KeyName::ModifiedFunction : KeyName::Function,
               static_cast<std::uint8_t>(number));
}

// The function key number of the parameter of "Esc [ n ~", 0 for none. Numbers 25 to
// 34 are the shifted keys of VT220-style terminals.
int FunctionNumber(int parameter) {
  switch (parameter) {
    case 11: case 12: case 13: case 14: case 15: return parameter - 10;
    case 17: case 18: case 19: case 20: case 21: return parameter - 11;
    case 23: case 24: return parameter - 12;
    case 25: case 26: return parameter - 12;
    case 28: case 29: return parameter - 13;
    case 31: case 32: case 33: case 34: return parameter - 14;
    default: return 0;
  }
}

// The editing key of the parameter of "Esc [ n ~".
KeyName EditingKey(int parameter) {
  switch (parameter) {
    case 1: case 7: return KeyName::Home;
    case 2: return KeyName::Insert;
    case 3: return KeyName::Delete;
    case 4: case 8: return KeyName::End;
    case 5: return KeyName::PageUp;
    case 6: return KeyName::PageDown;
    default: return KeyName::Unknown;
  }
}

KeyName CursorKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return KeyName::Up;
    case 'B': return KeyName::Down;
    case 'C': return KeyName::Right;
    case 'D': return KeyName::Left;
    case 'H': return KeyName::Home;
    case 'F': return KeyName::End;
    default: return KeyName::Unknown;
  }
}

// The parameters of a sequence: the numbers between its introducer and its final
// byte. `private_marker` is set when the parameters hold anything but digits and ';'.
struct Parameters {
  int values[4] = {0, 0, 0, 0};
  int count = 0;
  bool private_marker = false;
  int First() const { return count > 0 ? values[0] : 0; }
  int Modifier() const { return count > 1 ? values[1] : 1; }
};

Parameters ParseParameters(std::string_view text) {
  Parameters parameters;
  if (text.empty()) return parameters;
  parameters.count = 1;
  for (char byte : text) {
    if (byte >= '0' && byte <= '9') {
      int& value = parameters.values[parameters.count - 1];
      if (value < 10000) value = value * 10 + (byte - '0');
    } else if (byte == ';') {
      if (parameters.count == 4) {
        parameters.private_marker = true;
        break;
      }
      ++parameters.count;
    } else {
      parameters.private_marker = true;
    }
  }
  return parameters;
}

// "Esc [ parameters final".
Key DecodeControlSequence(std::string_view parameter_text, std::uint8_t final_byte) {
  Parameters parameters = ParseParameters(parameter_text);
  if (parameters.private_marker) return kUnknown;
  int first = parameters.First();
  Modifiers modifiers = ModifiersOf(parameters.Modifier());
  KeyName cursor = CursorKey(final_byte);
  if (cursor != KeyName::Unknown) {
    if (first > 1) return kUnknown;
    return WithModifiers(cursor, modifiers);
  }
  switch (final_byte) {
    case 'P': case 'Q': case 'R': case 'S':
      // A first parameter other than 1 is a cursor position report, not a key.
      if (first > 1) return kUnknown;
      return FunctionKey(final_byte - 'P' + 1, modifiers.Any());
    case 'Z':
      return Named(KeyName::ShiftTab);
    case 'a': case 'b': case 'c': case 'd':
      // Shifted cursor keys of rxvt.
      return Named(CursorKey(UpperAscii(final_byte)));
    case '~': case '^': case '$': case '@': {
      // rxvt marks Ctrl with '^', Shift with '$' and both with '@'.
      if (final_byte == '^') modifiers.ctrl = true;
      if (final_byte == '$') modifiers.shift = true;
      if (final_byte == '@') modifiers.ctrl = modifiers.shift = true;
      if (int number = FunctionNumber(first); number != 0) {
        // Numbers past F12 are F1 and up with Shift.
        if (number > 12) return FunctionKey(number - 12, true);
        return FunctionKey(number, modifiers.Any());
      }
      KeyName editing = EditingKey(first);
      if (editing == KeyName::Unknown) return kUnknown;
      return WithModifiers(editing, modifiers);
    }
    default:
      return kUnknown;
  }
}

// "Esc O parameters final": cursor keys, F1 to F4 and the keypad in application mode.
Key DecodeSingleShift(std::string_view parameter_text, std::uint8_t final_byte) {
  Parameters parameters = ParseParameters(parameter_text);
  if (parameters.private_marker) return kUnknown;
  // Some terminals put the modifier right behind the O ("Esc O 5 D").
  int modifier_number = parameters.count == 1 ? parameters.First() : parameters.Modifier();
  Modifiers modifiers = ModifiersOf(modifier_number);
  KeyName cursor = CursorKey(final_byte);
  if (cursor != KeyName::Unknown) return WithModifiers(cursor, modifiers);
  if (final_byte >= 'P' && final_byte <= 'S') {
    return FunctionKey(final_byte - 'P' + 1, modifiers.Any());
  }
  if (final_byte >= 'p' && final_byte <= 'y') {
    return CodeKey(static_cast<std::uint8_t>('0' + (final_byte - 'p')));
  }
  switch (final_byte) {
    case 'c': return Named(KeyName::CtrlRight);  // rxvt
    case 'd': return Named(KeyName::CtrlLeft);   // rxvt
    case 'M': return CodeKey(kEnterCode);
    case 'j': return CodeKey('*');
    case 'k': return CodeKey('+');
    case 'l': return CodeKey(',');
    case 'm': return CodeKey('-');
    case 'n': return CodeKey('.');
    case 'o': return CodeKey('/');
    case 'X': return CodeKey('=');
    default: return kUnknown;
  }
}

// "Esc [ row ; column R", each number of one digit or more.
std::optional<CursorReport> ParseCursorReport(std::string_view bytes) {
  if (bytes.size() < 6 || bytes.substr(0, 2) != "\x1b[" || bytes.back() != 'R') return std::nullopt;
  int numbers[2] = {0, 0};
  int index = 0;
  bool digits = false;
  for (char byte : bytes.substr(2, bytes.size() - 3)) {
    if (byte >= '0' && byte <= '9') {
      if (numbers[index] < 10000) numbers[index] = numbers[index] * 10 + (byte - '0');
      digits = true;
    } else if (byte == ';' && index == 0 && digits) {
      index = 1;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (index != 1 || !digits) return std::nullopt;
  return CursorReport{numbers[0], numbers[1]};
}

bool IsParameterByte(std::uint8_t byte) { return byte >= 0x30 && byte <= 0x3F; }
bool IsIntermediateByte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x2F; }
bool IsFinalByte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

void KeyDecoder::AddSequence(std::string_view bytes, Key key) {
  if (bytes.size() < 2 || bytes[0] != '\x1b') return;
  for (auto& entry : learned_) {
    if (entry.first == bytes) {
      entry.second = key;
      return;
    }
  }
  learned_.emplace_back(std::string(bytes), key);
}

void KeyDecoder::Feed(std::string_view bytes) {
  for (char byte : bytes) Feed(static_cast<std::uint8_t>(byte));
}

void KeyDecoder::Feed(std::uint8_t byte) {
  if (!pending_.empty()) {
    if (static_cast<std::uint8_t>(pending_[0]) == kEscape) {
      FeedEscape(byte);
    } else {
      FeedUtf8(byte);
    }
    return;
  }
  if (byte == kEscape) {
    pending_.assign(1, static_cast<char>(byte));
  } else if (utf8_ && byte >= 0x80) {
    FeedUtf8(byte);
  } else {
    Emit(CodeKey(byte));
  }
}

void KeyDecoder::FeedUtf8(std::uint8_t byte) {
  if (pending_.empty()) {
    if (byte >= 0xC2 && byte <= 0xF4) {
      pending_.assign(1, static_cast<char>(byte));
    } else {
      Emit(kUnknown);  // a stray continuation byte or a byte UTF-8 never uses
    }
    return;
  }
  if ((byte & 0xC0) != 0x80) {
    // The character broke off: what came so far is lost, the new byte starts afresh.
    pending_.clear();
    Emit(kUnknown);
    Feed(byte);
    return;
  }
  pending_ += static_cast<char>(byte);
  auto lead = static_cast<std::uint8_t>(pending_[0]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (pending_.size() < length) return;
  std::optional<char32_t> character = DecodeUtf8(pending_);
  pending_.clear();
  std::optional<std::uint8_t> code;
  if (character) code = UnicodeToCp437(*character);
  Emit(code ? CodeKey(*code) : kUnknown);
}

KeyDecoder::Match KeyDecoder::LookUp(std::string_view bytes, Key* key) const {
  bool exact = false;
  bool prefix = false;
  for (const auto& [sequence, entry_key] : learned_) {
    if (sequence == bytes) {
      exact = true;
      *key = entry_key;
    } else if (sequence.size() > bytes.size() && sequence.compare(0, bytes.size(), bytes) == 0) {
      prefix = true;
    }
  }
  if (exact) return prefix ? Match::ExactAndPrefix : Match::Exact;
  return prefix ? Match::Prefix : Match::None;
}

void KeyDecoder::FeedEscape(std::uint8_t byte) {
  pending_ += static_cast<char>(byte);
  if (report_expected_ && byte == 'R') {
    // Before the learned sequences: "Esc [ 1 ; 2 R" may be one of them.
    if (std::optional<CursorReport> report = ParseCursorReport(pending_)) {
      pending_.clear();
      report_ = report;
      report_expected_ = false;
      return;
    }
  }
  Key key;
  std::size_t used = 0;
  switch (LookUp(pending_, &key)) {
    case Match::Exact:
      // A learned sequence that a longer common one starts with waits for the pause.
      if (!DecodeGeneric(pending_, &used)) return;
      pending_.clear();
      Emit(key);
      return;
    case Match::Prefix:
    case Match::ExactAndPrefix:
      return;
    case Match::None:
      break;
  }
  std::optional<Key> decoded = DecodeGeneric(pending_, &used);
  if (!decoded) return;
  std::string rest = pending_.substr(used);
  pending_.clear();
  Emit(*decoded);
  Feed(rest);
}

std::optional<Key> KeyDecoder::DecodeGeneric(std::string_view bytes, std::size_t* used) const {
  if (bytes.size() < 2) return std::nullopt;
  auto second = static_cast<std::uint8_t>(bytes[1]);
  if (second == '[' || second == 'O') {
    if (bytes.size() < 3) return std::nullopt;
    // The Linux console sends F1 to F5 as "Esc [ [ A" to "Esc [ [ E".
    if (second == '[' && bytes[2] == '[') {
      if (bytes.size() < 4) return std::nullopt;
      *used = 4;
      auto letter = static_cast<std::uint8_t>(bytes[3]);
      if (letter >= 'A' && letter <= 'E') return FunctionKey(letter - 'A' + 1, false);
      return kUnknown;
    }
    for (std::size_t i = 2; i < bytes.size(); ++i) {
      auto byte = static_cast<std::uint8_t>(bytes[i]);
      std::string_view parameters = bytes.substr(2, i - 2);
      // rxvt ends its shifted keys with '$', which is otherwise an intermediate byte.
      bool rxvt_final = byte == '$' && second == '[' && !parameters.empty() &&
                        parameters.find_first_not_of("0123456789") == std::string_view::npos;
      if (IsFinalByte(byte) || rxvt_final) {
        *used = i + 1;
        if (second == 'O') return DecodeSingleShift(parameters, byte);
        // An intermediate byte makes it a sequence the program has no use for.
        for (char parameter : parameters) {
          if (IsIntermediateByte(static_cast<std::uint8_t>(parameter))) return kUnknown;
        }
        return DecodeControlSequence(parameters, byte);
      }
      if (!IsParameterByte(byte) && !IsIntermediateByte(byte)) {
        // A control byte breaks the sequence off; it is a key of its own.
        *used = i;
        return kUnknown;
      }
    }
    if (bytes.size() >= kLongestSequence) {
      *used = bytes.size();
      return kUnknown;
    }
    return std::nullopt;
  }
  *used = 2;
  if (IsAltKeyCharacter(second)) return Named(KeyName::Alt, second);
  if (second >= 0x20 && second < 0x7F) return kUnknown;  // Alt with another key
  // Esc followed by a control byte, another Esc or a byte of 128 and above: the Esc
  // key was pressed on its own, and the next byte is a key of its own.
  *used = 1;
  return CodeKey(kEscape);
}

void KeyDecoder::TimeoutPassed() {
  if (pending_.empty()) return;
  if (static_cast<std::uint8_t>(pending_[0]) != kEscape) {
    pending_.clear();
    Emit(kUnknown);  // a UTF-8 character that never finished
    return;
  }
  Key key;
  Match match = LookUp(pending_, &key);
  std::string waited = pending_;
  pending_.clear();
  if (waited.size() == 1) {
    Emit(CodeKey(kEscape));
  } else if (match != Match::None && match != Match::Prefix) {
    Emit(key);
  } else if (waited == "\x1bO") {
    Emit(Named(KeyName::Alt, 'O'));  // Alt with O, not the start of a sequence
  } else {
    Emit(kUnknown);
  }
}

std::optional<Key> KeyDecoder::TakeKey() {
  if (keys_.empty()) return std::nullopt;
  Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Reset() {
  pending_.clear();
  keys_.clear();
  report_expected_ = false;
  report_.reset();
}

void KeyDecoder::ExpectCursorReport(bool expected) {
  // A new request: an answer to an earlier one no longer counts.
  if (expected) report_.reset();
  report_expected_ = expected;
}

std::optional<CursorReport> KeyDecoder::TakeCursorReport() {
  std::optional<CursorReport> report = report_;
  report_.reset();
  return report;
}

}  // namespace velmarik
