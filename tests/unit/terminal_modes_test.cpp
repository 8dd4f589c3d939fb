#include "console/terminal/terminal_modes.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "console/terminal/terminal_description.hpp"
#include "tests/support/emulated_screen.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::EmulatedScreen;

// Every ending gives the terminal back from the one list: the changes are made in
// the order they were added and undone in reverse, so a change that depends on an
// earlier one is undone first. A change whose undo is set later (the cursor style,
// once one is sent) is undone in its place from then on.
TEST(TerminalModes, ChangesApplyInOrderAndUndoInReverse) {
  TerminalModes modes(-1, termios{});
  modes.Add("<keypad>", "</keypad>");
  const std::size_t style = modes.Add("", "");
  modes.Add("<hidden>", "<shown>");
  EXPECT_EQ(modes.ApplyBytes(), "<keypad><hidden>");
  EXPECT_EQ(modes.UndoBytes(), "<shown></keypad>");
  modes.SetUndo(style, "<style reset>");
  EXPECT_EQ(modes.ApplyBytes(), "<keypad><hidden>");
  EXPECT_EQ(modes.UndoBytes(), "<shown><style reset></keypad>");
}

// What the keypad sends for the Up key, the cursor's visibility, and its shape: the
// parts of a terminal's state that the program's changes touch.
std::string UpKey(EmulatedScreen& screen) {
  std::string sent;
  screen.SetAnswerHandler([&sent](std::string_view bytes) { sent += bytes; });
  screen.PressKey(VTERM_KEY_UP);
  screen.SetAnswerHandler(nullptr);
  return sent;
}
std::string Visibility(EmulatedScreen& screen) { return screen.CursorVisible() ? "visible" : "hidden"; }
std::string Shape(EmulatedScreen& screen) {
  const char* shapes[] = {"block", "underline", "bar"};
  return std::string(shapes[static_cast<int>(screen.CursorShape())]) + (screen.CursorBlinks() ? ", blinking" : "");
}

// The changes the session makes on an xterm, each with the undo it keeps in the
// list, replayed into a terminal emulator: every undo gives back what its change
// took, and the whole list undone in reverse gives back the terminal as it was.
TEST(TerminalModes, EachUndoGivesBackWhatItsChangeTook) {
  testing::EnvironmentVariable term("TERM", "xterm");
  const TerminalDescription description = TerminalDescription::Load(-1, true);
  ASSERT_FALSE(description.key_strings.empty()) << "no terminfo description of xterm";
  struct Case {
    const char* what;
    std::string apply;
    std::string undo;
    std::function<std::string(EmulatedScreen&)> probe;
  } cases[] = {
      {"the keypad in application mode", description.keypad_on, description.keypad_off, UpKey},
      {"the cursor hidden", description.cursor_hidden, description.cursor_shown, Visibility},
      // The style's undo goes into the list once a style is sent.
      {"a steady underline cursor", description.CursorShapeBytes(CursorShape::Underline),
       ExpandCapability(description.cursor_style, 0), Shape},
      {"a steady block cursor", description.CursorShapeBytes(CursorShape::Block),
       ExpandCapability(description.cursor_style, 0), Shape},
  };
  for (const Case& c : cases) {
    EmulatedScreen screen(25, 80);
    const std::string before = c.probe(screen);
    screen.Feed(c.apply);
    EXPECT_NE(c.probe(screen), before) << c.what << ": the change changes nothing";
    screen.Feed(c.undo);
    EXPECT_EQ(c.probe(screen), before) << c.what;
  }
  // The list in the session's order: the style before the cursor itself, so that its
  // reset comes after the normal cursor, whose string on an xterm stops the blinking.
  TerminalModes modes(-1, termios{});
  modes.Add(description.keypad_on, description.keypad_off);
  modes.Add("", ExpandCapability(description.cursor_style, 0));
  modes.Add(description.cursor_hidden, description.cursor_shown);
  EmulatedScreen screen(25, 80);
  const std::string before = UpKey(screen) + Visibility(screen) + Shape(screen);
  screen.Feed(modes.ApplyBytes());
  screen.Feed(description.CursorShapeBytes(CursorShape::Block));  // while a line is typed
  screen.Feed(modes.UndoBytes());
  EXPECT_EQ(UpKey(screen) + Visibility(screen) + Shape(screen), before);
}

}  // namespace
}  // namespace velmarik
