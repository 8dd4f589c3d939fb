// Fuzzes the console's print items on the screen, the screen's character rules, and
// the painter that mirrors the grid to a terminal.
//
// Input: one byte choosing the terminal (its glyph encoding in the top two bits, its
// description in the low four), then a sequence of screen operations, each an
// operation byte and its arguments. Screen operations get valid arguments derived
// from the data, except one that passes raw arguments: it must either work or stop
// with error 5 leaving the screen unchanged.
// Now and then, and at the end, the journal goes through the painter, and its bytes
// must hold no control code but those of the painter's own sequences, line ends and
// the bells that were asked for. The bytes are also played into a terminal emulator,
// whose cells must then show the grid in the glyphs and colours of that terminal.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "console/program_stop.hpp"
#include "console/screen.hpp"
#include "console/terminal/screen_painter.hpp"
#include "tests/fuzz/fuzz_support.hpp"
#include "tests/support/emulated_screen.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using fuzzing::Expect;

// Hands out the fuzz input byte by byte; past its end every byte reads as 0.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return next_ >= size_; }
  std::uint8_t Byte() { return next_ < size_ ? data_[next_++] : 0; }
  std::string Text(std::size_t length) {
    std::string text;
    while (text.size() < length && !AtEnd()) text.push_back(static_cast<char>(Byte()));
    return text;
  }
  ItemEnd End() { return static_cast<ItemEnd>(Byte() % 3); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

// Every character that a cell can show on a UTF-8 terminal.
const std::set<char32_t>& Glyphs() {
  static const std::set<char32_t> glyphs = [] {
    std::set<char32_t> all;
    for (int code = 0; code < 256; ++code) all.insert(Cp437ToUnicode(static_cast<std::uint8_t>(code)));
    return all;
  }();
  return glyphs;
}

// Reads one UTF-8 character at `at`; false when the bytes are not a well-formed one.
bool ReadUtf8(std::string_view bytes, std::size_t& at, char32_t& character) {
  auto lead = static_cast<std::uint8_t>(bytes[at]);
  int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > bytes.size()) return false;
  std::optional<char32_t> decoded = DecodeUtf8(bytes.substr(at, length));
  if (!decoded) return false;
  character = *decoded;
  at += length;
  return true;
}

// The painter's output read as terminal input: printable text, ESC sequences (CSI
// and the character-set choices), CR, LF and BEL. Any other control byte, C1 code or
// malformed UTF-8 would come from the data and fails the check. Returns the number
// of bells.
int CheckTerminalBytes(std::string_view out, GlyphEncoding encoding) {
  int bells = 0;
  std::size_t at = 0;
  while (at < out.size()) {
    auto byte = static_cast<std::uint8_t>(out[at]);
    if (byte == 0x1B) {
      Expect(at + 1 < out.size(), "a lone ESC ends the painter's output");
      char kind = out[at + 1];
      at += 2;
      if (kind == '[') {
        while (at < out.size() && out[at] >= 0x30 && out[at] <= 0x3F) ++at;
        while (at < out.size() && out[at] >= 0x20 && out[at] <= 0x2F) ++at;
        Expect(at < out.size() && out[at] >= 0x40 && out[at] <= 0x7E, "an unfinished CSI sequence");
        ++at;
      } else if (kind == '(') {
        Expect(at < out.size() && (out[at] == '0' || out[at] == 'B'), "an unknown character set");
        ++at;
      } else {
        fuzzing::Fail("an ESC that starts no sequence of the painter");
      }
      continue;
    }
    if (byte == '\r' || byte == '\n') {
      ++at;
      continue;
    }
    if (byte == 0x07) {
      ++bells;
      ++at;
      continue;
    }
    Expect(byte >= 0x20 && byte != 0x7F, "a control code in the painter's output");
    if (byte < 0x80) {
      ++at;
      continue;
    }
    Expect(encoding == GlyphEncoding::Utf8, "a byte above 127 on a terminal without UTF-8");
    char32_t character = 0;
    Expect(ReadUtf8(out, at, character), "malformed UTF-8 in the painter's output");
    Expect(character >= 0xA0, "a C1 control code in the painter's output");
    Expect(Glyphs().count(character) == 1, "a character that is no glyph of a cell");
  }
  return bells;
}

// A 25x80 terminal emulator that the painter's bytes are played into, and what it
// should show for each cell with the painter's encoding and description.
class Emulator {
 public:
  Emulator(GlyphEncoding encoding, const TerminalStrings& strings)
      : terminal_(kScreenRows, kScreenColumns), encoding_(encoding), colours_(strings.colours) {
    for (std::size_t i = 0; i + 1 < strings.acsc.size(); i += 2) {
      auto letter = static_cast<unsigned char>(strings.acsc[i]);
      if (letter < 128) line_drawing_[letter] = strings.acsc[i + 1];
    }
  }

  void Play(const std::string& bytes) { terminal_.Feed(bytes); }

  // Every cell shows the glyph of the grid's cell, in its colour unless it looks blank.
  void ExpectShows(const TextScreen& screen) const {
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& cell = screen.CellAt(row, column);
        testing::EmulatedScreen::ShownCell shown = terminal_.CellAt(row, column);
        char32_t character = shown.code_point;
        // Codes 0, 32 and 255 all look blank, and the painter may erase them as blanks.
        bool blank = cell.code == 32 || cell.code == 0 || cell.code == 255;
        char32_t expected = ExpectedGlyph(cell.code);
        if (character != expected && !(blank && character == U' ')) {
          std::fprintf(stderr, "row %d, column %d: the grid holds code %d (U+%04X), the terminal shows U+%04X\n",
                       row, column, cell.code, static_cast<unsigned>(expected),
                       static_cast<unsigned>(character));
          fuzzing::Fail("the terminal shows another glyph");
        }
        if (!blank && !ShowsColour(shown, cell.colour)) {
          std::fprintf(stderr, "row %d, column %d: the grid holds colour %d\n", row, column, cell.colour);
          fuzzing::Fail("the terminal shows another colour");
        }
        Expect(shown.background == 0, "the terminal shows a background that is not black");
      }
    }
  }

 private:
  // The character that the emulator shows for a byte of its line-drawing set, read
  // back from a scratch emulator once.
  static char32_t LineDrawingGlyph(char byte) {
    static const std::vector<char32_t> glyphs = [] {
      std::vector<char32_t> all(128, 0);
      testing::EmulatedScreen scratch(kScreenRows, kScreenColumns);
      for (int code = 32; code < 127; ++code) {
        scratch.Feed("\x1b[H\x1b(0" + std::string(1, static_cast<char>(code)) + "\x1b(B");
        all[code] = scratch.CellCodePoint(1, 1);
      }
      return all;
    }();
    auto code = static_cast<unsigned char>(byte);
    return code < 128 ? glyphs[code] : 0;
  }

  char32_t ExpectedGlyph(std::uint8_t code) const {
    switch (encoding_) {
      case GlyphEncoding::Utf8:
        return Cp437ToUnicode(code);
      case GlyphEncoding::LineDrawing:
        if (code < 32 || code > 126) {
          char letter = Cp437LineDrawingLetter(code);
          char byte = letter != '\0' ? line_drawing_[static_cast<unsigned char>(letter)] : '\0';
          if (byte != '\0') return LineDrawingGlyph(byte);
        }
        return static_cast<unsigned char>(Cp437Ascii(code));
      case GlyphEncoding::Ascii:
        return static_cast<unsigned char>(Cp437Ascii(code));
    }
    return 0;
  }

  // A terminal of 16 colours shows bright ones as colours 8-15; one of eight shows
  // them in bold. Either way the colour is the program's, not the terminal's own.
  bool ShowsColour(const testing::EmulatedScreen::ShownCell& shown, std::uint8_t colour) const {
    bool bright = (colour & 8) != 0;
    return !shown.default_foreground && shown.colour == (colour & 15) && shown.bold == (colours_ < 16 && bright);
  }

  testing::EmulatedScreen terminal_;
  GlyphEncoding encoding_;
  int colours_;
  char line_drawing_[128] = {};
};

// Everything of the screen that an operation could change.
struct ScreenState {
  std::string dump;
  int row, column, top, bottom, colour;
  std::uint64_t scrolls;
  bool operator==(const ScreenState&) const = default;
};

ScreenState StateOf(const TextScreen& screen) {
  std::string cells;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = screen.CellAt(row, column);
      cells.push_back(static_cast<char>(cell.code));
      cells.push_back(static_cast<char>(cell.colour));
    }
  }
  return {cells, screen.CursorRow(), screen.CursorColumn(), screen.ScrollTop(),
          screen.ScrollBottom(), screen.Foreground(), screen.ScrollCount()};
}

// The terminal's description, from the low four bits of the choice byte.
TerminalStrings ChosenStrings(std::uint8_t choice) {
  TerminalStrings strings = TerminalStrings::Ansi();
  if ((choice & 1) != 0) strings.bce = true;
  if ((choice & 2) != 0) {  // eight colours: bright ones need bold
    strings.colours = 8;
    strings.setaf = "\x1b[3%p1%dm";
  }
  if ((choice & 4) != 0) strings.csr.clear();  // the painter redraws scrolled rows instead
  if ((choice & 8) != 0) strings.el.clear();   // blanks are written out
  return strings;
}

// The operation with raw arguments: the screen either takes them or stops with
// error 5, and then nothing has changed.
void RawOperation(TextScreen& screen, ByteReader& reader) {
  std::uint8_t which = reader.Byte() % 3;
  int first = static_cast<std::int8_t>(reader.Byte());
  int second = static_cast<std::int8_t>(reader.Byte());
  ScreenState before = StateOf(screen);
  try {
    if (which == 0) screen.MoveCursor(first, second);
    if (which == 1) screen.SetScrollArea(first, second);
    if (which == 2) screen.SetForeground(first);
  } catch (const ProgramStop& stop) {
    Expect(stop.kind == StopKind::Error && stop.error_number == 5, "a bad argument gives no error 5");
    Expect(StateOf(screen) == before, "a refused argument changed the screen");
  }
}

int CountBells(const std::vector<ScreenChange>& changes) {
  int bells = 0;
  for (const ScreenChange& change : changes) bells += change.kind == ScreenChange::Kind::Bell;
  return bells;
}

void Run(const std::uint8_t* data, std::size_t size) {
  ByteReader reader(data, size);
  std::uint8_t choice = reader.Byte();
  GlyphEncoding encoding = static_cast<GlyphEncoding>((choice >> 6) % 3);
  TerminalStrings strings = ChosenStrings(choice);
  ScreenPainter painter(strings, encoding);
  painter.SetTerminalSize(kScreenRows, kScreenColumns);
  Emulator emulator(encoding, strings);

  // The number items are the console's; everything else works on its screen.
  testing::HeadlessConsole headless;
  Console& console = headless.console;
  TextScreen& screen = console.Screen();
  screen.SetRecording(true);
  std::string out;
  painter.Repaint(screen, out);
  auto paint = [&] {
    std::vector<ScreenChange> changes = screen.TakeChanges();
    std::string bytes;
    painter.Paint(changes, bytes);
    Expect(CheckTerminalBytes(bytes, encoding) == CountBells(changes), "bells differ from those asked for");
    emulator.Play(bytes);
    emulator.ExpectShows(screen);
  };
  Expect(CheckTerminalBytes(out, encoding) == 0, "a repaint rang the bell");
  emulator.Play(out);

  while (!reader.AtEnd()) {
    switch (reader.Byte() % 13) {
      case 0: {
        std::string text = reader.Text(reader.Byte() % 100);
        screen.PrintString(text, reader.End());
        break;
      }
      case 1: {
        std::uint8_t bytes[4] = {reader.Byte(), reader.Byte(), reader.Byte(), reader.Byte()};
        float value = 0;
        std::memcpy(&value, bytes, sizeof value);
        console.PrintSingle(value, reader.End());
        break;
      }
      case 2: {
        auto value = static_cast<std::int16_t>(reader.Byte() | (reader.Byte() << 8));
        console.PrintWholeNumber(value, reader.End());
        break;
      }
      case 3:
        screen.WriteCharacter(reader.Byte());
        break;
      case 4: {
        // A row inside the scroll area, or row 25, which is always valid.
        int span = screen.ScrollBottom() - screen.ScrollTop() + 1;
        int pick = reader.Byte() % (span + 1);
        int row = pick == span ? kScreenRows : screen.ScrollTop() + pick;
        screen.MoveCursor(row, 1 + reader.Byte() % kScreenColumns);
        break;
      }
      case 5: {
        int top = 1 + reader.Byte() % kScreenRows;
        int bottom = top + reader.Byte() % (kScreenRows - top + 1);
        screen.SetScrollArea(top, bottom);
        break;
      }
      case 6:
        screen.ResetScrollArea();
        break;
      case 7:
        screen.ClearScreen();
        break;
      case 8:
        screen.ClearScrollArea();
        break;
      case 9:
        screen.SetForeground(reader.Byte() % 32);
        break;
      case 10:
        RawOperation(screen, reader);
        break;
      case 11:
        screen.PutGlyph(reader.Byte());
        break;
      case 12:
        paint();
        break;
    }
    Expect(screen.CursorRow() >= 1 && screen.CursorRow() <= kScreenRows, "cursor row off the grid");
    Expect(screen.CursorColumn() >= 1 && screen.CursorColumn() <= kPastEnd, "cursor column off the grid");
  }
  paint();
}

}  // namespace
}  // namespace velmarik

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmarik::Run(data, size);
  return 0;
}
