// The editing keys as the terminal sends them, at the menu prompt: each case edits a
// line that ends up as "7", so the program quits when the case is right.
#include <gtest/gtest.h>

#include <functional>

#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

// One way to reach the entry "7" by editing. The keys stop short of Enter, because the test checks
// the edited row before it enters the line.
struct EditingCase {
  const char* name;
  std::function<void(TerminalHarness&)> keys;
};

// Esc alone is told from the start of a key sequence by a pause, so the next key
// waits until the line has been cleared.
void PressEscapeAlone(TerminalHarness& terminal) {
  // Were "7" sent straight after this byte, the two could be read as one key sequence. The wait
  // below holds the next key back until row 16 shows the bare prompt; the two blanks added there
  // make up for those the trimming removes.
  terminal.PressKey(VTERM_KEY_ESCAPE);
  terminal.WaitUntil([&] { return terminal.RowTextTrimmed(16) + "  " == kMenuPrompt; },
                     TerminalHarness::kDefaultTimeout, "Esc to clear the line");
}

const EditingCase kEditingCases[] = {
    {"BackspaceKey", [](TerminalHarness& t) { t.Type("8"); t.PressKey(VTERM_KEY_BACKSPACE); t.Type("7"); }},
    {"CtrlH", [](TerminalHarness& t) { t.Type("8\x08" "7"); }},
    {"LeftLeftDel",
     [](TerminalHarness& t) {
       // The cursor stands after "x7", so two steps left put it on the "x", and Del leaves "7".
       t.Type("x7");
       t.PressKey(VTERM_KEY_LEFT);
       t.PressKey(VTERM_KEY_LEFT);
       t.PressKey(VTERM_KEY_DEL);
     }},
    {"HomeDel", [](TerminalHarness& t) { t.Type("x7"); t.PressKey(VTERM_KEY_HOME); t.PressKey(VTERM_KEY_DEL); }},
    {"EscapeClearsTheLine",
     [](TerminalHarness& t) {
       t.Type("123");
       // The cleared line looks the same as the line before typing. Without this wait, the check
       // for the bare prompt could pass before "123" is even drawn, and "7" would follow Esc too
       // soon.
       t.WaitForTextAt(16, 16, "123");
       PressEscapeAlone(t);
       t.Type("7");
     }},
    {"CtrlLeftCtrlEnd",
     [](TerminalHarness& t) {
       // Ctrl-Left goes back to the start of "99" and Ctrl-End erases from there, which leaves "7"
       // and a blank.
       t.Type("7 99");
       t.PressKey(VTERM_KEY_LEFT, VTERM_MOD_CTRL);
       t.PressKey(VTERM_KEY_END, VTERM_MOD_CTRL);
     }},
    {"InsertThenEndBackspace",
     [](TerminalHarness& t) {
       t.Type("9");
       t.PressKey(VTERM_KEY_LEFT);
       // With insert on, "7" goes before the "9" and gives "79", from which End and Backspace take
       // the "9". In overwrite mode "7" would replace the "9", and Backspace would then empty the
       // line.
       t.PressKey(VTERM_KEY_INS);
       t.Type("7");
       t.PressKey(VTERM_KEY_END);
       t.PressKey(VTERM_KEY_BACKSPACE);
     }},
    {"OverwriteAfterLeft", [](TerminalHarness& t) { t.Type("9"); t.PressKey(VTERM_KEY_LEFT); t.Type("7"); }},
    {"FunctionKeyIsIgnored", [](TerminalHarness& t) { t.Type("7"); t.PressKey(static_cast<VTermKey>(VTERM_KEY_FUNCTION(5))); }},
    {"UpArrowOnlyBeeps", [](TerminalHarness& t) { t.Type("7"); t.PressKey(VTERM_KEY_UP); }},
    // A line feed from the keyboard is Ctrl-J, which does not end the entry.
    {"CtrlJDoesNotEnterTheLine", [](TerminalHarness& t) { t.Type("7\n"); }},
    {"TabAddsBlanks", [](TerminalHarness& t) { t.Type("7\t"); }},
};

class LineEditing : public ::testing::TestWithParam<EditingCase> {};

TEST_P(LineEditing, EditsTheEntryInPlace) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  GetParam().keys(terminal);
  // The blank after "7" matters: a leftover such as "79" must not match.
  ASSERT_TRUE(terminal.WaitForTextAt(16, 1, std::string(kMenuPrompt) + "7 "));
  terminal.Type("\r");
  ASSERT_EQ(terminal.WaitForExit(), 0);
  // The frame's corner is still at the top left after the exit, so quitting did not clear the
  // screen.
  EXPECT_EQ(terminal.CellCodePoint(1, 1), U'\u2554');
}

INSTANTIATE_TEST_SUITE_P(Keys, LineEditing, ::testing::ValuesIn(kEditingCases),
                         [](const ::testing::TestParamInfo<EditingCase>& info) { return std::string(info.param.name); });

TEST(LineEditingBell, AKeyWithoutAnActionRingsTheBell) {
  ProgramSession session;
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  // Counted after the start, so that only bells rung from here on matter.
  const int bells = terminal.BellCount();
  terminal.PressKey(VTERM_KEY_UP);
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.BellCount() == bells + 1; },
                                 TerminalHarness::kDefaultTimeout, "a bell"));
  EXPECT_EQ(terminal.RowTextTrimmed(16) + "  ", kMenuPrompt);
  EXPECT_TRUE(session.Quit());
}

TEST(LineEditingCursor, IsAnUnderlineInOverwriteModeAndABlockInInsertMode) {
  ProgramSession session;
  // Read before the program starts, since the program sets its own shape; the last check compares
  // against it.
  const CursorStyle shape_at_start = session.terminal.CursorShape();
  ASSERT_TRUE(session.StartAtMenu());
  TerminalHarness& terminal = session.terminal;
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorShape() == CursorStyle::Underline; },
                                 TerminalHarness::kDefaultTimeout, "the overwrite-mode cursor at the start"));
  terminal.PressKey(VTERM_KEY_INS);
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorShape() == CursorStyle::Block; },
                                 TerminalHarness::kDefaultTimeout, "the insert-mode cursor"));
  terminal.PressKey(VTERM_KEY_INS);
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.CursorShape() == CursorStyle::Underline; },
                                 TerminalHarness::kDefaultTimeout, "the overwrite-mode cursor"));
  EXPECT_TRUE(session.Quit());
  // The user's own cursor comes back.
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_EQ(terminal.CursorShape(), shape_at_start);
}

}  // namespace
}  // namespace velmarik::e2e
