#include "console/screen_painter.hpp"
#include "console/terminfo.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/screen.hpp"

namespace velmarik {
namespace {

// A fixed xterm-like description, so that the bytes do not depend on $TERM.
TerminalStrings TestStrings(int colours = 16) {
  TerminalStrings strings;
  strings.clear = "\x1b[H\x1b[2J";
  strings.cup = "\x1b[%i%p1%d;%p2%dH";
  strings.cr = "\r";
  strings.csr = "\x1b[%i%p1%d;%p2%dr";
  strings.ind = "\n";
  strings.bel = "\a";
  strings.sgr0 = "\x1b[m";
  strings.bold = "\x1b[1m";
  strings.setaf = colours >= 16 ? "\x1b[%?%p1%{8}%<%t3%p1%d%e9%p1%{8}%-%d%;m" : "\x1b[3%p1%dm";
  strings.setab = "\x1b[4%p1%dm";
  strings.smacs = "\x1b(0";
  strings.rmacs = "\x1b(B";
  strings.acsc = "``aaffggjjkkllmmnnooqqssttuuvvwwxx~~";
  strings.colours = colours;
  strings.bce = true;
  return strings;
}

ScreenChange Text(int row, int column, const std::string& text, std::uint8_t colour = 7) {
  ScreenChange change;
  change.kind = ScreenChange::Kind::Cells;
  change.row = row;
  change.column = column;
  for (char byte : text) change.cells.push_back(Cell{static_cast<std::uint8_t>(byte), colour});
  return change;
}

ScreenChange Scroll(int top, int bottom, std::uint8_t colour = 7) {
  ScreenChange change;
  change.kind = ScreenChange::Kind::Scroll;
  change.row = top;
  change.bottom = bottom;
  change.colour = colour;
  return change;
}

ScreenChange Bell() {
  ScreenChange change;
  change.kind = ScreenChange::Kind::Bell;
  return change;
}

// A painter that has drawn the blank start screen; `Paint` returns the bytes of one
// journal.
class ScreenPainterTest : public ::testing::Test {
 protected:
  void Start(TerminalStrings strings, GlyphEncoding encoding = GlyphEncoding::Utf8) {
    painter_ = std::make_unique<ScreenPainter>(std::move(strings), encoding);
    std::string ignored;
    painter_->Repaint(blank_, ignored);
    painter_->ForgetCursor();
  }
  void SetUp() override { Start(TestStrings()); }
  std::string Paint(const std::vector<ScreenChange>& changes) {
    std::string out;
    painter_->Paint(changes, out);
    return out;
  }

  TextScreen blank_;
  std::unique_ptr<ScreenPainter> painter_;
};

TEST_F(ScreenPainterTest, FullRepaintOfABlankScreenClearsOnly) {
  ScreenPainter painter(TestStrings(), GlyphEncoding::Utf8);
  EXPECT_TRUE(painter.NeedsRepaint());
  std::string out;
  painter.Repaint(blank_, out);
  EXPECT_EQ(out, "\x1b[m\x1b[1;25r\x1b[37m\x1b[40m\x1b[H\x1b[2J");
  EXPECT_FALSE(painter.NeedsRepaint());
}

TEST_F(ScreenPainterTest, FullRepaintDrawsEveryCellWithoutBackgroundErase) {
  TerminalStrings strings = TestStrings();
  strings.bce = false;
  ScreenPainter painter(strings, GlyphEncoding::Utf8);
  std::string out;
  painter.Repaint(blank_, out);
  // 25 rows of 80 blanks, each row reached with one cursor move.
  EXPECT_EQ(std::count(out.begin(), out.end(), ' '), 25 * 80);
  EXPECT_NE(out.find("\x1b[25;1H" + std::string(80, ' ')), std::string::npos);
}

TEST_F(ScreenPainterTest, FullRepaintShowsTheGrid) {
  TextScreen screen;
  screen.MoveCursor(2, 5);
  screen.PrintString("Hi", ItemEnd::Stay);
  std::string out;
  painter_->Repaint(screen, out);
  EXPECT_NE(out.find("\x1b[2;5HHi"), std::string::npos) << out;
  EXPECT_TRUE(Paint({Text(2, 5, "Hi")}).empty());
}

TEST_F(ScreenPainterTest, OneStringIsAMoveAndItsText) {
  EXPECT_EQ(Paint({Text(3, 10, "HELLO")}), "\x1b[3;10HHELLO");
}

TEST_F(ScreenPainterTest, UnchangedCellsAreNotSentAgain) {
  Paint({Text(3, 10, "HELLO")});
  EXPECT_EQ(Paint({Text(3, 10, "HELLO")}), "");
  EXPECT_EQ(Paint({Text(3, 10, "HELP!")}), "\x1b[3;13HP!");
}

TEST_F(ScreenPainterTest, BlanksInAnotherColourLookTheSame) {
  EXPECT_EQ(Paint({Text(1, 1, std::string(80, ' '), 2)}), "");
}

TEST_F(ScreenPainterTest, TextContinuesWithoutAMove) {
  EXPECT_EQ(Paint({Text(4, 1, "AB"), Text(4, 3, "CD")}), "\x1b[4;1HABCD");
}

TEST_F(ScreenPainterTest, ShortGapsAreSentAgainLongOnesSkipped) {
  Paint({Text(5, 1, "abcdefghijklmnopqrstuvwxyz")});
  EXPECT_EQ(Paint({Text(5, 1, "Xbcdefghijklmnopqrstuvwxyz")}), "\rX");
  EXPECT_EQ(Paint({Text(5, 1, "abcYefghijklmnopqrstuvwxyz")}), "\rabcY");
  EXPECT_EQ(Paint({Text(5, 1, "AbcYefghijKlmnopqrstuvwxyz")}), "\rA\x1b[5;11HK");
}

TEST_F(ScreenPainterTest, AfterColumn80TheNextRowNeedsAMove) {
  EXPECT_EQ(Paint({Text(6, 79, "ab"), Text(7, 1, "c")}), "\x1b[6;79Hab\x1b[7;1Hc");
}

TEST_F(ScreenPainterTest, SixteenColourTerminalUsesBrightColours) {
  EXPECT_EQ(Paint({Text(1, 1, "A", 9), Text(1, 2, "B", 2), Text(1, 3, "C", 4),
                   Text(1, 4, "D", 15), Text(1, 5, "E", 7)}),
            "\x1b[1;1H\x1b[94mA\x1b[32mB\x1b[31mC\x1b[97mD\x1b[37mE");
}

TEST_F(ScreenPainterTest, EightColourTerminalUsesBoldForBrightColours) {
  Start(TestStrings(8));
  EXPECT_EQ(Paint({Text(1, 1, "A", 9), Text(1, 2, "B", 14), Text(1, 3, "C", 7)}),
            "\x1b[1;1H\x1b[1m\x1b[34mA\x1b[33mB\x1b[m\x1b[37m\x1b[40mC");
}

TEST_F(ScreenPainterTest, ColourMapping) {
  // PC colours 0-7 against the terminal's numbers.
  const int expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int colour = 0; colour < 8; ++colour) {
    Start(TestStrings(8));
    std::string out = Paint({Text(1, 1, "x", static_cast<std::uint8_t>(colour))});
    std::string wanted = colour == 7 ? "x" : "\x1b[3" + std::to_string(expected[colour]) + "mx";
    EXPECT_EQ(out, "\x1b[1;1H" + wanted) << "colour " << colour;
  }
}

TEST_F(ScreenPainterTest, BlinkingColoursShowSteady) {
  EXPECT_EQ(Paint({Text(1, 1, "A", 7 + 16)}), "\x1b[1;1HA");
}

TEST_F(ScreenPainterTest, ScrollSetsTheRegionOnceAndFeedsLines) {
  EXPECT_EQ(Paint({Scroll(5, 23)}), "\x1b[5;23r\x1b[23;1H\n");
  EXPECT_EQ(Paint({Scroll(5, 23), Scroll(5, 23)}), "\n\n");
  EXPECT_EQ(Paint({Scroll(1, 24)}), "\x1b[1;24r\x1b[24;1H\n");
}

TEST_F(ScreenPainterTest, ScrollMovesTheCopyUp) {
  Paint({Text(23, 1, "ABC"), Text(5, 1, "top")});
  Paint({Scroll(5, 23)});
  // The text now stands on row 22 and row 23 is blank, as in the model.
  EXPECT_EQ(Paint({Text(22, 1, "ABC"), Text(23, 1, "   ")}), "");
  // The lost top row is not assumed anywhere.
  EXPECT_EQ(Paint({Text(4, 1, "top")}), "\x1b[4;1Htop");
}

TEST_F(ScreenPainterTest, AListingCostsLittleMoreThanItsText) {
  std::string out = Paint({Scroll(5, 23), Text(23, 1, "line one"), Scroll(5, 23),
                           Text(23, 1, "line two")});
  EXPECT_EQ(out, "\x1b[5;23r\x1b[23;1H\nline one\n\rline two");
}

TEST_F(ScreenPainterTest, ScrollWithoutBackgroundEraseBlanksTheNewRow) {
  TerminalStrings strings = TestStrings();
  strings.bce = false;
  Start(strings);
  EXPECT_EQ(Paint({Scroll(5, 23)}), "\x1b[5;23r\x1b[23;1H\n" + std::string(80, ' '));
}

TEST_F(ScreenPainterTest, ScrollWithoutARegionRedrawsTheArea) {
  TerminalStrings strings = TestStrings();
  strings.csr.clear();
  Start(strings);
  Paint({Text(3, 1, "one"), Text(4, 1, "two")});
  EXPECT_EQ(Paint({Scroll(3, 4)}), "\x1b[3;1Htwo\x1b[4;1H   ");
}

TEST_F(ScreenPainterTest, BlanksToTheEndOfTheRowAreOneErase) {
  TerminalStrings strings = TestStrings();
  strings.el = "\x1b[K";
  Start(strings);
  Paint({Text(3, 1, "HELLO WORLD"), Text(4, 1, "ABCDEFGH")});
  struct Case {
    const char* what;
    ScreenChange change;
    std::string bytes;
  };
  const Case cases[] = {
      {"a cleared row", Text(3, 1, std::string(80, ' ')), "\x1b[3;1H\x1b[K"},
      {"text then blanks", Text(4, 1, "AB" + std::string(78, ' ')), "\x1b[4;3H\x1b[K"},
  };
  for (const Case& c : cases) EXPECT_EQ(Paint({c.change}), c.bytes) << c.what;
  // Text further right stays: the blanks are sent as they are.
  Paint({Text(5, 1, "ABCDEFGH")});
  EXPECT_EQ(Paint({Text(5, 1, "    ")}), "\r    ");
  // A short tail is cheaper as blanks.
  Paint({Text(6, 76, "WXYZ")});
  EXPECT_EQ(Paint({Text(6, 78, "   ")}), "\x1b[6;78H  ");
}

TEST_F(ScreenPainterTest, NoEraseWithoutBackgroundErase) {
  TerminalStrings strings = TestStrings();
  strings.el = "\x1b[K";
  strings.bce = false;
  Start(strings);
  Paint({Text(3, 1, "HELLO")});
  EXPECT_EQ(Paint({Text(3, 1, std::string(80, ' '))}), "\r     ");
}

TEST_F(ScreenPainterTest, BellKeepsItsPlace) {
  EXPECT_EQ(Paint({Text(1, 1, "a"), Bell(), Text(1, 2, "b")}), "\x1b[1;1Ha\ab");
}

TEST_F(ScreenPainterTest, GlyphsInUtf8) {
  ScreenChange change = Text(1, 1, "");
  for (int code : {201, 205, 1, 27, 0, 130}) change.cells.push_back(Cell{static_cast<std::uint8_t>(code), 7});
  EXPECT_EQ(Paint({change}), "\x1b[1;1H\xe2\x95\x94\xe2\x95\x90\xe2\x98\xba\xe2\x86\x90 \xc3\xa9");
}

TEST_F(ScreenPainterTest, GlyphsInLineDrawing) {
  Start(TestStrings(), GlyphEncoding::LineDrawing);
  ScreenChange change = Text(1, 1, "");
  for (int code : {201, 205, 187, 65, 186, 130}) change.cells.push_back(Cell{static_cast<std::uint8_t>(code), 7});
  EXPECT_EQ(Paint({change}), "\x1b[1;1H\x1b(0lqk\x1b(BA\x1b(0x\x1b(Be");
}

TEST_F(ScreenPainterTest, LineDrawingWithoutTheTerminalsSetFallsBackToAscii) {
  TerminalStrings strings = TestStrings();
  strings.acsc.clear();
  Start(strings, GlyphEncoding::LineDrawing);
  ScreenChange change = Text(1, 1, "");
  for (int code : {201, 205, 186, 1}) change.cells.push_back(Cell{static_cast<std::uint8_t>(code), 7});
  EXPECT_EQ(Paint({change}), "\x1b[1;1H+-|o");
}

TEST_F(ScreenPainterTest, GlyphsInAscii) {
  Start(TestStrings(), GlyphEncoding::Ascii);
  ScreenChange change = Text(1, 1, "");
  for (int code : {201, 205, 186, 27, 7, 122}) change.cells.push_back(Cell{static_cast<std::uint8_t>(code), 7});
  EXPECT_EQ(Paint({change}), "\x1b[1;1H+-|<*z");
}

TEST_F(ScreenPainterTest, ControlCodesNeverReachTheTerminal) {
  for (GlyphEncoding encoding :
       {GlyphEncoding::Utf8, GlyphEncoding::LineDrawing, GlyphEncoding::Ascii}) {
    Start(TestStrings(), encoding);
    ScreenChange change = Text(1, 1, "");
    for (int code = 0; code < 32; ++code) change.cells.push_back(Cell{static_cast<std::uint8_t>(code), 7});
    change.cells.push_back(Cell{127, 7});
    change.cells.push_back(Cell{155, 7});  // the 8-bit control sequence introducer
    std::string out = Paint({change});
    std::string glyphs = out.substr(std::string("\x1b[1;1H").size());
    for (char byte : glyphs) {
      auto value = static_cast<unsigned char>(byte);
      bool line_drawing_switch = value == 0x1b || value == '(';
      EXPECT_TRUE(value >= 32 || (encoding == GlyphEncoding::LineDrawing && line_drawing_switch))
          << "encoding " << static_cast<int>(encoding) << " sent byte " << static_cast<int>(value);
      EXPECT_NE(value, 127);
    }
  }
}

TEST_F(ScreenPainterTest, CursorMoves) {
  std::string out;
  painter_->MoveCursor(11, 1, out);
  EXPECT_EQ(out, "\x1b[11;1H");
  out.clear();
  painter_->MoveCursor(11, 1, out);
  EXPECT_EQ(out, "");
  painter_->MoveCursor(12, kPastEnd, out);
  EXPECT_EQ(out, "\x1b[12;80H");
}

TEST_F(ScreenPainterTest, ReleaseGivesBackTheWholeScreen) {
  painter_->SetTerminalSize(30, 100);
  Paint({Scroll(5, 23)});
  std::string out;
  painter_->ReleaseTerminal(out);
  EXPECT_EQ(out, "\x1b[1;30r\x1b[m");
  // Released twice: the second time nothing is left to give back.
  out.clear();
  painter_->ReleaseTerminal(out);
  EXPECT_EQ(out, "");
  // Drawing again takes the colours over once more.
  Paint({Text(1, 1, "x")});
  out.clear();
  painter_->ReleaseTerminal(out);
  EXPECT_EQ(out, "\x1b[m");
}

TEST_F(ScreenPainterTest, RequireRepaint) {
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
