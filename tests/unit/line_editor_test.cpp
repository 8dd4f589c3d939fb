/*
 * Types keys into a LineEditor and checks the text, the cursor, insert mode and the outcome it
 * reports. Sequence lets the tables mix text with named keys. Single keys go through ApplyKey and
 * whole runs through ApplyKeys, which also tells how many keys it used and how often it beeped.
 * The rows start from a new editor and reach their starting state by typing, so a fault in plain
 * typing shows up in many rows at once.
 */
#include "console/line_editor.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/named_keys.hpp"

namespace velmarik {
namespace {

using namespace testing::named_keys;

// A key sequence written as text pieces (each byte a code key) and named keys.
struct Sequence {
  std::vector<Key> keys;
  Sequence(const char* text) { Add(text); }  // NOLINT: lets a table cell be plain text
  // Each part is first made a Sequence itself, from text or from a key, and then appended in
  // order: {"ab", kLeft} gives three keys. This needs the constructors from text and from Key to
  // stay implicit.
  Sequence(std::initializer_list<Sequence> parts) {
    for (const auto& part : parts) keys.insert(keys.end(), part.keys.begin(), part.keys.end());
  }
  Sequence(Key key) : keys{key} {}  // NOLINT
  // Stops at the zero byte, so code 0 has to be given as CodeKey(0). The cast matters where char
  // is signed: "\x82" would be negative there, and must become 130.
  void Add(const char* text) {
    for (; *text != '\0'; ++text) keys.push_back(CodeKey(static_cast<std::uint8_t>(*text)));
  }
};

// The line, cursor and insert mode are those after the last key of the row.
struct KeyCase {
  const char* what;
  Sequence keys;
  std::string line;
  std::size_t cursor;
  bool insert;
  EditOutcome last;  // the outcome of the last key
};

// A new editor overwrites: "abc", Left, Left, X gives "aXc". The cursor may stand one past the
// last character, where typing appends, Right adds a blank and Del finds nothing. Backspace at
// index 0 has nothing to its left and deletes the character under the cursor instead.
TEST(LineEditor, KeyTable) {
  // Stands for keys that did their work and for keys that are ignored, such as F1 or code 0; the
  // two differ only in what happens to the line.
  const EditOutcome kGo = EditOutcome::Continue;
  // For keys that are refused: they leave the text, the cursor and insert mode as they were.
  const EditOutcome kBeep = EditOutcome::Beep;
  // A Tab writes blanks up to the next multiple of 8. From index 3 that is five; from index 1 it
  // is seven, which in overwrite mode replace b to h of "abcdefghij" and leave "a", the blanks and
  // "ij". Ctrl-Left skips what is not a word and then goes to the word's start: in "ab cd.." from
  // 7 over the dots to 3. Codes above 127 end a word, as in the row with "\x82".
  const KeyCase cases[] = {
      {"typing appends", "abc", "abc", 3, false, kGo},
      {"overwrite replaces under the cursor", {"abc", kLeft, kLeft, "X"}, "aXc", 2, false, kGo},
      {"overwrite past the end appends", {"abc", kLeft, "XYZ"}, "abXYZ", 5, false, kGo},
      {"insert moves the rest right", {"abc", kHome, kInsert, "XY"}, "XYabc", 2, true, kGo},
      {"Ctrl-R toggles insert", {"abc", kHome, CodeKey(18), "X"}, "Xabc", 1, true, kGo},
      {"Ins twice is overwrite", {"abc", kHome, kInsert, kInsert, "X"}, "Xbc", 1, false, kGo},
      {"Ctrl-A and Ctrl-Z are stored", {CodeKey(1), CodeKey(26)}, "\x01\x1a", 2, false, kGo},
      {"Ctrl-D O P Q S V are stored",
       {CodeKey(4), CodeKey(15), CodeKey(16), CodeKey(17), CodeKey(19), CodeKey(22)},
       "\x04\x0f\x10\x11\x13\x16", 6, false, kGo},
      {"codes 128 to 255 are stored", {CodeKey(128), CodeKey(255)}, "\x80\xff", 2, false, kGo},
      {"Backspace deletes left", {"abc", kBackspace}, "ab", 2, false, kGo},
      {"Backspace in the middle", {"abc", kLeft, kBackspace}, "ac", 1, false, kGo},
      {"Backspace at index 0 deletes under", {"abc", kHome, kBackspace}, "bc", 0, false, kGo},
      {"Backspace on an empty line", {kBackspace}, "", 0, false, kGo},
      {"DEL code is Backspace", {"abc", CodeKey(127)}, "ab", 2, false, kGo},
      {"Backspace keeps insert mode", {"abc", kInsert, kBackspace}, "ab", 2, true, kGo},
      {"Del deletes under", {"abc", kHome, kDelete}, "bc", 0, false, kGo},
      {"Del at the end does nothing", {"abc", kDelete}, "abc", 3, false, kGo},
      {"Del keeps insert mode", {"abc", kHome, kInsert, kDelete}, "bc", 0, true, kGo},
      {"Left at index 0", {"a", kHome, kLeft}, "a", 0, false, kGo},
      {"Ctrl-] is Left", {"ab", CodeKey(29)}, "ab", 1, false, kGo},
      {"Right moves within the line", {"abc", kHome, kRight}, "abc", 1, false, kGo},
      {"Right at the end appends a blank", {"ab", kRight}, "ab ", 3, false, kGo},
      {"Ctrl-\\ is Right", {"ab", CodeKey(28)}, "ab ", 3, false, kGo},
      {"Home and Ctrl-K", {"abc", CodeKey(11)}, "abc", 0, false, kGo},
      {"End and Ctrl-N", {"abc", kHome, CodeKey(14)}, "abc", 3, false, kGo},
      {"End key", {"abc", kHome, kEnd}, "abc", 3, false, kGo},
      {"Ctrl-Left to the word start", {"ab cd.ef", kCtrlLeft}, "ab cd.ef", 6, false, kGo},
      {"Ctrl-Left past non-word", {"ab cd..", kCtrlLeft}, "ab cd..", 3, false, kGo},
      {"Ctrl-B twice", {"ab cd", CodeKey(2), CodeKey(2)}, "ab cd", 0, false, kGo},
      {"Ctrl-Left with no word", {"  ..", kCtrlLeft}, "  ..", 0, false, kGo},
      {"Ctrl-Right to the next word", {"ab, cd", kHome, kCtrlRight}, "ab, cd", 4, false, kGo},
      {"Ctrl-F from inside a word", {"abc de", kHome, kRight, CodeKey(6)}, "abc de", 4, false, kGo},
      {"Ctrl-Right to the end", {"ab  ", kHome, kCtrlRight}, "ab  ", 4, false, kGo},
      {"accented letters are not word characters",
       {"a\x82" "b", kCtrlLeft}, "a\x82" "b", 2, false, kGo},
      {"Ctrl-End erases to the end", {"abcd", kLeft, kLeft, kCtrlEnd}, "ab", 2, false, kGo},
      {"Ctrl-E erases to the end", {"abcd", kHome, CodeKey(5)}, "", 0, false, kGo},
      {"Esc erases the line", {"abcd", kLeft, kEsc}, "", 0, false, kGo},
      {"Ctrl-U erases the line", {"abcd", CodeKey(21)}, "", 0, false, kGo},
      {"Tab from index 0", {CodeKey(9)}, "        ", 8, false, kGo},
      {"Tab from index 3", {"abc", CodeKey(9)}, "abc     ", 8, false, kGo},
      {"Tab overwrites", {"abcdefghij", kHome, kRight, CodeKey(9)}, "a       ij", 8, false, kGo},
      {"Tab inserts", {"ab", kHome, kInsert, CodeKey(9)}, "        ab", 8, true, kGo},
      {"Ctrl-J switches insert off", {"ab", kHome, kInsert, CodeKey(10), "X"}, "Xb", 1, false, kGo},
      {"Enter accepts", {"ab", CodeKey(13)}, "ab", 2, false, EditOutcome::Accept},
      {"Enter switches insert off", {"ab", kInsert, CodeKey(13)}, "ab", 2, false,
       EditOutcome::Accept},
      {"Ctrl-C breaks", {"12", CodeKey(3)}, "12", 2, false, EditOutcome::Break},
      {"Ctrl-T ignored", {"ab", CodeKey(20)}, "ab", 2, false, kGo},
      {"F1 ignored", {"ab", Key{KeyName::Function, 1}}, "ab", 2, false, kGo},
      {"code 0 ignored", {"ab", CodeKey(0)}, "ab", 2, false, kGo},
      {"Unknown ignored", {"ab", Key{KeyName::Unknown, 0}}, "ab", 2, false, kGo},
      {"Alt with another key ignored", {"ab", Key{KeyName::Alt, '['}}, "ab", 2, false, kGo},
      {"Up beeps", {"ab", Key{KeyName::Up, 0}}, "ab", 2, false, kBeep},
      {"Down beeps", {"ab", Key{KeyName::Down, 0}}, "ab", 2, false, kBeep},
      {"Ctrl-^ beeps", {"ab", CodeKey(30)}, "ab", 2, false, kBeep},
      {"Ctrl-_ beeps", {"ab", CodeKey(31)}, "ab", 2, false, kBeep},
      {"Ctrl-G beeps", {"ab", CodeKey(7)}, "ab", 2, false, kBeep},
      {"Ctrl-L beeps", {"ab", CodeKey(12)}, "ab", 2, false, kBeep},
      {"Ctrl-Home beeps", {"ab", Key{KeyName::CtrlHome, 0}}, "ab", 2, false, kBeep},
      {"Ctrl-PgUp beeps", {"ab", Key{KeyName::CtrlPageUp, 0}}, "ab", 2, false, kBeep},
      {"Ctrl-PgDn beeps", {"ab", Key{KeyName::CtrlPageDown, 0}}, "ab", 2, false, kBeep},
      {"PgUp beeps", {"ab", Key{KeyName::PageUp, 0}}, "ab", 2, false, kBeep},
      {"PgDn beeps", {"ab", Key{KeyName::PageDown, 0}}, "ab", 2, false, kBeep},
      {"Shift-Tab beeps", {"ab", Key{KeyName::ShiftTab, 0}}, "ab", 2, false, kBeep},
      {"Alt-letter beeps", {"ab", Key{KeyName::Alt, 'x'}}, "ab", 2, false, kBeep},
      {"Alt-digit beeps", {"ab", Key{KeyName::Alt, '7'}}, "ab", 2, false, kBeep},
      {"Alt-= beeps", {"ab", Key{KeyName::Alt, '='}}, "ab", 2, false, kBeep},
      {"Shift-F1 beeps", {"ab", Key{KeyName::ModifiedFunction, 1}}, "ab", 2, false, kBeep},
      {"a beep keeps insert mode", {"ab", kInsert, Key{KeyName::Up, 0}}, "ab", 2, true, kBeep},
  };
  for (const auto& c : cases) {
    LineEditor editor;
    EditOutcome last = EditOutcome::Continue;
    // Only the last outcome is kept, so a beep from an earlier key in the row goes unnoticed.
    for (Key key : c.keys.keys) last = editor.ApplyKey(key).outcome;
    EXPECT_EQ(editor.Line(), c.line) << c.what;
    EXPECT_EQ(editor.Cursor(), c.cursor) << c.what;
    EXPECT_EQ(editor.IsInsertMode(), c.insert) << c.what;
    EXPECT_EQ(last, c.last) << c.what;
  }
}

// The keys that switch insert mode off before they act, each after Ins.
TEST(LineEditor, InsertModeOffBeforeTheKeyActs) {
  // Backspace, Del, Tab and the beeping keys are left out on purpose: the table above shows that
  // they keep insert mode.
  const Key keys[] = {CodeKey(13), kEsc,      CodeKey(21), kLeft,       kRight,
                      kHome,       kEnd,      kCtrlLeft,   kCtrlRight,  kCtrlEnd,
                      CodeKey(10), CodeKey(2), CodeKey(6), CodeKey(5),  CodeKey(11),
                      CodeKey(14), CodeKey(28), CodeKey(29)};
  // Each key gets its own editor, because the key before it has already switched insert mode off.
  for (Key key : keys) {
    LineEditor editor;
    // Leaves the cursor at index 1 of "abc", with text on both sides, so the keys that move or
    // erase have something to act on.
    for (Key k : Sequence{"abc", kHome, kRight, kInsert}.keys) editor.ApplyKey(k);
    editor.ApplyKey(key);
    EXPECT_FALSE(editor.IsInsertMode()) << static_cast<int>(key.name) << "/" << int(key.code);
  }
}

// The index is where the line first differs from what it was before the key. Erasing to the end of
// "abc" from index 2 gives 2; Right at the end of "ab" gives 2 as well, since it appends a blank
// there. A key that changes no text gives kNothingChanged and not 0, which is a real index.
TEST(LineEditor, ChangedIndexPointsAtTheFirstChangedCharacter) {
  struct Case {
    const char* what;
    // Typed first to reach the starting state; the results of these keys are not looked at.
    Sequence setup;
    Key key;
    std::size_t first_changed;
  } cases[] = {
      {"append", "abc", CodeKey('d'), 3},
      {"overwrite", {"abc", kHome, kRight}, CodeKey('X'), 1},
      {"backspace", "abc", kBackspace, 2},
      {"backspace at 0", {"abc", kHome}, kBackspace, 0},
      {"delete", {"abc", kLeft, kLeft}, kDelete, 1},
      {"erase to end", {"abc", kLeft}, kCtrlEnd, 2},
      {"erase line", "abc", kEsc, 0},
      {"cursor move changes nothing", "abc", kLeft, kNothingChanged},
      {"delete at the end changes nothing", "abc", kDelete, kNothingChanged},
      {"erase on an empty line changes nothing", "", kEsc, kNothingChanged},
      {"right at the end appends", "ab", kRight, 2},
      {"beep changes nothing", "ab", Key{KeyName::Up, 0}, kNothingChanged},
  };
  for (const auto& c : cases) {
    LineEditor editor;
    for (Key key : c.setup.keys) editor.ApplyKey(key);
    EXPECT_EQ(editor.ApplyKey(c.key).first_changed, c.first_changed) << c.what;
  }
}

// Fills an editor with `count` letters.
LineEditor EditorWith(std::size_t count) {
  // The letters run from a to z and start again at index 26. The cursor ends behind the last one.
  // A count above 255 would not give a longer line, as the editor refuses the rest.
  LineEditor editor;
  for (std::size_t i = 0; i < count; ++i) editor.ApplyKey(CodeKey('a' + i % 26));
  return editor;
}

// The limit is on the length after the key, not on the key itself: overwriting inside a full line
// is fine, while inserting into it is refused. A Tab from index 250 would reach 256 and beeps. In
// a full line a Tab from index 0 only replaces, but from 253 it would pass the end, so it is
// refused too.
TEST(LineEditor, LineHoldsAtMost255Characters) {
  struct Case {
    const char* what;
    std::size_t length;
    Sequence keys;
    EditOutcome outcome;
    std::size_t length_after;
  } cases[] = {
      {"the 255th character is stored", 254, "x", EditOutcome::Continue, 255},
      {"the 256th character beeps", 255, "x", EditOutcome::Beep, 255},
      {"insert on a full line beeps", 255, {kHome, kInsert, "x"}, EditOutcome::Beep, 255},
      {"overwrite on a full line is allowed", 255, {kHome, "x"}, EditOutcome::Continue, 255},
      {"Right at the end of a full line beeps", 255, kRight, EditOutcome::Beep, 255},
      {"Tab that would pass 255 beeps", 250, CodeKey(9), EditOutcome::Beep, 250},
      {"Tab overwriting inside a full line", 255, {kHome, CodeKey(9)}, EditOutcome::Continue, 255},
      {"Tab overwriting past the end of a full line", 255, {kLeft, kLeft, CodeKey(9)},
       EditOutcome::Beep, 255},
  };
  for (const auto& c : cases) {
    LineEditor editor = EditorWith(c.length);
    // Taken once the line is filled, for the check below that a refused key changed nothing.
    std::string before = editor.Line();
    EditOutcome last = EditOutcome::Continue;
    for (Key key : c.keys.keys) last = editor.ApplyKey(key).outcome;
    EXPECT_EQ(last, c.outcome) << c.what;
    EXPECT_EQ(editor.Line().size(), c.length_after) << c.what;
    // A refusal is whole: the Tab from 250 must not store the five blanks that would still fit.
    if (c.outcome == EditOutcome::Beep) {
      EXPECT_EQ(editor.Line(), before) << c.what;
    }
  }
}

TEST(LineEditor, TabReachingTheLimitIsStored) {
  // From index 247 a Tab stores one blank; from 248 it would store eight (256 in all).
  LineEditor editor = EditorWith(247);
  EXPECT_EQ(editor.ApplyKey(CodeKey(9)).outcome, EditOutcome::Continue);
  EXPECT_EQ(editor.Line().size(), 248u);
  // Seven blanks would still fit in the line, but a Tab is stored in full or not at all.
  EXPECT_EQ(editor.ApplyKey(CodeKey(9)).outcome, EditOutcome::Beep);
  EXPECT_EQ(editor.Line().size(), 248u);
}

// After "ab" and Left the cursor is at 1, so X replaces b and YZ is appended. The batch reports
// the lowest index changed by any of its keys, here 0 from the first letter, and the final Home
// moves the cursor without altering that. All seven keys are used.
TEST(LineEditor, BatchStoresTypedCharactersTogether) {
  LineEditor editor;
  Sequence keys{"ab", kLeft, "XYZ", kHome};
  BatchResult batch = editor.ApplyKeys(keys.keys);
  EXPECT_EQ(batch.outcome, EditOutcome::Continue);
  EXPECT_EQ(batch.consumed, keys.keys.size());
  EXPECT_EQ(batch.first_changed, 0u);
  EXPECT_EQ(batch.beeps, 0);
  EXPECT_EQ(editor.Line(), "aXYZ");
  EXPECT_EQ(editor.Cursor(), 0u);
}

// A run of typed characters is judged as one: 250 + 10 passes 255, so none of the ten is stored
// and there is a single beep, not five characters and five beeps.
TEST(LineEditor, BatchPassingTheLimitIsRefusedWholeWithOneBeep) {
  LineEditor editor = EditorWith(250);
  std::string before = editor.Line();
  Sequence keys{"0123456789"};
  BatchResult batch = editor.ApplyKeys(keys.keys);
  EXPECT_EQ(batch.beeps, 1);
  EXPECT_EQ(batch.first_changed, kNothingChanged);
  EXPECT_EQ(editor.Line(), before);
  // A batch that just fits is stored.
  batch = editor.ApplyKeys(Sequence{"01234"}.keys);
  // The refused batch left the cursor at index 250, so these five fill the line exactly.
  EXPECT_EQ(batch.beeps, 0);
  EXPECT_EQ(editor.Line().size(), 255u);
}

// Enter and Ctrl-C end the batch and are counted as used: "12" and Enter make 3, and the keys
// after them are left for the caller. A beep does not end it: Up between two digits is counted,
// the second digit is still stored, and the outcome is Continue.
TEST(LineEditor, BatchStopsAtEnterAndBreak) {
  struct Case {
    Sequence keys;
    EditOutcome outcome;
    std::size_t consumed;
    std::string line;
  } cases[] = {
      {{"12", CodeKey(13), "34", CodeKey(13)}, EditOutcome::Accept, 3, "12"},
      {{"12", CodeKey(3), "34"}, EditOutcome::Break, 3, "12"},
      {{"1", Key{KeyName::Up, 0}, "2"}, EditOutcome::Continue, 3, "12"},
  };
  for (const auto& c : cases) {
    LineEditor editor;
    BatchResult batch = editor.ApplyKeys(c.keys.keys);
    EXPECT_EQ(batch.outcome, c.outcome) << c.line;
    EXPECT_EQ(batch.consumed, c.consumed) << c.line;
    EXPECT_EQ(editor.Line(), c.line);
  }
}

// Unlike a run of text, which beeps once when refused, each refused key counts by itself: Up,
// Ctrl-G and Ctrl-L make 3. The letter between them is stored all the same.
TEST(LineEditor, BatchCountsEveryBeep) {
  LineEditor editor;
  BatchResult batch =
      editor.ApplyKeys(Sequence{Key{KeyName::Up, 0}, "a", CodeKey(7), CodeKey(12)}.keys);
  EXPECT_EQ(batch.beeps, 3);
  EXPECT_EQ(editor.Line(), "a");
}

}  // namespace
}  // namespace velmarik
