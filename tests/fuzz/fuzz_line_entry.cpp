// Fuzzes line entry with any keys, editing keys included, and checks that the
// screen shows the line as it is stored.
//
// Input: four setting bytes (the scroll area's top and height, the entry's row in
// it, its column), one for the colour and the KeepLine option, then the keys: a byte
// is the key of that code, except 255, which makes the next byte a named key (an
// arrow, Home, Del, a function key ...). Enter follows the last key. The screen is
// filled with dots first. The line that a LineEditor makes of the same batches of
// keys must then stand on the screen from the entry's start, wrapped at column 80 and
// moved up by every scroll, with blanks where a longer line was drawn before and the
// dots untouched behind that; the cursor must stand where the editor's cursor says.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "console/input_conversion.hpp"
#include "console/keys.hpp"
#include "console/line_editor.hpp"
#include "console/program_stop.hpp"
#include "console/prompted_input.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using fuzzing::Expect;

constexpr std::size_t kBatchSize = 16;  // the keys line entry takes at a time
constexpr std::uint8_t kDot = '.';

struct Setting {
  int top = 1;
  int bottom = 24;
  int row = 1;
  int column = 1;
  int colour = 7;
  bool keep_line = false;
};

std::vector<Key> DecodeKeys(const std::uint8_t* data, std::size_t size) {
  constexpr int kNamedKeys = static_cast<int>(KeyName::Unknown);  // Up .. Unknown
  std::vector<Key> keys;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != 255 || i + 1 == size) {
      if (data[i] != kEnterCode) keys.push_back(CodeKey(data[i]));
      continue;
    }
    std::uint8_t pick = data[++i];
    auto name = static_cast<KeyName>(1 + pick % kNamedKeys);
    std::uint8_t code = 0;
    if (name == KeyName::Function || name == KeyName::ModifiedFunction) code = 1 + (pick / kNamedKeys) % 12;
    if (name == KeyName::Alt) code = static_cast<std::uint8_t>('a' + (pick / kNamedKeys) % 26);
    keys.push_back(Key{name, code});
  }
  return keys;
}

// What the editor makes of the keys in the batches that line entry reads, and the
// longest line drawn at the end of a batch.
struct Model {
  std::string line;
  std::size_t cursor = 0;
  std::size_t longest_drawn = 0;
  EditOutcome outcome = EditOutcome::Continue;
};

Model Edit(const std::vector<Key>& keys) {
  LineEditor editor;
  Model model;
  for (std::size_t at = 0; at < keys.size(); at += kBatchSize) {
    std::size_t count = std::min(kBatchSize, keys.size() - at);
    BatchResult batch = editor.ApplyKeys(std::span<const Key>(keys).subspan(at, count));
    model.longest_drawn = std::max(model.longest_drawn, editor.Line().size());
    model.outcome = batch.outcome;
    if (batch.outcome != EditOutcome::Continue) break;
  }
  model.line = editor.Line();
  model.cursor = editor.Cursor();
  return model;
}

// Where index `index` of the line stands now: the start's row moved up by the
// scrolls since; row 0 when it has left the scroll area.
struct Place {
  int row;
  int column;
};

Place PlaceOf(const Setting& setting, std::size_t index, std::uint64_t scrolls) {
  std::size_t offset = static_cast<std::size_t>(setting.column - 1) + index;
  long row = setting.row + static_cast<long>(offset / kScreenColumns) - static_cast<long>(scrolls);
  int column = static_cast<int>(offset % kScreenColumns) + 1;
  return Place{row < setting.top ? 0 : static_cast<int>(row), column};
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return;
  Setting setting;
  setting.top = 1 + data[0] % kScreenRows;
  setting.bottom = setting.top + data[1] % (kScreenRows - setting.top + 1);
  setting.row = setting.top + data[2] % (setting.bottom - setting.top + 1);
  setting.column = 1 + data[3] % kScreenColumns;
  setting.colour = data[4] % 16;
  setting.keep_line = (data[4] & 0x80) != 0;
  std::vector<Key> keys = DecodeKeys(data + 5, size - 5);
  keys.push_back(CodeKey(kEnterCode));
  Model model = Edit(keys);
  // The editor may stop earlier, at a break key; keys after it stay unread.
  bool converts = model.outcome == EditOutcome::Accept &&
                  ConvertText(model.line).status == ConversionStatus::Ok;

  testing::HeadlessConsole headless;
  TextScreen& screen = headless.console.Screen();
  screen.ResetScrollArea();
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      screen.PlaceCursor(row, column);
      screen.PutGlyph(kDot);
    }
  }
  screen.SetScrollArea(setting.top, setting.bottom);
  screen.SetForeground(setting.colour);
  screen.MoveCursor(setting.row, setting.column);
  std::uint64_t scrolls_before = screen.ScrollCount();
  for (const Key& key : keys) headless.keys.Add(key);
  // A line that does not convert is asked for again, below the messages: the empty
  // line ends that, and the screen is not checked.
  if (!converts) headless.keys.Add(CodeKey(kEnterCode));

  std::string text;
  bool broke = false;
  try {
    PromptedInput(headless.console, "", &text, InputOptions{.question_mark = false, .keep_line = setting.keep_line});
  } catch (const ProgramStop& stop) {
    Expect(stop.kind == StopKind::Break && model.outcome == EditOutcome::Break, "line entry stopped otherwise than by a break");
    broke = true;
  }
  Expect(broke == (model.outcome == EditOutcome::Break), "a break key did not stop the entry");
  if (!broke && !converts) return;
  if (!broke) Expect(text == ConvertText(model.line).value, "entry stored another text");

  std::uint64_t scrolls = screen.ScrollCount() - scrolls_before;
  for (std::size_t index = 0; index < model.longest_drawn + kScreenColumns; ++index) {
    Place place = PlaceOf(setting, index, scrolls);
    if (place.row == 0 || place.row > setting.bottom) continue;
    const Cell& cell = screen.CellAt(place.row, place.column);
    if (index < model.line.size()) {
      Expect(cell.code == static_cast<std::uint8_t>(model.line[index]), "the screen shows another character of the line");
      Expect(cell.colour == setting.colour, "the line is not shown in the current colour");
    } else if (index < model.longest_drawn) {
      Expect(cell.code == ' ', "a cell the line no longer covers is not blanked");
    } else {
      // Behind the line the cells keep their dots, unless a scroll brought the row in.
      bool scrolled_in = place.row + static_cast<long>(scrolls) > setting.bottom;
      Expect(cell.code == (scrolled_in ? ' ' : kDot), "line entry changed a cell behind the line");
    }
  }

  // The cursor: at the end of the text after a break, else at the editor's cursor,
  // and without KeepLine one row further down, at column 1. Should the line end
  // have scrolled, its scroll is already counted and has moved the index up a row.
  Place cursor = PlaceOf(setting, broke ? model.line.size() : model.cursor, scrolls);
  if (cursor.row == 0) return;
  if (!broke && !setting.keep_line) cursor = Place{cursor.row + 1, 1};
  Expect(screen.CursorRow() == cursor.row && screen.CursorColumn() == cursor.column,
         "the cursor stands elsewhere than the editor's cursor");
}

}  // namespace
}  // namespace velmarik

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmarik::Run(data, size);
  return 0;
}
