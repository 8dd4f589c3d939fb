// The grid on the terminal is kept up at every wait for keys, whichever source the
// keys come from: the terminal's own keyboard, or a FIFO on standard input while the
// screen is still the terminal (`mkfifo k; velmarik <k`). A stop and continue from
// outside draws the whole screen again over what a shell wrote meanwhile; a terminal
// made too small shows the size message and takes no key until it is large enough
// again; a larger one shows the grid at the top left. Each case ends with the whole
// screen as the program holds it, the cursor at its place, and the next entry taken
// where it belongs.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "program_session.hpp"
#include "tests/process_state.hpp"

namespace velmarik::e2e {
namespace {

enum class KeyPath { Keyboard, Fifo };
enum class Happening { StopAndContinue, ShrinkAndGrowBack, GrowAndShrinkBack };

struct Case {
  const char* name;
  KeyPath keys;
  Happening happening;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The program in its terminal, with its keys typed at the keyboard or written into a
// FIFO that is its standard input.
class KeyFeed {
 public:
  KeyFeed(ProgramSession& session, KeyPath path) : session_(session), path_(path) {}
  ~KeyFeed() {
    if (writer_ >= 0) close(writer_);
  }
  KeyFeed(const KeyFeed&) = delete;
  KeyFeed& operator=(const KeyFeed&) = delete;

  bool Start() {
    LaunchOptions options = session_.Options();
    if (path_ == KeyPath::Fifo) {
      const std::string fifo = (session_.directory / "keys").string();
      if (mkfifo(fifo.c_str(), 0600) != 0) return false;
      // Held open for reading and writing, the FIFO never reaches its end, and the
      // program's open of it does not wait for a writer.
      writer_ = open(fifo.c_str(), O_RDWR | O_CLOEXEC);
      if (writer_ < 0) return false;
      options.stdin_file = fifo;
    }
    return session_.Start(options);
  }

  void Type(const std::string& bytes) {
    if (path_ == KeyPath::Keyboard) {
      session_.terminal.Type(bytes);
      return;
    }
    ASSERT_EQ(write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  ProgramSession& session_;
  KeyPath path_;
  int writer_ = -1;
};

constexpr const char* kSizeMessage =
    "This window has 60 columns and 20 rows. Make the window at least 80 columns by 25 rows, or press Ctrl-C to "
    "quit.";

class DisplayAtEveryWake : public ::testing::TestWithParam<Case> {};

TEST_P(DisplayAtEveryWake, EndsWithTheWholeScreenAndTakesTheNextEntryInPlace) {
  const Case& c = GetParam();
  ProgramSession session;
  TerminalHarness& terminal = session.terminal;
  KeyFeed keys(session, c.keys);
  ASSERT_TRUE(keys.Start());
  ASSERT_TRUE(terminal.WaitForTextAt(6, 1, "press enter to continue"));
  keys.Type("\r");
  ASSERT_TRUE(session.WaitForMenu());
  // Half an entry: its text lives only in the line being edited.
  keys.Type("9");
  ASSERT_TRUE(terminal.WaitForTextAt(16, 1, std::string(kMenuPrompt) + "9"));
  terminal.Settle();
  const std::string screen = terminal.Dump();
  const std::pair<int, int> cursor = terminal.CursorPosition();

  switch (c.happening) {
    case Happening::StopAndContinue:
      terminal.SendSignal(SIGTSTP);
      ASSERT_TRUE(terminal.WaitUntil([&] { return testing::ProcessState(terminal.Pid()) == 'T'; },
                                     TerminalHarness::kDefaultTimeout, "the program to stop"));
      terminal.SetModes(terminal.ModesAtStart());
      terminal.WriteAsAnotherProgram("\x1b[H\x1b[2J$ jobs\r\n[1]+  Stopped  velmarik\r\n$ fg\r\n");
      ASSERT_GT(terminal.WaitForTextAnywhere("[1]+  Stopped  velmarik"), 0);
      terminal.SendSignal(SIGCONT);
      break;
    case Happening::ShrinkAndGrowBack:
      terminal.Resize(20, 60);
      ASSERT_TRUE(terminal.WaitUntil(
          [&] { return (terminal.RowTextTrimmed(1) + " " + terminal.RowTextTrimmed(2)).find(kSizeMessage) == 0; },
          TerminalHarness::kDefaultTimeout, "the size message"));
      // A key typed meanwhile is taken, in its place, once the grid is back: the
      // Backspace leaves the entry empty.
      keys.Type("\x08");
      terminal.Resize(25, 80);
      ASSERT_TRUE(terminal.WaitUntil(
          [&] { return terminal.RowTextTrimmed(16) + "  " == kMenuPrompt && terminal.CursorPosition() == std::pair(16, 16); },
          TerminalHarness::kDefaultTimeout, "the grid with the entry emptied"));
      keys.Type("9");
      break;
    case Happening::GrowAndShrinkBack:
      terminal.Resize(30, 100);
      ASSERT_TRUE(terminal.WaitUntil(
          [&] {
            for (int row = 26; row <= 30; ++row) {
              if (terminal.RowTextTrimmed(row) != "") return false;
            }
            return terminal.RowTextTrimmed(16) == std::string(kMenuPrompt) + "9" && terminal.RowTextTrimmed(25) == kMenuHint &&
                   terminal.CursorPosition() == cursor;
          },
          TerminalHarness::kDefaultTimeout, "the grid at the top left of the larger terminal"));
      terminal.Resize(25, 80);
      break;
  }

  EXPECT_TRUE(terminal.WaitUntil(
      [&] { return terminal.Dump() == screen && terminal.CursorPosition() == cursor && terminal.CursorVisible(); },
      TerminalHarness::kDefaultTimeout, "the whole screen as the program holds it"))
      << "expected:\n" << screen;

  // The entry goes on where it stood: "9" is no choice, and the menu asks again.
  keys.Type("\r");
  ASSERT_TRUE(session.WaitForMenu(17));
  keys.Type("7\r");
  EXPECT_EQ(terminal.WaitForExit(), 0);
  EXPECT_TRUE(session.ModesRestored());
}

INSTANTIATE_TEST_SUITE_P(
    Display, DisplayAtEveryWake,
    ::testing::Values(Case{"StopAndContinueAtTheKeyboard", KeyPath::Keyboard, Happening::StopAndContinue},
                      Case{"ShrinkAndGrowBackAtTheKeyboard", KeyPath::Keyboard, Happening::ShrinkAndGrowBack},
                      Case{"GrowAndShrinkBackAtTheKeyboard", KeyPath::Keyboard, Happening::GrowAndShrinkBack},
                      Case{"StopAndContinueWithKeysFromAFifo", KeyPath::Fifo, Happening::StopAndContinue},
                      Case{"ShrinkAndGrowBackWithKeysFromAFifo", KeyPath::Fifo, Happening::ShrinkAndGrowBack},
                      Case{"GrowAndShrinkBackWithKeysFromAFifo", KeyPath::Fifo, Happening::GrowAndShrinkBack}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmarik::e2e
