#include "console/terminal/terminal_modes.hpp"

#include <gtest/gtest.h>

namespace velmarik {
namespace {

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

}  // namespace
}  // namespace velmarik
