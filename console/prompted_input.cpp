#include "console/prompted_input.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "console/console.hpp"
#include "console/input_conversion.hpp"
#include "console/line_editor.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

namespace {

// Keys are taken in batches of at most this many and drawn once per batch.
constexpr std::size_t kBatchSize = 16;

// Where one character of the entry line stands on the screen.
struct Place {
  int row = 0;  // 0: scrolled out of the scroll area, no longer on the screen
  int column = 0;
};

// The entry line on the screen: the cell of every index drawn so far, kept up to
// date when the scroll area scrolls. A place depends only on its index, so the
// places of a longer line stay valid when it shrinks and grows again. The cursor is
// never left PastEnd: the place after column 80 is column 1 of the next row, reached
// by a NewLineStep, as the screen's line end rules give it.
class EntryView {
 public:
  explicit EntryView(TextScreen& screen) : screen_(screen) {
    if (screen_.IsPastEnd()) StepToNewLine();
    places_.push_back(Place{screen_.CursorRow(), screen_.CursorColumn()});
  }

  // Draws the line again from `first_changed` on, blanks the cells that it no
  // longer covers, and puts the cursor at index `cursor`.
  void Redraw(const std::string& line, std::size_t first_changed, std::size_t cursor) {
    std::size_t from = std::min(first_changed, line.size());
    for (std::size_t index = from; index < line.size(); ++index) {
      PutAt(index, static_cast<std::uint8_t>(line[index]));
    }
    for (std::size_t index = line.size(); index < shown_length_; ++index) {
      PutAt(index, ' ');
    }
    shown_length_ = line.size();
    MoveTo(cursor);
  }

  // Puts the cursor at the place of `index`, finding the places up to it if needed.
  void MoveTo(std::size_t index) {
    while (index >= places_.size()) Extend();
    const Place& place = places_[index];
    int row = place.row == 0 ? screen_.ScrollTop() : place.row;
    int column = place.row == 0 ? 1 : place.column;
    if (screen_.CursorRow() != row || screen_.CursorColumn() != column) {
      screen_.PlaceCursor(row, column);
    }
  }

 private:
  void PutAt(std::size_t index, std::uint8_t code) {
    MoveTo(index);
    if (places_[index].row != 0) screen_.PutGlyph(code);
  }

  // Finds the place of the next index, right after the last one known.
  void Extend() {
    const Place last = places_.back();
    if (last.row == 0) {
      places_.push_back(last);
      return;
    }
    screen_.PlaceCursor(last.row, last.column + 1);
    if (screen_.IsPastEnd()) StepToNewLine();
    places_.push_back(Place{screen_.CursorRow(), screen_.CursorColumn()});
  }

  // A NewLineStep; when it scrolls the area, the places inside it move up a row.
  void StepToNewLine() {
    std::uint64_t scrolls = screen_.ScrollCount();
    screen_.NewLineStep();
    if (screen_.ScrollCount() == scrolls) return;
    for (Place& place : places_) {
      if (place.row < screen_.ScrollTop() || place.row > screen_.ScrollBottom()) continue;
      place.row = place.row == screen_.ScrollTop() ? 0 : place.row - 1;
    }
  }

  TextScreen& screen_;
  std::vector<Place> places_;
  std::size_t shown_length_ = 0;
};

// Prints the prompt, edits one line on the screen until Enter, and returns it.
std::string EditLine(Console& console, std::string_view prompt, InputOptions options) {
  TextScreen& screen = console.Screen();
  LineEditor editor;
  std::optional<EntryView> view;
  {
    ScreenUpdate update(screen);
    screen.WriteText(prompt);
    if (options.question_mark) screen.WriteText("? ");
    view.emplace(screen);
  }
  bool insert_mode = editor.IsInsertMode();
  console.Terminal().SetCursorShape(CursorShape::Underline);
  while (true) {
    std::vector<Key> keys = console.Keys().ReadKeys(kBatchSize);
    BatchResult batch;
    {
      ScreenUpdate update(screen);
      batch = editor.ApplyKeys(keys);
      for (int i = 0; i < batch.beeps; ++i) screen.Bell();
      view->Redraw(editor.Line(), batch.first_changed, editor.Cursor());
      if (batch.outcome == EditOutcome::Accept && !options.keep_line) screen.NewLineStep();
      if (batch.outcome == EditOutcome::Break) view->MoveTo(editor.Line().size());
    }
    if (batch.outcome == EditOutcome::Accept) {
      // Keys typed after the Enter belong to the next entry.
      console.Keys().PutBack(std::span<const Key>(keys).subspan(batch.consumed));
      console.Terminal().SetCursorShape(CursorShape::Hidden);
      return editor.Line();
    }
    if (batch.outcome == EditOutcome::Break) {
      console.Keys().DiscardWaiting();
      console.Terminal().SetCursorShape(CursorShape::Hidden);
      BreakStop();
    }
    if (editor.IsInsertMode() != insert_mode) {
      insert_mode = editor.IsInsertMode();
      console.Terminal().SetCursorShape(insert_mode ? CursorShape::Block : CursorShape::Underline);
    }
  }
}

// Converts the line and stores the value; nothing is stored when it does not convert.
ConversionStatus Store(const std::string& line, InputTarget target) {
  struct Storer {
    const std::string& line;
    ConversionStatus operator()(std::int16_t* integer) const {
      Conversion<std::int16_t> result = ConvertInteger(line);
      if (result.status == ConversionStatus::Ok) *integer = result.value;
      return result.status;
    }
    ConversionStatus operator()(float* single) const {
      Conversion<float> result = ConvertSingle(line);
      if (result.status == ConversionStatus::Ok) *single = result.value;
      return result.status;
    }
    ConversionStatus operator()(FixedField field) const {
      Conversion<std::string> result = ConvertText(line);
      if (result.status != ConversionStatus::Ok) return result.status;
      std::size_t count = std::min(field.size, result.value.size());
      std::memcpy(field.data, result.value.data(), count);
      std::memset(field.data + count, ' ', field.size - count);
      return result.status;
    }
    ConversionStatus operator()(std::string* text) const {
      Conversion<std::string> result = ConvertText(line);
      if (result.status == ConversionStatus::Ok) *text = std::move(result.value);
      return result.status;
    }
  };
  return std::visit(Storer{line}, target);
}

// The messages after an entry that did not convert, each line ended by a NewLineStep.
void ShowRetryMessages(TextScreen& screen, ConversionStatus status) {
  ScreenUpdate update(screen);
  screen.NewLineStep();
  if (status == ConversionStatus::Overflow || status == ConversionStatus::TypeMismatch) {
    // The texts of the run-time errors 6 and 13, here only shown.
    screen.WriteText(ErrorMessage(status == ConversionStatus::Overflow ? 6 : 13));
    screen.NewLineStep();
  }
  screen.WriteText("Redo from start");
  screen.NewLineStep();
}

}  // namespace

void PromptedInput(Console& console, std::string_view prompt, InputTarget target,
                   InputOptions options) {
  while (true) {
    std::string line = EditLine(console, prompt, options);
    ConversionStatus status = Store(line, target);
    if (status == ConversionStatus::Ok) return;
    ShowRetryMessages(console.Screen(), status);
  }
}

}  // namespace velmarik
