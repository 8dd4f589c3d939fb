/*
 * Feeds terminal bytes to a KeyDecoder and checks the keys that come out. Most tests are tables
 * run by RunCases, which makes a new decoder for each row, lets Decode feed the bytes and take the
 * keys, and then asks that nothing is left waiting. Tests about state that lasts from one feed to
 * the next, such as learned sequences, awaited cursor reports and Reset, drive a decoder by hand.
 * The order matters throughout: bytes first, then the pause where there is one, then the keys.
 */
#include "console/terminal/key_decoder.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmarik {

// Failure messages show keys as their name number and code.
static void PrintTo(const Key& key, std::ostream* out) {
  *out << "Key{" << static_cast<int>(key.name) << ", " << static_cast<int>(key.code) << "}";
}

namespace {

// The code holds the number for function keys and the character for Alt; the other names leave it
// 0.
constexpr Key K(KeyName name, std::uint8_t code = 0) { return Key{name, code}; }

// The pause is reported before the keys are taken, so a key that only the pause settles is in the
// result. The decoder belongs to the caller and keeps its state: bytes left unfinished by one call
// are still pending in the next, which LearnedSequences relies on.
std::vector<Key> Decode(KeyDecoder& decoder, const std::string& bytes, bool time_out) {
  decoder.Feed(bytes);
  if (time_out) decoder.TimeoutPassed();
  std::vector<Key> keys;
  while (auto key = decoder.TakeKey()) keys.push_back(*key);
  return keys;
}

struct Case {
  const char* what;
  // Built from a literal, so it ends at the first zero byte; a row cannot feed code 0 this way.
  std::string bytes;
  std::vector<Key> keys;
  bool time_out = false;  // the bytes are followed by a pause
};

// The second check catches a row whose keys are right while some of its bytes are still held back
// as the start of a sequence.
void RunCases(const std::vector<Case>& cases, bool utf8) {
  for (const Case& c : cases) {
    KeyDecoder decoder(utf8);
    EXPECT_EQ(Decode(decoder, c.bytes, c.time_out), c.keys) << c.what;
    EXPECT_FALSE(decoder.IsWaiting()) << c.what;
  }
}

// Codes 8 and 127 must stay apart here, since both are used for erasing and the decoder does not
// merge them. With UTF-8 off, 0x82 is a whole key by itself and not part of a character.
TEST(KeyDecoderTest, PlainBytes) {
  RunCases(
      {
          {"a letter", "a", {CodeKey('a')}},
          {"several at once", "12\r", {CodeKey('1'), CodeKey('2'), CodeKey(13)}},
          {"Ctrl-C", "\x03", {CodeKey(3)}},
          {"Ctrl-H", "\x08", {CodeKey(8)}},
          {"the Backspace key's 127, for the line editor", "\x7f", {CodeKey(127)}},
          {"line feed stays Ctrl-J", "\n", {CodeKey(10)}},
          {"a high byte without UTF-8", "\x82", {CodeKey(0x82)}},
      },
      false);
}

// A lone Esc byte may be the key or the start of a sequence, and only time tells them apart. Until
// the pause is reported there is no key and the decoder says it is waiting.
TEST(KeyDecoderTest, EscapeAloneNeedsThePause) {
  KeyDecoder decoder;
  EXPECT_TRUE(Decode(decoder, "\x1b", false).empty());
  EXPECT_TRUE(decoder.IsWaiting());
  decoder.TimeoutPassed();
  EXPECT_EQ(decoder.TakeKey(), CodeKey(27));
  EXPECT_FALSE(decoder.IsWaiting());
}

// The number after the semicolon is 1 plus 1 for Shift, 2 for Alt and 4 for Ctrl. So 5 is Ctrl, 6
// is Ctrl with Shift and still gives CtrlLeft, 2 is Shift alone and gives plain Left, and 3 is
// Alt, which gives Unknown. A recognised sequence without a use yields one Unknown key, so its
// bytes do not leak out as typed text.
TEST(KeyDecoderTest, CursorAndEditingKeys) {
  RunCases(
      {
          {"up", "\x1b[A", {K(KeyName::Up)}},
          {"down", "\x1b[B", {K(KeyName::Down)}},
          {"right", "\x1b[C", {K(KeyName::Right)}},
          {"left", "\x1b[D", {K(KeyName::Left)}},
          {"up, application mode", "\x1bOA", {K(KeyName::Up)}},
          {"left, application mode", "\x1bOD", {K(KeyName::Left)}},
          {"home", "\x1b[H", {K(KeyName::Home)}},
          {"end", "\x1b[F", {K(KeyName::End)}},
          {"home, application mode", "\x1bOH", {K(KeyName::Home)}},
          {"home 1~", "\x1b[1~", {K(KeyName::Home)}},
          {"insert", "\x1b[2~", {K(KeyName::Insert)}},
          {"delete", "\x1b[3~", {K(KeyName::Delete)}},
          {"end 4~", "\x1b[4~", {K(KeyName::End)}},
          {"page up", "\x1b[5~", {K(KeyName::PageUp)}},
          {"page down", "\x1b[6~", {K(KeyName::PageDown)}},
          {"rxvt home", "\x1b[7~", {K(KeyName::Home)}},
          {"rxvt end", "\x1b[8~", {K(KeyName::End)}},
          {"shift-tab", "\x1b[Z", {K(KeyName::ShiftTab)}},
          {"ctrl-left", "\x1b[1;5D", {K(KeyName::CtrlLeft)}},
          {"ctrl-right", "\x1b[1;5C", {K(KeyName::CtrlRight)}},
          {"ctrl-end", "\x1b[1;5F", {K(KeyName::CtrlEnd)}},
          {"ctrl-home", "\x1b[1;5H", {K(KeyName::CtrlHome)}},
          {"ctrl-page-up", "\x1b[5;5~", {K(KeyName::CtrlPageUp)}},
          {"ctrl-page-down", "\x1b[6;5~", {K(KeyName::CtrlPageDown)}},
          {"ctrl-end 4;5~", "\x1b[4;5~", {K(KeyName::CtrlEnd)}},
          {"ctrl-shift-left", "\x1b[1;6D", {K(KeyName::CtrlLeft)}},
          {"shift-left is left", "\x1b[1;2D", {K(KeyName::Left)}},
          {"ctrl-left, old form", "\x1bO5D", {K(KeyName::CtrlLeft)}},
          {"rxvt ctrl-left", "\x1bOd", {K(KeyName::CtrlLeft)}},
          {"rxvt ctrl-right", "\x1bOc", {K(KeyName::CtrlRight)}},
          {"rxvt ctrl-page-up", "\x1b[5^", {K(KeyName::CtrlPageUp)}},
          {"rxvt ctrl-end", "\x1b[8^", {K(KeyName::CtrlEnd)}},
          {"rxvt shift-insert", "\x1b[2$", {K(KeyName::Insert)}},
          {"alt-left is of no use", "\x1b[1;3D", {K(KeyName::Unknown)}},
          {"ctrl-up is of no use", "\x1b[1;5A", {K(KeyName::Unknown)}},
          {"ctrl-delete is of no use", "\x1b[3;5~", {K(KeyName::Unknown)}},
          {"keypad enter", "\x1bOM", {CodeKey(13)}},
          {"keypad digit", "\x1bOq", {CodeKey('1')}},
      },
      false);
}

// The numbers before the tilde have gaps: 15 is F5 but 17 is F6, and 21 is F10 but 23 is F11, so
// one fixed offset cannot turn them into key numbers. A final R is shared by F3 and the cursor
// report; with 12 as its first number it is not taken for F3.
TEST(KeyDecoderTest, FunctionKeys) {
  RunCases(
      {
          {"F1", "\x1bOP", {K(KeyName::Function, 1)}},
          {"F4", "\x1bOS", {K(KeyName::Function, 4)}},
          {"F1 11~", "\x1b[11~", {K(KeyName::Function, 1)}},
          {"F5", "\x1b[15~", {K(KeyName::Function, 5)}},
          {"F6", "\x1b[17~", {K(KeyName::Function, 6)}},
          {"F10", "\x1b[21~", {K(KeyName::Function, 10)}},
          {"F11", "\x1b[23~", {K(KeyName::Function, 11)}},
          {"F12", "\x1b[24~", {K(KeyName::Function, 12)}},
          {"Linux console F1", "\x1b[[A", {K(KeyName::Function, 1)}},
          {"Linux console F5", "\x1b[[E", {K(KeyName::Function, 5)}},
          {"shift-F5", "\x1b[15;2~", {K(KeyName::ModifiedFunction, 5)}},
          {"ctrl-F12", "\x1b[24;5~", {K(KeyName::ModifiedFunction, 12)}},
          {"shift-F1", "\x1b[1;2P", {K(KeyName::ModifiedFunction, 1)}},
          {"alt-F3, old form", "\x1bO3R", {K(KeyName::ModifiedFunction, 3)}},
          {"VT220 shifted F1", "\x1b[25~", {K(KeyName::ModifiedFunction, 1)}},
          {"a cursor report is no F3", "\x1b[12;40R", {K(KeyName::Unknown)}},
      },
      false);
}

// Esc before a letter, a digit, minus or equals makes one Alt key, while Esc before a control byte
// stays a key of its own and the next byte is read afresh. A broken sequence gives Unknown, but
// the Enter that broke it is kept. The literal "\x1b" "5" is in two parts because a hex escape
// takes in every hex digit that follows it.
TEST(KeyDecoderTest, AltKeysAndEscapeCombinations) {
  RunCases(
      {
          {"alt-x", "\x1bx", {K(KeyName::Alt, 'x')}},
          {"alt-5", "\x1b" "5", {K(KeyName::Alt, '5')}},
          {"alt-minus", "\x1b-", {K(KeyName::Alt, '-')}},
          {"alt-equals", "\x1b=", {K(KeyName::Alt, '=')}},
          {"alt with another key", "\x1b!", {K(KeyName::Unknown)}},
          {"alt-O after the pause", "\x1bO", {K(KeyName::Alt, 'O')}, true},
          {"alt-[ after the pause", "\x1b[", {K(KeyName::Unknown)}, true},
          {"an unfinished sequence after the pause", "\x1b[1;5", {K(KeyName::Unknown)}, true},
          {"Esc then Enter", "\x1b\r", {CodeKey(27), CodeKey(13)}},
          {"Esc twice", "\x1b\x1b", {CodeKey(27), CodeKey(27)}, true},
          {"Esc then an arrow", "\x1b\x1b[A", {CodeKey(27), K(KeyName::Up)}},
          {"a sequence broken by Enter", "\x1b[1\r", {K(KeyName::Unknown), CodeKey(13)}},
          {"an unknown final byte", "\x1b[200~x", {K(KeyName::Unknown), CodeKey('x')}},
          {"a private sequence", "\x1b[?1;2c", {K(KeyName::Unknown)}},
          {"keys around a sequence", "a\x1b[Db", {CodeKey('a'), K(KeyName::Left), CodeKey('b')}},
      },
      false);
}

// No pause is reported here: 40 digits without a final byte must make the decoder give up by
// itself, or a noisy line could hold back all later keys.
TEST(KeyDecoderTest, NoiseDoesNotWaitForever) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[" + std::string(40, '1'));
  EXPECT_FALSE(decoder.IsWaiting());
  EXPECT_EQ(decoder.TakeKey(), K(KeyName::Unknown));
}

// Characters become their code page 437 codes, so é, two bytes long, is the one key 130. A
// character without such a code gives one Unknown for all its bytes, and a byte that breaks a
// character off is still read as itself. The overlong form e0 81 81 would work out as 1 * 64 + 1 =
// 65, the letter A, and must be refused.
TEST(KeyDecoderTest, Utf8Characters) {
  RunCases(
      {
          {"e acute", "\xc3\xa9", {CodeKey(130)}},
          {"box corner", "\xe2\x95\x94", {CodeKey(201)}},
          {"smiling face", "\xe2\x98\xba", {CodeKey(1)}},
          {"no-break space", "\xc2\xa0", {CodeKey(255)}},
          {"ASCII is unchanged", "Az", {CodeKey('A'), CodeKey('z')}},
          {"a character code page 437 lacks", "\xe2\x82\xac", {K(KeyName::Unknown)}},
          {"a four-byte character", "\xf0\x9f\x98\x80", {K(KeyName::Unknown)}},
          {"a stray continuation byte", "\x80" "a", {K(KeyName::Unknown), CodeKey('a')}},
          {"a broken character", "\xc3" "a", {K(KeyName::Unknown), CodeKey('a')}},
          {"an overlong form", "\xe0\x81\x81", {K(KeyName::Unknown)}},
          {"an unfinished character after the pause", "\xe2\x95", {K(KeyName::Unknown)}, true},
          {"Backspace still 127", "\x7f", {CodeKey(127)}},
      },
      true);
}

// Learned sequences go before the usual reading: Esc q would otherwise be Alt-q. Those of a single
// byte have no effect, so that learning cannot take a plain character or Ctrl-H away from typing.
TEST(KeyDecoderTest, LearnedSequences) {
  KeyDecoder decoder;
  decoder.AddSequence("\x1b[50~", K(KeyName::CtrlLeft));
  decoder.AddSequence("\x1bq", K(KeyName::Home));
  decoder.AddSequence("\x1b[2", K(KeyName::Insert));  // a prefix of Insert's usual form
  decoder.AddSequence("\x08", K(KeyName::Left));      // single bytes keep their meaning
  decoder.AddSequence("x", K(KeyName::Right));
  EXPECT_EQ(Decode(decoder, "\x1b[50~", false), std::vector<Key>{K(KeyName::CtrlLeft)});
  EXPECT_EQ(Decode(decoder, "\x1bq", false), std::vector<Key>{K(KeyName::Home)});
  // The outer parentheses keep the comma between the two keys from splitting the macro's
  // arguments; braces alone do not.
  EXPECT_EQ(Decode(decoder, "\x08x", false), (std::vector<Key>{CodeKey(8), CodeKey('x')}));
  // A learned sequence that is also the start of a longer one waits for the pause.
  EXPECT_TRUE(Decode(decoder, "\x1b[2", false).empty());
  EXPECT_TRUE(decoder.IsWaiting());
  decoder.TimeoutPassed();
  EXPECT_EQ(decoder.TakeKey(), K(KeyName::Insert));
  // With "Esc [ 2" learned as Insert, the longer F12 form must still be read to its end, not as
  // Insert followed by the text "4~".
  EXPECT_EQ(Decode(decoder, "\x1b[24~", false), std::vector<Key>{K(KeyName::Function, 12)});
}

TEST(KeyDecoderTest, AnyBytesEndInKeysAfterThePause) {
  // Noise from a line or a confused terminal: every byte is taken up, and nothing
  // waits once the pause has passed.
  for (bool utf8 : {false, true}) {
    // Both settings run on the same noise, with a learned sequence that is the start of a longer
    // one, so that this kind of waiting is met too.
    KeyDecoder decoder(utf8);
    decoder.AddSequence("\x1b[2", K(KeyName::Insert));
    // A fixed start makes the same noise in each run, so a failure can be repeated. The unsigned
    // arithmetic wraps at 32 bits, which is well defined.
    std::uint32_t state = 12345;
    for (int round = 0; round < 2000; ++round) {
      // Lengths go from 1 to 12 and round again: round 0 feeds one byte, round 11 twelve.
      int length = 1 + round % 12;
      for (int i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods. The
        // favoured bytes below are twelve and the literal's closing zero, thirteen places in all,
        // so the index stays inside it.
        std::uint8_t byte = static_cast<std::uint8_t>(state >> 16);
        // Favour the bytes that sequences are made of.
        if ((state >> 8) % 3 == 0) byte = "\x1b[O;0159~A\xe2\x95"[(state >> 4) % 13];
        decoder.Feed(byte);
      }
      decoder.TimeoutPassed();
      EXPECT_FALSE(decoder.IsWaiting());
      while (decoder.TakeKey()) {
      }
    }
  }
}

// Both kinds of state are filled first: two finished keys in the queue and a sequence just begun.
// If the "Esc [" outlived Reset, the A fed afterwards would come out as Up and not as a letter.
TEST(KeyDecoderTest, ResetDropsEverything) {
  KeyDecoder decoder;
  decoder.Feed("ab\x1b[");
  decoder.Reset();
  EXPECT_FALSE(decoder.IsWaiting());
  EXPECT_FALSE(decoder.HasKeys());
  EXPECT_EQ(Decode(decoder, "A", false), std::vector<Key>{CodeKey('A')});
}

// The answer to a cursor position request, among keys typed meanwhile.
TEST(KeyDecoderTest, CursorReports) {
  // Serves both as the key that is learned and as the one expected when the same bytes are not a
  // report.
  const Key kModifiedF3 = K(KeyName::ModifiedFunction, 3);
  // Bytes such as "Esc [ 1 ; 5 R" can mean row 1, column 5 or Ctrl-F3, and only the awaited flag
  // decides. While a report is awaited it goes before even a learned key. The first report ends
  // the wait, so the second in one feed becomes a key. An overlong number keeps its first five
  // digits: 123456789012 reads as 12345.
  struct ReportCase {
    const char* what;
    bool expected;  // a report is awaited
    bool xterm;     // xterm's Shift-F3, "Esc [ 1 ; 2 R", is a learned key
    std::string bytes;
    std::optional<CursorReport> report;
    std::vector<Key> keys;
  } cases[] = {
      {"a report alone", true, false, "\x1b[12;40R", CursorReport{12, 40}, {}},
      {"row 1 is a report, not Ctrl-F3", true, false, "\x1b[1;5R", CursorReport{1, 5}, {}},
      {"before a learned key of the same bytes", true, true, "\x1b[1;2R", CursorReport{1, 2}, {}},
      {"keys around it stay keys", true, false, "a\x1b[3;7Rb", CursorReport{3, 7}, {CodeKey('a'), CodeKey('b')}},
      {"after an arrow", true, false, "\x1b[A\x1b[25;80R", CursorReport{25, 80}, {K(KeyName::Up)}},
      {"after a lone Esc", true, false, "\x1b\x1b[5;1R", CursorReport{5, 1}, {CodeKey(27)}},
      {"after a sequence broken off", true, false, "\x1b[1\x1b[5;1R", CursorReport{5, 1}, {K(KeyName::Unknown)}},
      {"a huge number stays a number", true, false, "\x1b[123456789012;1R", CursorReport{12345, 1}, {}},
      {"only the first one", true, false, "\x1b[3;7R\x1b[4;8R", CursorReport{3, 7}, {K(KeyName::Unknown)}},
      {"one number is no report", true, false, "\x1b[7R", std::nullopt, {K(KeyName::Unknown)}},
      {"a private marker is no report", true, false, "\x1b[?3;7R", std::nullopt, {K(KeyName::Unknown)}},
      {"an empty row is no report but a modified F3", true, false, "\x1b[;7R", std::nullopt, {kModifiedF3}},
      {"not awaited: a key", false, false, "\x1b[12;40R", std::nullopt, {K(KeyName::Unknown)}},
      {"not awaited: Ctrl-F3", false, false, "\x1b[1;5R", std::nullopt, {kModifiedF3}},
      {"not awaited: the learned key", false, true, "\x1b[1;2R", std::nullopt, {kModifiedF3}},
  };
  for (const ReportCase& c : cases) {
    KeyDecoder decoder;
    if (c.xterm) decoder.AddSequence("\x1b[1;2R", kModifiedF3);
    // Must come before the bytes are fed, since a sequence is judged as it is completed.
    decoder.ExpectCursorReport(c.expected);
    EXPECT_EQ(Decode(decoder, c.bytes, false), c.keys) << c.what;
    // The report is held apart from the queued keys, so taking all the keys first does not lose
    // it.
    EXPECT_EQ(decoder.TakeCursorReport(), c.report) << c.what;
    EXPECT_FALSE(decoder.IsWaiting()) << c.what;
  }
}

// Before each byte, the R included, there is no report; only feeding the R completes it. Taking it
// empties the place, so a second take finds nothing, and no key is left from its bytes.
TEST(KeyDecoderTest, ACursorReportMayArriveInPieces) {
  KeyDecoder decoder;
  decoder.ExpectCursorReport(true);
  for (char byte : std::string("\x1b[17;3R")) {
    EXPECT_FALSE(decoder.TakeCursorReport());
    decoder.Feed(static_cast<std::uint8_t>(byte));
  }
  EXPECT_EQ(decoder.TakeCursorReport(), (CursorReport{17, 3}));
  EXPECT_FALSE(decoder.TakeCursorReport());
  EXPECT_FALSE(decoder.HasKeys());
}

// What counts is whether a report is awaited when the final R arrives, not when the Esc did. The
// wait is called off in the middle of "Esc [ 12 ; 40 R", so the whole sequence becomes one Unknown
// key.
TEST(KeyDecoderTest, AReportThatCameTooLateIsAKey) {
  KeyDecoder decoder;
  decoder.ExpectCursorReport(true);
  decoder.Feed("\x1b[12;4");
  decoder.ExpectCursorReport(false);
  decoder.Feed("0R");
  EXPECT_FALSE(decoder.TakeCursorReport());
  EXPECT_EQ(decoder.TakeKey(), K(KeyName::Unknown));
  // Reset drops a report that was not taken, and the waiting for one.
  decoder.ExpectCursorReport(true);
  // This report is complete but deliberately not taken, so that Reset has one to drop.
  decoder.Feed("\x1b[2;2R");
  decoder.Reset();
  EXPECT_FALSE(decoder.TakeCursorReport());
  decoder.Feed("\x1b[2;2R");
  EXPECT_FALSE(decoder.TakeCursorReport());
}

}  // namespace
}  // namespace velmarik
