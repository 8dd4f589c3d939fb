#include "console/prompted_input.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.hpp"
#include "console/program_stop.hpp"
#include "tests/unit/named_keys.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::HeadlessConsole;
using testing::MemoryPrinter;

using namespace testing::named_keys;

std::vector<Key> TextKeys(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(CodeKey(static_cast<std::uint8_t>(c)));
  return keys;
}

// Keys handed out in the batches given, one batch per read, as a keyboard would
// deliver what waits in its queue.
class BatchedKeys : public KeySource {
 public:
  void AddBatch(std::vector<Key> keys) { batches_.push_back(std::move(keys)); }
  std::size_t Remaining() const { return batches_.size(); }
  int discards = 0;

 protected:
  std::vector<Key> ReadNewKeys(std::size_t max) override {
    if (batches_.empty()) RunTimeError(62);
    std::vector<Key> batch = std::move(batches_.front());
    batches_.pop_front();
    EXPECT_LE(batch.size(), max);
    return batch;
  }
  void DiscardNewKeys() override {
    ++discards;
    batches_.clear();
  }

 private:
  std::deque<std::vector<Key>> batches_;
};

class ShapeRecorder : public HeadlessTerminal {
 public:
  void SetCursorShape(CursorShape shape) override { shapes.push_back(shape); }
  std::vector<CursorShape> shapes;
};

// A console whose keys arrive in chosen batches, with the cursor shapes recorded.
struct BatchConsole {
  BatchConsole()
      : printer(std::make_unique<MemoryPrinter>(&printed)), console(keys, printer, shapes) {
    console.Screen().SetRecording(true);
  }
  // Types `text` as batches of `size` keys, the last one shorter when it does not
  // divide evenly.
  void TypeInBatches(const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < text.size(); i += size) keys.AddBatch(TextKeys(text.substr(i, size)));
  }
  int Bells() {
    int bells = 0;
    for (const auto& change : console.Screen().TakeChanges()) {
      if (change.kind == ScreenChange::Kind::Bell) ++bells;
    }
    return bells;
  }
  std::string printed;
  BatchedKeys keys;
  PrinterChannel printer;
  ShapeRecorder shapes;
  Console console;
};

// A row of the screen without its trailing blanks.
std::string Row(TextScreen& screen, int row) {
  std::string text = testing::RowText(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct CursorAt {
  int row;
  int column;
  friend bool operator==(const CursorAt&, const CursorAt&) = default;
};
std::ostream& operator<<(std::ostream& out, const CursorAt& at) {
  return out << at.row << "," << at.column;
}
CursorAt Cursor(TextScreen& screen) { return {screen.CursorRow(), screen.CursorColumn()}; }

// Runs an entry that must end the program, and returns how it ended.
template <typename Entry>
ProgramStop StopOf(Entry entry) {
  try {
    entry();
  } catch (const ProgramStop& stop) {
    return stop;
  }
  ADD_FAILURE() << "the entry returned";
  return {};
}

TEST(PromptedInput, EnterOnAnEmptyLineGivesTheEmptyValue) {
  HeadlessConsole headless;
  headless.Type("\r\r\r\r");
  std::int16_t integer = 7;
  float single = 7;
  char field[4] = {'x', 'x', 'x', 'x'};
  std::string text = "x";
  PromptedInput(headless.console, "", &integer);
  PromptedInput(headless.console, "", &single);
  PromptedInput(headless.console, "", Field(field));
  PromptedInput(headless.console, "", &text);
  EXPECT_EQ(integer, 0);
  EXPECT_EQ(single, 0.0f);
  EXPECT_EQ(std::string(field, 4), "    ");
  EXPECT_EQ(text, "");
}

TEST(PromptedInput, FixedFieldIsPaddedOrCut) {
  struct Case {
    const char* typed;
    std::size_t size;
    std::string stored;
  } cases[] = {
      {"  Smith  \r", 15, "Smith          "},
      {"abc\r", 2, "ab"},
      {"a\r", 2, "a "},
      {"\"a, b\"\r", 6, "a, b  "},
  };
  for (const auto& c : cases) {
    HeadlessConsole headless;
    headless.Type(c.typed);
    std::string field(c.size, '#');
    PromptedInput(headless.console, "", FixedField{field.data(), field.size()});
    EXPECT_EQ(field, c.stored) << c.typed;
  }
}

TEST(PromptedInput, StoresNumbersAndStrings) {
  HeadlessConsole headless;
  headless.Type("1 000\r25.5\r  Velmarik  \r");
  std::int16_t integer = 0;
  float single = 0;
  std::string text;
  PromptedInput(headless.console, "", &integer);
  PromptedInput(headless.console, "", &single);
  PromptedInput(headless.console, "", &text);
  EXPECT_EQ(integer, 1000);
  EXPECT_EQ(single, 25.5f);
  EXPECT_EQ(text, "Velmarik");
}

// The rows after an entry that does not convert: the input row, one row passed over,
// the message rows, and the prompt again on the next row.
TEST(PromptedInput, AsksAgainBelowTheMessages) {
  struct Case {
    const char* typed;
    std::vector<std::string> rows;  // rows 5 on
    std::int16_t value;
  } cases[] = {
      {"12abc\r3\r", {"Choice:  12abc", "", "Redo from start", "Choice:  3"}, 3},
      {"32768\r4\r", {"Choice:  32768", "", "Overflow", "Redo from start", "Choice:  4"}, 4},
      {"5.5%\r5%\r", {"Choice:  5.5%", "", "Type mismatch", "Redo from start", "Choice:  5%"}, 5},
      {"1,2\rx\r-1\r",
       {"Choice:  1,2", "", "Redo from start", "Choice:  x", "", "Redo from start", "Choice:  -1"},
       -1},
  };
  for (const auto& c : cases) {
    HeadlessConsole headless;
    TextScreen& screen = headless.console.Screen();
    headless.console.SetScrollArea(5, 23);
    headless.Type(c.typed);
    std::int16_t value = 0;
    PromptedInput(headless.console, "Choice:  ", &value);
    EXPECT_EQ(value, c.value) << c.typed;
    int row = 5;
    for (const auto& expected : c.rows) EXPECT_EQ(Row(screen, row++), expected) << c.typed;
    EXPECT_EQ(Cursor(screen), (CursorAt{row, 1})) << c.typed;
  }
}

TEST(PromptedInput, TextAfterAClosingQuoteAsksAgain) {
  HeadlessConsole headless;
  TextScreen& screen = headless.console.Screen();
  headless.Type("\"Smith, J\" x\r\"Smith, J\"\r");
  std::string name;
  PromptedInput(headless.console, "Name: ", &name);
  EXPECT_EQ(name, "Smith, J");
  EXPECT_EQ(Row(screen, 3), "Redo from start");
  EXPECT_EQ(Row(screen, 4), "Name: \"Smith, J\"");
}

// Where the prompt and the entry land on the rows: a prompt wraps at column 80
// without a line end of its own, and an entry that would start past column 80 starts
// on the next row.
TEST(PromptedInput, PromptAndEntryAcrossColumn80) {
  struct Case {
    const char* name;
    CursorAt start;
    const char* prompt;
    const char* typed;
    std::vector<std::pair<int, std::string>> rows;
    CursorAt cursor;
  } cases[] = {
      {"ThePromptWrapsWithoutStartingANewLine", {3, 75}, "Choice (1-7):  ", "7\r",
       {{3, std::string(74, ' ') + "Choice"}, {4, " (1-7):  7"}}, {5, 1}},
      {"PromptEndingInColumn80StartsTheEntryOnTheNextRow", {2, 71}, "0123456789", "x\r", {{3, "x"}}, {4, 1}},
  };
  for (const Case& c : cases) {
    HeadlessConsole headless;
    TextScreen& screen = headless.console.Screen();
    headless.console.MoveCursor(c.start.row, c.start.column);
    headless.Type(c.typed);
    std::string text;
    PromptedInput(headless.console, c.prompt, &text);
    for (const auto& [row, expected] : c.rows) EXPECT_EQ(Row(screen, row), expected) << c.name << " row " << row;
    EXPECT_EQ(Cursor(screen), c.cursor) << c.name;
  }
}

TEST(PromptedInput, EmptyPromptStartsAtTheCursorAndQuestionMarkFollowsThePrompt) {
  HeadlessConsole headless;
  TextScreen& screen = headless.console.Screen();
  headless.console.MoveCursor(2, 5);
  headless.Type("a\rb\r");
  std::string text;
  PromptedInput(headless.console, "", &text);
  PromptedInput(headless.console, "Name", &text, InputOptions{.question_mark = true});
  EXPECT_EQ(Row(screen, 2), "    a");
  EXPECT_EQ(Row(screen, 3), "Name? b");
}

// A typed text that ends exactly in column 80 puts the cursor at column 1 of the next
// row; Enter then moves on once more, so one empty row follows the entry.
TEST(PromptedInput, LineEndingInColumn80) {
  BatchConsole entry;
  TextScreen& screen = entry.console.Screen();
  entry.console.MoveCursor(2, 1);
  std::string typed(70, 'a');
  entry.TypeInBatches(typed, 10);
  entry.keys.AddBatch({kEnter});
  std::string text;
  PromptedInput(entry.console, "Name:     ", &text);
  EXPECT_EQ(text, typed);
  EXPECT_EQ(Row(screen, 2), "Name:     " + typed);
  EXPECT_EQ(Row(screen, 3), "");
  EXPECT_EQ(Cursor(screen), (CursorAt{4, 1}));
}

TEST(PromptedInput, CursorStandsOnTheNextRowAfterColumn80WhileEditing) {
  BatchConsole entry;
  TextScreen& screen = entry.console.Screen();
  entry.console.MoveCursor(2, 1);
  entry.keys.AddBatch(TextKeys(std::string(10, 'b')));
  std::string text;
  ProgramStop stop = StopOf([&] { PromptedInput(entry.console, std::string(70, '>'), &text); });
  EXPECT_EQ(stop.error_number, 62);  // the keys ran out before Enter
  EXPECT_EQ(Cursor(screen), (CursorAt{3, 1}));
}

// A prompt on row 25, below the scroll area 5 to 23 whose bottom row holds text.
// With KeepLine the entry stays on row 25 and nothing scrolls; without it the Enter
// scrolls the area. With KeepLine a bad entry's messages start from the input row:
// the first line end lands on the area's bottom row, and the prompt follows the
// message.
TEST(PromptedInput, OnRow25BelowTheScrollArea) {
  struct Case {
    const char* name;
    bool keep_line;
    const char* prompt;
    const char* typed;
    const char* answer;
    std::optional<std::uint64_t> scrolls;  // when the case is about them
    std::vector<std::pair<int, std::string>> rows;
    CursorAt cursor;
  } cases[] = {
      {"KeepLineDoesNotScroll", true, "Enter P to print or R to return to main menu:  ", "p\r", "p", 0,
       {{25, "Enter P to print or R to return to main menu:  p"}, {23, "last row of the area"}}, {25, 49}},
      {"WithoutKeepLineEnterScrollsTheArea", false, "Press Enter", "\r", "", std::nullopt,
       {{22, "last row of the area"}, {23, ""}, {25, "Press Enter"}}, {23, 1}},
      {"KeepLineRetryStartsFromTheInputRow", true, "Print?  ", "p,r\rr\r", "r", std::nullopt,
       {{25, "Print?  p,r"}, {21, "last row of the area"}, {22, "Redo from start"}, {23, "Print?  r"}}, {23, 10}},
  };
  for (const Case& c : cases) {
    HeadlessConsole headless;
    TextScreen& screen = headless.console.Screen();
    headless.console.SetScrollArea(5, 23);
    headless.console.MoveCursor(23, 1);
    headless.console.PrintString("last row of the area", ItemEnd::Stay);
    headless.console.MoveCursor(25, 1);
    headless.Type(c.typed);
    std::string answer;
    const std::uint64_t scrolls = screen.ScrollCount();
    PromptedInput(headless.console, c.prompt, &answer, InputOptions{.keep_line = c.keep_line});
    EXPECT_EQ(answer, c.answer) << c.name;
    if (c.scrolls) {
      EXPECT_EQ(screen.ScrollCount(), scrolls + *c.scrolls) << c.name;
    }
    for (const auto& [row, text] : c.rows) EXPECT_EQ(Row(screen, row), text) << c.name << " row " << row;
    EXPECT_EQ(Cursor(screen), c.cursor) << c.name;
  }
}

// A prompt on row 25 whose entry wraps: the wrap goes to the area's bottom row, which
// scrolls once; editing afterwards draws in place and scrolls no more.
TEST(PromptedInput, EntryWrappingFromRow25) {
  BatchConsole entry;
  TextScreen& screen = entry.console.Screen();
  entry.console.SetScrollArea(5, 23);
  entry.console.MoveCursor(23, 1);
  entry.console.PrintString("area", ItemEnd::Stay);
  entry.console.MoveCursor(25, 1);
  std::string prompt(75, '>');
  entry.keys.AddBatch(TextKeys("abcdefgh"));
  entry.keys.AddBatch({kHome, kDelete});
  entry.keys.AddBatch({CodeKey(14), kBackspace, kBackspace});
  entry.keys.AddBatch({kEnter});
  std::string text;
  std::uint64_t scrolls = screen.ScrollCount();
  PromptedInput(entry.console, prompt, &text, InputOptions{.keep_line = true});
  EXPECT_EQ(text, "bcdef");
  EXPECT_EQ(screen.ScrollCount(), scrolls + 1);
  EXPECT_EQ(Row(screen, 22), "area");
  EXPECT_EQ(Row(screen, 25), prompt + "bcdef");
  EXPECT_EQ(Row(screen, 23), "");
  EXPECT_EQ(Cursor(screen), (CursorAt{23, 1}));
}

// A line that wraps past the bottom row of the area scrolls it; the prompt moves up
// with the line and later edits land on the moved rows.
TEST(PromptedInput, EntryWrappingAtTheBottomOfTheArea) {
  BatchConsole entry;
  TextScreen& screen = entry.console.Screen();
  entry.console.SetScrollArea(5, 23);
  entry.console.MoveCursor(23, 1);
  const std::string typed = testing::Letters(80);
  entry.TypeInBatches(typed, 16);
  entry.keys.AddBatch({kHome, CodeKey('X'), CodeKey(14), kBackspace, kBackspace, kBackspace});
  entry.keys.AddBatch({kEnter});
  std::string text;
  PromptedInput(entry.console, "Name: ", &text);
  std::string expected = "X" + typed.substr(1, 76);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(Row(screen, 21), "Name: " + expected.substr(0, 74));
  EXPECT_EQ(Row(screen, 22), expected.substr(74));
  EXPECT_EQ(Row(screen, 23), "");
  EXPECT_EQ(Cursor(screen), (CursorAt{23, 1}));
}

TEST(PromptedInput, RedrawsTheChangedTailAndBlanksWhatTheLineNoLongerCovers) {
  BatchConsole entry;
  TextScreen& screen = entry.console.Screen();
  entry.console.MoveCursor(2, 1);
  entry.console.PrintString("                    left on the screen", ItemEnd::Stay);
  entry.console.MoveCursor(2, 1);
  entry.keys.AddBatch(TextKeys("abcd"));
  entry.keys.AddBatch({kHome, kDelete});
  std::string text;
  ProgramStop stop = StopOf([&] { PromptedInput(entry.console, "", &text); });
  EXPECT_EQ(stop.error_number, 62);
  // The old fourth cell is blanked; text beyond the entry stays visible.
  EXPECT_EQ(Row(screen, 2), "bcd                 left on the screen");
  EXPECT_EQ(Cursor(screen), (CursorAt{2, 1}));
}

TEST(PromptedInput, InsertedTextMovesTheTailRight) {
  BatchConsole entry;
  TextScreen& screen = entry.console.Screen();
  entry.console.MoveCursor(2, 1);
  entry.keys.AddBatch(TextKeys("ace"));
  entry.keys.AddBatch({kLeft, kLeft, kInsert, CodeKey('b')});
  entry.keys.AddBatch({kLeft, kLeft, CodeKey('A'), CodeKey(14), CodeKey('!'), kEnter});
  std::string text;
  PromptedInput(entry.console, "", &text);
  EXPECT_EQ(text, "Abce!");
  EXPECT_EQ(Row(screen, 2), "Abce!");
}

TEST(PromptedInput, The256thCharacterBeepsAndIsNotStored) {
  BatchConsole entry;
  const std::string typed = testing::Letters(255);
  entry.TypeInBatches(typed, 16);
  entry.keys.AddBatch({CodeKey('z')});
  entry.keys.AddBatch({kEnter});
  std::string text;
  PromptedInput(entry.console, "", &text);
  EXPECT_EQ(text, typed);
  EXPECT_EQ(entry.Bells(), 1);
}

TEST(PromptedInput, BatchPassingTheLimitIsRefusedWhole) {
  BatchConsole entry;
  const std::string typed(250, 'a');
  entry.TypeInBatches(typed, 10);
  entry.keys.AddBatch(TextKeys("0123456789"));
  entry.keys.AddBatch(TextKeys("01234"));
  entry.keys.AddBatch({kEnter});
  std::string text;
  PromptedInput(entry.console, "", &text);
  EXPECT_EQ(text, typed + "01234");
  EXPECT_EQ(entry.Bells(), 1);
}

TEST(PromptedInput, BeepKeysRingTheBell) {
  BatchConsole entry;
  entry.keys.AddBatch({CodeKey('a'), kUp, CodeKey(7), kEnter});
  std::string text;
  PromptedInput(entry.console, "", &text);
  EXPECT_EQ(text, "a");
  EXPECT_EQ(entry.Bells(), 2);
}

TEST(PromptedInput, CursorShapeFollowsTheInsertMode) {
  BatchConsole entry;
  entry.keys.AddBatch(TextKeys("ab"));
  entry.keys.AddBatch({kInsert});
  entry.keys.AddBatch({CodeKey('c')});
  entry.keys.AddBatch({kLeft});
  entry.keys.AddBatch({kEnter});
  std::string text;
  PromptedInput(entry.console, "", &text);
  std::vector<CursorShape> expected = {CursorShape::Underline, CursorShape::Block,
                                       CursorShape::Underline, CursorShape::Hidden};
  EXPECT_EQ(entry.shapes.shapes, expected);
}

TEST(PromptedInput, CtrlCStopsWithTheCursorBehindTheTypedText) {
  BatchConsole entry;
  TextScreen& screen = entry.console.Screen();
  entry.console.MoveCursor(2, 1);
  entry.keys.AddBatch(TextKeys("12"));
  entry.keys.AddBatch({kHome, kBreak, CodeKey('9')});
  entry.keys.AddBatch(TextKeys("waiting\r"));
  std::int16_t value = 42;
  ProgramStop stop = StopOf([&] { PromptedInput(entry.console, "Choice (1-7):  ", &value); });
  EXPECT_EQ(stop.kind, StopKind::Break);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(Row(screen, 2), "Choice (1-7):  12");
  EXPECT_EQ(Cursor(screen), (CursorAt{2, 18}));
  EXPECT_EQ(entry.keys.Remaining(), 0u);
  EXPECT_GE(entry.keys.discards, 1);
  EXPECT_EQ(entry.shapes.shapes.back(), CursorShape::Hidden);
}

// Keys typed after Enter, read in the same batch, belong to the next entry.
TEST(PromptedInput, KeysTypedAheadReachTheNextEntry) {
  HeadlessConsole headless;
  headless.Type("1\r22\r\x03");
  std::int16_t first = 0;
  std::int16_t second = 0;
  PromptedInput(headless.console, "", &first);
  PromptedInput(headless.console, "", &second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 22);
  std::string third;
  EXPECT_EQ(StopOf([&] { PromptedInput(headless.console, "", &third); }).kind, StopKind::Break);
}

TEST(PromptedInput, TypeAheadBehindABreakIsDiscarded) {
  HeadlessConsole headless;
  headless.Type("1\r\x03" "2\r");
  std::int16_t value = 0;
  PromptedInput(headless.console, "", &value);
  EXPECT_EQ(StopOf([&] { PromptedInput(headless.console, "", &value); }).kind, StopKind::Break);
  // Nothing typed before the break is left for a later entry.
  EXPECT_EQ(StopOf([&] { PromptedInput(headless.console, "", &value); }).error_number, 62);
  EXPECT_EQ(value, 1);
}

}  // namespace
}  // namespace velmarik
