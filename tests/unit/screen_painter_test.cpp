// The painter is checked the way a user sees its work: its bytes are played into a
// terminal emulator, which must then show what the screen model holds (each cell's
// character and colour on black, and the cursor). Beside that, the tests check what
// a change costs on the line: the bytes, the cursor moves, the scroll-region
// settings, and that nothing unchanged is sent again.
#include "console/terminal/screen_painter.hpp"
#include "console/terminal/terminal_description.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/cp437.hpp"
#include "console/screen.hpp"
#include "tests/support/emulated_screen.hpp"

namespace velmarik {
namespace {

using testing::EmulatedScreen;

// A fixed xterm-like description, so that the bytes do not depend on $TERM: the
// painter's own ANSI description, with background erase and without erase to the
// end of the row unless a test adds them.
TerminalStrings TestStrings(int colours = 16) {
  TerminalStrings strings = TerminalStrings::Ansi();
  strings.el.clear();
  strings.bce = true;
  if (colours < 16) {
    strings.setaf = "\x1b[3%p1%dm";
    strings.colours = colours;
  }
  return strings;
}

// The character a VT100-style terminal shows for a byte of its line-drawing set.
char32_t LineDrawingCharacter(char byte) {
  switch (byte) {
    case '`': return U'\u25C6';  // diamond
    case 'a': return U'\u2592';  // checkerboard
    case 'f': return U'\u00B0';  // degree
    case 'g': return U'\u00B1';  // plus or minus
    case 'j': return U'\u2518';  // lower right corner
    case 'k': return U'\u2510';  // upper right corner
    case 'l': return U'\u250C';  // upper left corner
    case 'm': return U'\u2514';  // lower left corner
    case 'n': return U'\u253C';  // crossing lines
    case 'o': return U'\u23BA';  // scan line 1
    case 'q': return U'\u2500';  // horizontal line
    case 's': return U'\u23BD';  // scan line 9
    case 't': return U'\u251C';  // tee pointing right
    case 'u': return U'\u2524';  // tee pointing left
    case 'v': return U'\u2534';  // tee pointing up
    case 'w': return U'\u252C';  // tee pointing down
    case 'x': return U'\u2502';  // vertical line
    case '~': return U'\u00B7';  // bullet
    default: return 0;
  }
}

// What a terminal shows for a cell's code: its Unicode character on a UTF-8
// terminal; else the terminal's line drawing for a box-drawing code that has one
// (the description's acsc names the terminal's byte), else the ASCII stand-in.
char32_t ShownCharacter(std::uint8_t code, GlyphEncoding encoding, const TerminalStrings& strings) {
  if (encoding == GlyphEncoding::Utf8) return Cp437ToUnicode(code);
  bool printable_ascii = code >= 32 && code <= 126;
  char letter = Cp437LineDrawingLetter(code);
  if (encoding == GlyphEncoding::LineDrawing && !printable_ascii && letter != '\0' &&
      !strings.smacs.empty()) {
    for (std::size_t i = 0; i + 1 < strings.acsc.size(); i += 2) {
      if (strings.acsc[i] == letter) return LineDrawingCharacter(strings.acsc[i + 1]);
    }
  }
  return static_cast<unsigned char>(Cp437Ascii(code));
}

// Codes that show as nothing but background.
bool LooksBlank(std::uint8_t code) { return code == 32 || code == 0 || code == 255; }

// What a stretch of the painter's bytes costs on the line, read with the sequences
// of TestStrings.
struct Cost {
  std::size_t bytes = 0;
  int moves = 0;            // cursor addresses and carriage returns
  int region_settings = 0;  // scroll regions set
  int erases = 0;           // clears to the end of the row
  int line_feeds = 0;
  int bells = 0;
  std::string text;         // the characters drawn, as sent
};

Cost CostOf(std::string_view out) {
  Cost cost;
  cost.bytes = out.size();
  std::size_t at = 0;
  while (at < out.size()) {
    char byte = out[at];
    if (byte == '\x1b' && at + 1 < out.size() && out[at + 1] == '[') {
      std::size_t end = at + 2;
      while (end < out.size() && !(out[end] >= 0x40 && out[end] <= 0x7E)) ++end;
      char final = end < out.size() ? out[end] : '\0';
      if (final == 'H') ++cost.moves;
      if (final == 'r') ++cost.region_settings;
      if (final == 'K') ++cost.erases;
      at = end + 1;
    } else if (byte == '\x1b') {
      at += 3;  // a character-set choice, ESC ( 0 or ESC ( B
    } else {
      if (byte == '\r') ++cost.moves;
      if (byte == '\n') ++cost.line_feeds;
      if (byte == '\a') ++cost.bells;
      if (byte != '\r' && byte != '\n' && byte != '\a') cost.text += byte;
      ++at;
    }
  }
  return cost;
}

// Bytes that leave an emulated terminal in a state the program knows nothing of:
// text in colours, bold and blinking, on a blue background, in a scroll region.
std::string Garbage(int rows, int columns, bool scroll_region) {
  std::string bytes = "\x1b[1;5;33;44m";
  for (int row = 1; row <= rows; ++row) {
    bytes += "\x1b[" + std::to_string(row) + ";1H";
    bytes += std::string(static_cast<std::size_t>(columns - 1), static_cast<char>('A' + row % 26));
  }
  if (scroll_region) bytes += "\x1b[3;9r";
  bytes += "\x1b[7;7H";
  return bytes;
}

// A terminal that shows the painter's bytes, and the model the painter mirrors. After
// Start the terminal shows the model's blank screen, drawn over garbage.
class PainterOnTerminal : public ::testing::Test {
 protected:
  void Start(TerminalStrings strings, GlyphEncoding encoding = GlyphEncoding::Utf8, int rows = kScreenRows,
             int columns = kScreenColumns) {
    strings_ = strings;
    encoding_ = encoding;
    painter_ = std::make_unique<ScreenPainter>(std::move(strings), encoding);
    painter_->SetTerminalSize(rows, columns);
    terminal_ = std::make_unique<EmulatedScreen>(rows, columns);
    model_ = std::make_unique<TextScreen>();
    model_->SetRecording(true);
    start_bytes_ = Repaint(Garbage(rows, columns, !strings_.csr.empty()));
  }
  void SetUp() override { Start(TestStrings()); }

  // The terminal shows `garbage`, then the painter draws the whole model over it.
  std::string Repaint(const std::string& garbage) {
    terminal_->Feed(garbage);
    model_->TakeChanges();
    std::string out;
    painter_->Repaint(*model_, out);
    painter_->MoveCursor(model_->CursorRow(), model_->CursorColumn(), out);
    terminal_->Feed(out);
    return out;
  }

  // What the terminal session sends after an update: the journal's changes, then the
  // cursor to the model's. Returns the bytes of the changes alone; all go to the
  // terminal.
  std::string Show() {
    std::string out;
    painter_->Paint(model_->TakeChanges(), out);
    std::string cursor;
    painter_->MoveCursor(model_->CursorRow(), model_->CursorColumn(), cursor);
    terminal_->Feed(out + cursor);
    return out;
  }

  // Writes `text` in the model at (row, column), as a print item that stays.
  void Put(int row, int column, const std::string& text) {
    model_->MoveCursor(row, column);
    model_->PrintString(text, ItemEnd::Stay);
  }
  // Puts the text and shows it; what showing it cost.
  Cost Write(int row, int column, const std::string& text) {
    Put(row, column, text);
    return CostOf(Show());
  }

  // Every cell of the terminal shows the model's character in the model's colour on
  // black (steady, and in bold only where an eight-colour terminal needs it for a
  // bright colour), and the cursor stands where the model's does.
  void ExpectShowsModel(const std::string& when = "") {
    std::ostringstream wrong;
    int faults = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const Cell& cell = model_->CellAt(row, column);
        EmulatedScreen::ShownCell shown = terminal_->CellAt(row, column);
        char32_t expected = ShownCharacter(cell.code, encoding_, strings_);
        bool blank = LooksBlank(cell.code);
        bool right = shown.code_point == expected || (blank && shown.code_point == U' ');
        int colour = cell.colour & 15;
        bool bold_expected = strings_.colours < 16 && colour >= 8;
        // The program's colours, never the terminal's own, which need not be white
        // on black.
        if (!blank) {
          right = right && !shown.default_foreground && shown.colour == colour && shown.bold == bold_expected;
        }
        right = right && !shown.default_background && shown.background == 0 && !shown.blinks;
        if (!right && faults++ < 5) {
          wrong << "row " << row << ", column " << column << ": the model holds code " << int{cell.code}
                << " in colour " << int{cell.colour} << ", the terminal shows U+" << std::hex
                << static_cast<unsigned>(shown.code_point) << std::dec << " in colour " << shown.colour
                << (shown.bold ? " bold" : "") << (shown.default_foreground ? " (its own)" : "") << " on "
                << shown.background << (shown.default_background ? " (its own)" : "") << "\n";
        }
      }
    }
    EXPECT_EQ(faults, 0) << when << "\n" << wrong.str() << terminal_->Dump();
    int cursor_column = model_->CursorColumn() > kScreenColumns ? kScreenColumns : model_->CursorColumn();
    EXPECT_EQ(terminal_->CursorPosition(), std::pair(model_->CursorRow(), cursor_column)) << when;
  }

  TerminalStrings strings_;
  GlyphEncoding encoding_ = GlyphEncoding::Utf8;
  std::unique_ptr<ScreenPainter> painter_;
  std::unique_ptr<EmulatedScreen> terminal_;
  std::unique_ptr<TextScreen> model_;
  std::string start_bytes_;  // the first repaint's
};

// --- The terminal shows the model, on every kind of terminal ---

struct TerminalKind {
  std::string name;
  int colours;
  bool background_erase;
  bool scroll_region;
  bool erase_to_end;
  GlyphEncoding encoding;
};

std::vector<TerminalKind> AllTerminalKinds() {
  std::vector<TerminalKind> kinds;
  const std::pair<GlyphEncoding, const char*> encodings[] = {
      {GlyphEncoding::Utf8, "Utf8"}, {GlyphEncoding::LineDrawing, "LineDrawing"}, {GlyphEncoding::Ascii, "Ascii"}};
  for (const auto& [encoding, encoding_name] : encodings) {
    for (int colours : {16, 8}) {
      for (bool bce : {true, false}) {
        for (bool csr : {true, false}) {
          for (bool el : {true, false}) {
            std::string name = std::string(encoding_name) + "_" + std::to_string(colours) + "Colours" +
                               (bce ? "_Bce" : "_NoBce") + (csr ? "_Region" : "_NoRegion") + (el ? "_El" : "_NoEl");
            kinds.push_back({name, colours, bce, csr, el, encoding});
          }
        }
      }
    }
  }
  return kinds;
}

void PrintTo(const TerminalKind& kind, std::ostream* out) { *out << kind.name; }

class PainterOnEveryTerminal : public PainterOnTerminal, public ::testing::WithParamInterface<TerminalKind> {
 protected:
  void SetUp() override {
    const TerminalKind& kind = GetParam();
    TerminalStrings strings = TestStrings(kind.colours);
    strings.bce = kind.background_erase;
    if (!kind.scroll_region) strings.csr.clear();
    if (kind.erase_to_end) strings.el = "\x1b[K";
    Start(strings, kind.encoding);
  }
};

TEST_P(PainterOnEveryTerminal, ShowsTheModelThroughASession) {
  ExpectShowsModel("after the first repaint over garbage");

  // A framed header in light blue, as the status header draws it.
  TextScreen& screen = *model_;
  screen.SetForeground(9);
  screen.PrintString("                      P A R K I N G  C I T A T I O N S  ", ItemEnd::Stay);
  screen.PrintString("version 1.0", ItemEnd::NewLine);
  screen.PrintString(std::string(80, '-'), ItemEnd::NewLine);
  screen.MoveCursor(24, 1);
  screen.PrintString(std::string(80, '-'), ItemEnd::Stay);
  screen.SetForeground(7);
  Show();
  ExpectShowsModel("after the header");

  // Every colour, the blinking ones too, and every code's glyph.
  screen.SetScrollArea(5, 23);
  for (int colour = 0; colour < 32; ++colour) {
    screen.SetForeground(colour);
    screen.PrintString("C" + std::to_string(colour), ItemEnd::Stay);
  }
  screen.SetForeground(7);
  screen.PrintString("", ItemEnd::NewLine);
  for (int code = 0; code < 256; ++code) screen.PutGlyph(static_cast<std::uint8_t>(code));
  screen.SetForeground(14);
  screen.PrintString("\xc9\xcd\xcd\xbb \xba\xb0\xb1\xb2\xdb\xba \xc8\xcd\xcd\xbc \xe9\x9c\xf1", ItemEnd::NewLine);
  screen.SetForeground(7);
  Show();
  ExpectShowsModel("after the colours and glyphs");

  // A listing that scrolls the area, in the colour the lines are written in.
  for (int line = 1; line <= 30; ++line) {
    screen.SetForeground(line % 3 == 0 ? 2 : 7);
    screen.PrintString("line " + std::to_string(line) + std::string(static_cast<std::size_t>(line), '*'),
                       ItemEnd::NewLine);
    if (line % 7 == 0) {
      Show();
      ExpectShowsModel("after listing line " + std::to_string(line));
    }
  }
  screen.SetForeground(7);
  Show();
  ExpectShowsModel("after the listing");

  // Shorter text over longer, blanks to the row's end, a bell, a cleared area.
  screen.MoveCursor(10, 1);
  screen.PrintString("short" + std::string(75, ' '), ItemEnd::Stay);
  screen.MoveCursor(11, 40);
  screen.PrintString("tail" + std::string(37, ' '), ItemEnd::NewLine);
  screen.Bell();
  Show();
  ExpectShowsModel("after the overwrites");
  screen.ClearScrollArea();
  screen.PrintString("cleared", ItemEnd::Stay);
  Show();
  ExpectShowsModel("after the clear");
  EXPECT_EQ(terminal_->BellCount(), 1);

  // A full repaint over garbage, as after a resize or the command interpreter.
  painter_->RequireRepaint();
  Repaint(Garbage(kScreenRows, kScreenColumns, !strings_.csr.empty()));
  ExpectShowsModel("after a repaint over garbage");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PainterOnEveryTerminal, ::testing::ValuesIn(AllTerminalKinds()),
                         [](const ::testing::TestParamInfo<TerminalKind>& info) { return info.param.name; });

// --- What a change costs ---

TEST_F(PainterOnTerminal, FullRepaintOfABlankScreenDrawsNoCell) {
  EXPECT_TRUE(ScreenPainter(TestStrings(), GlyphEncoding::Utf8).NeedsRepaint());
  EXPECT_FALSE(painter_->NeedsRepaint());
  // A terminal that erases in the current background shows black blanks after the
  // clear: the region is set once and no cell is sent.
  Cost cost = CostOf(start_bytes_);
  EXPECT_EQ(cost.text, "");
  EXPECT_EQ(cost.region_settings, 1);
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, FullRepaintWithoutBackgroundEraseDrawsEveryCell) {
  TerminalStrings strings = TestStrings();
  strings.bce = false;
  Start(strings);
  Put(2, 5, "Hi");
  painter_->RequireRepaint();
  Cost cost = CostOf(Repaint(Garbage(kScreenRows, kScreenColumns, true)));
  EXPECT_EQ(cost.text.size(), 25u * 80u);
  // Each row is reached with at most one move (the clear homes the cursor).
  EXPECT_LE(cost.moves, 25 + 1);
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, AfterARepaintNothingIsSentAgain) {
  Put(2, 5, "Hi");
  painter_->RequireRepaint();
  // With background erase only the cells that are not blank are drawn.
  EXPECT_EQ(CostOf(Repaint("")).text, "Hi");
  ExpectShowsModel();
  Put(2, 5, "Hi");
  EXPECT_EQ(Show(), "");
}

TEST_F(PainterOnTerminal, OneStringIsOneMoveAndItsText) {
  Cost cost = Write(3, 10, "HELLO");
  EXPECT_EQ(cost.text, "HELLO");
  EXPECT_EQ(cost.moves, 1);
  EXPECT_EQ(cost.bytes, std::string("\x1b[3;10H").size() + 5);
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, UnchangedCellsAreNotSentAgain) {
  Put(3, 10, "HELLO");
  Show();
  Put(3, 10, "HELLO");
  EXPECT_EQ(Show(), "");
  Cost cost = Write(3, 10, "HELP!");
  EXPECT_EQ(cost.text, "P!");
  EXPECT_EQ(cost.moves, 1);
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, BlanksInAnotherColourLookTheSame) {
  model_->SetForeground(2);
  model_->PrintString(std::string(80, ' '), ItemEnd::Stay);
  EXPECT_EQ(Show(), "");
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, TextContinuesWithoutAMove) {
  Put(4, 1, "AB");
  model_->PrintString("CD", ItemEnd::Stay);
  Cost cost = CostOf(Show());
  EXPECT_EQ(cost.text, "ABCD");
  EXPECT_EQ(cost.moves, 1);
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, ShortGapsAreSentAgainLongOnesSkipped) {
  struct Case {
    const char* row;
    const char* sent;
    int moves;
  };
  // Each row follows the one before it.
  const Case cases[] = {
      {"Xbcdefghijklmnopqrstuvwxyz", "X", 1},
      {"abcYefghijklmnopqrstuvwxyz", "abcY", 1},  // two unchanged cells cost less than a move
      {"AbcYefghijKlmnopqrstuvwxyz", "AK", 2},    // nine cost more
  };
  Put(5, 1, "abcdefghijklmnopqrstuvwxyz");
  Show();
  for (const Case& c : cases) {
    Cost cost = Write(5, 1, c.row);
    EXPECT_EQ(cost.text, c.sent) << c.row;
    EXPECT_EQ(cost.moves, c.moves) << c.row;
    ExpectShowsModel(c.row);
  }
}

TEST_F(PainterOnTerminal, AfterColumn80TheNextRowNeedsAMove) {
  Put(6, 79, "ab");
  model_->PrintString("c", ItemEnd::Stay);
  std::string out = Show();
  ExpectShowsModel();
  // The emulator wraps as xterm does, so it would show the same without the move;
  // terminals differ after column 80, and only an absolute move is safe there.
  EXPECT_NE(out.find("\x1b[7;1H"), std::string::npos) << out;
  EXPECT_EQ(CostOf(out).moves, 2);
}

TEST_F(PainterOnTerminal, ScrollSetsTheRegionOnceAndFeedsLines) {
  model_->SetScrollArea(5, 23);
  model_->MoveCursor(23, 1);
  model_->ScrollUp();
  Cost first = CostOf(Show());
  EXPECT_EQ(first.region_settings, 1);
  EXPECT_EQ(first.line_feeds, 1);
  model_->ScrollUp();
  model_->ScrollUp();
  Cost next = CostOf(Show());
  EXPECT_EQ(next.region_settings, 0);
  EXPECT_EQ(next.line_feeds, 2);
  EXPECT_EQ(next.moves, 0);
  ExpectShowsModel();
  model_->SetScrollArea(1, 24);
  model_->MoveCursor(24, 1);
  model_->ScrollUp();
  EXPECT_EQ(CostOf(Show()).region_settings, 1);
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, ScrolledTextIsNotSentAgain) {
  Put(5, 1, "top");
  Put(23, 1, "ABC");
  Show();
  model_->SetScrollArea(5, 23);
  model_->ScrollUp();
  Show();
  ExpectShowsModel();
  // The text now stands on row 22 and row 23 is blank, as in the model.
  Put(22, 1, "ABC");
  Put(23, 1, "   ");
  EXPECT_EQ(Show(), "");
  // The area's top row went out with the scroll: the row above the area did not
  // take it.
  model_->ResetScrollArea();
  EXPECT_EQ(Write(4, 1, "top").text, "top");
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, AListingCostsLittleMoreThanItsText) {
  model_->SetScrollArea(5, 23);
  model_->MoveCursor(23, 1);
  model_->PrintString("line one", ItemEnd::NewLine);
  model_->PrintString("line two", ItemEnd::NewLine);
  Cost cost = CostOf(Show());
  EXPECT_EQ(cost.text, "line oneline two");
  EXPECT_EQ(cost.region_settings, 1);
  EXPECT_EQ(cost.line_feeds, 2);
  EXPECT_LE(cost.moves, 2);
  // Besides the text: the region, two moves and the line feeds.
  EXPECT_LE(cost.bytes, cost.text.size() + std::string("\x1b[5;23r").size() +
                            2 * std::string("\x1b[23;1H").size() + 2);
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, ScrollWithoutBackgroundEraseDrawsTheNewRow) {
  TerminalStrings strings = TestStrings();
  strings.bce = false;
  Start(strings);
  model_->SetScrollArea(5, 23);
  model_->MoveCursor(23, 1);
  model_->PrintString("gone up", ItemEnd::NewLine);
  // The new bottom row would take the terminal's own background: it is drawn black.
  EXPECT_EQ(CostOf(Show()).text, "gone up" + std::string(80, ' '));
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, ScrollWithoutARegionRedrawsTheArea) {
  TerminalStrings strings = TestStrings();
  strings.csr.clear();
  Start(strings);
  Put(3, 1, "one");
  Put(4, 1, "two");
  Show();
  model_->SetScrollArea(3, 4);
  model_->ScrollUp();
  Cost cost = CostOf(Show());
  EXPECT_EQ(cost.region_settings, 0);
  EXPECT_EQ(cost.line_feeds, 0);
  EXPECT_EQ(cost.text, "two   ");
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, BlanksToTheEndOfTheRowAreOneErase) {
  TerminalStrings strings = TestStrings();
  strings.el = "\x1b[K";
  Start(strings);
  for (int row : {3, 4, 5}) {
    Put(row, 1, row == 3 ? "HELLO WORLD" : "ABCDEFGH");
  }
  Put(5, 60, "further right");
  Put(6, 76, "WXYZ");
  Show();
  struct Case {
    const char* what;
    int row;
    int column;
    std::string text;
    std::string sent;
    int erases;
  };
  const Case cases[] = {
      {"a cleared row", 3, 1, std::string(80, ' '), "", 1},
      {"text then blanks", 4, 1, "AB" + std::string(78, ' '), "", 1},
      // Text further right stays: the blanks are sent as they are.
      {"blanks before other text", 5, 1, "    ", "    ", 0},
      // A short tail is cheaper as blanks.
      {"a short tail", 6, 78, "   ", "  ", 0},
  };
  for (const Case& c : cases) {
    Cost cost = Write(c.row, c.column, c.text);
    EXPECT_EQ(cost.text, c.sent) << c.what;
    EXPECT_EQ(cost.erases, c.erases) << c.what;
    ExpectShowsModel(c.what);
  }
}

TEST_F(PainterOnTerminal, NoEraseWithoutBackgroundErase) {
  TerminalStrings strings = TestStrings();
  strings.el = "\x1b[K";
  strings.bce = false;
  Start(strings);
  Put(3, 1, "HELLO");
  Show();
  Put(3, 1, std::string(80, ' '));
  // An erase would show the terminal's own background, which need not be black.
  Cost cost = CostOf(Show());
  EXPECT_EQ(cost.erases, 0);
  EXPECT_EQ(cost.text, "     ");
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, BellRingsBetweenTheTextsAroundIt) {
  model_->PrintString("a", ItemEnd::Stay);
  model_->Bell();
  model_->PrintString("b", ItemEnd::Stay);
  std::string out = Show();
  EXPECT_EQ(terminal_->BellCount(), 1);
  EXPECT_LT(out.find('a'), out.find('\a'));
  EXPECT_LT(out.find('\a'), out.find('b'));
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, LineDrawingWithoutTheTerminalsSetFallsBackToAscii) {
  TerminalStrings strings = TestStrings();
  strings.acsc.clear();
  Start(strings, GlyphEncoding::LineDrawing);
  for (std::uint8_t code : {201, 205, 186, 1}) model_->PutGlyph(code);
  EXPECT_EQ(CostOf(Show()).text, "+-|o");
  ExpectShowsModel();
}

TEST_F(PainterOnTerminal, ControlCodesNeverReachTheTerminal) {
  for (GlyphEncoding encoding : {GlyphEncoding::Utf8, GlyphEncoding::LineDrawing, GlyphEncoding::Ascii}) {
    Start(TestStrings(), encoding);
    for (int code = 0; code < 32; ++code) model_->PutGlyph(static_cast<std::uint8_t>(code));
    model_->PutGlyph(127);
    model_->PutGlyph(155);  // the 8-bit control sequence introducer
    // Besides the painter's own sequences, only printable characters go out.
    Cost cost = CostOf(Show());
    EXPECT_EQ(cost.line_feeds + cost.bells, 0);
    for (char byte : cost.text) {
      auto value = static_cast<unsigned char>(byte);
      EXPECT_TRUE(value >= 32 && value != 127 && value != 155)
          << "encoding " << static_cast<int>(encoding) << " sent byte " << static_cast<int>(value);
    }
    ExpectShowsModel("encoding " + std::to_string(static_cast<int>(encoding)));
  }
}

TEST_F(PainterOnTerminal, CursorMoves) {
  // On a wider terminal, so that a column past the grid would show.
  Start(TestStrings(), GlyphEncoding::Utf8, 30, 100);
  std::string out;
  painter_->MoveCursor(11, 1, out);
  terminal_->Feed(out);
  EXPECT_EQ(terminal_->CursorPosition(), std::pair(11, 1));
  out.clear();
  painter_->MoveCursor(11, 1, out);
  EXPECT_EQ(out, "");
  // A PastEnd column shows at column 80.
  painter_->MoveCursor(12, kPastEnd, out);
  terminal_->Feed(out);
  EXPECT_EQ(terminal_->CursorPosition(), std::pair(12, 80));
  EXPECT_EQ(CostOf(out).moves, 1);
}

TEST_F(PainterOnTerminal, ReleaseGivesBackTheWholeScreen) {
  Start(TestStrings(), GlyphEncoding::Utf8, 30, 100);
  model_->SetScrollArea(5, 23);
  model_->MoveCursor(23, 1);
  model_->ScrollUp();
  Show();
  std::string out;
  painter_->ReleaseTerminal(out);
  terminal_->Feed(out);
  EXPECT_EQ(CostOf(out).region_settings, 1);
  // The terminal's own colours are back, and a line feed on its last row scrolls
  // the whole screen.
  terminal_->Feed("\x1b[1;1Hfirst\x1b[30;1Hlast\n");
  EXPECT_TRUE(terminal_->CellAt(29, 1).default_foreground);
  EXPECT_TRUE(terminal_->CellAt(29, 1).default_background);
  EXPECT_EQ(terminal_->RowTextTrimmed(29), "last");
  EXPECT_EQ(terminal_->RowTextTrimmed(1).find("first"), std::string::npos);
  // Released twice: the second time nothing is left to give back.
  out.clear();
  painter_->ReleaseTerminal(out);
  EXPECT_EQ(out, "");
  // Drawing again takes the colours over once more, but not the region.
  model_->ResetScrollArea();
  model_->PrintString("x", ItemEnd::Stay);
  Show();
  out.clear();
  painter_->ReleaseTerminal(out);
  terminal_->Feed(out + "\x1b[2;1Hy");
  EXPECT_EQ(CostOf(out).region_settings, 0);
  EXPECT_TRUE(terminal_->CellAt(2, 1).default_foreground);
  EXPECT_TRUE(terminal_->CellAt(2, 1).default_background);
}

TEST_F(PainterOnTerminal, RequireRepaint) {
  painter_->RequireRepaint();
  EXPECT_TRUE(painter_->NeedsRepaint());
}

}  // namespace
}  // namespace velmarik

namespace velmarik {
namespace {

TEST(TerminfoPadding, DelayMarksAreDroppedAndOtherTextKept) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"\x1b[H$<5>", "\x1b[H"},   {"$<2*/>\x1b[J", "\x1b[J"}, {"\x1b[%i%p1%dA$<1.5>", "\x1b[%i%p1%dA"},
      {"cost $5", "cost $5"},     {"$<>", "$<>"},             {"$<12", "$<12"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutPadding(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace velmarik
