/*
 * Runs the end sequence once for each way a program can stop and compares three things: the text
 * on standard output, the order of the terminal calls, and the keys still waiting. Output is
 * captured by pointing the process's own output descriptor at a temporary file while the sequence
 * runs.
 */
#include "app/end_sequence.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

// What `call` writes to standard output.
template <typename Call>
std::string StandardOutputOf(Call&& call) {
  // Text buffered earlier would otherwise be flushed into the capture file.
  std::fflush(stdout);
  std::FILE* capture = std::tmpfile();
  const int saved = dup(STDOUT_FILENO);
  dup2(fileno(capture), STDOUT_FILENO);
  call();
  // Only what has reached the descriptor by now is captured, so the call must write directly or
  // flush stdout itself.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  // The duplicated descriptor shares its file offset with the capture stream, so after the writes
  // it stands at the end.
  std::rewind(capture);
  for (int c = std::fgetc(capture); c != EOF; c = std::fgetc(capture)) text += static_cast<char>(c);
  std::fclose(capture);
  return text;
}

TEST(EndSequence, AsksForAKeyAfterAReportOnlyWhenKeyboardAndScreenAreTheTerminal) {
  const ProgramStop error{StopKind::Error, 68, "1234:ABCD", 0};
  const ProgramStop signal{StopKind::Signal, 0, "", 15};
  const std::string report = "\r\nDevice unavailable in module VELMARIK at address 1234:ABCD\r\n";
  // The leading line break ends the "*Break*" line; after the error report, which ends its own
  // line, it leaves a blank one.
  const std::string request = "\r\nHit any key to return to system\r\n";
  struct Case {
    const char* what;
    ProgramStop stop;
    bool console_io;
    std::string output;
    std::vector<std::string> calls;
  } cases[] = {
      {"a quit", ProgramStop{}, true, "", {"sync the cursor", "restore at the program's cursor"}},
      {"an error", error, true, report + request,
       {"sync the cursor", "wait for a key", "restore below the output"}},
      {"an error, input or output redirected", error, false, report,
       {"sync the cursor", "restore below the output"}},
      {"a break", ProgramStop{StopKind::Break, 0, "", 0}, true, "*Break*" + request,
       {"sync the cursor", "wait for a key", "restore below the output"}},
      {"a signal", signal, true, "", {"sync the cursor", "restore at the program's cursor"}},
  };
  for (const Case& c : cases) {
    // A new terminal and console for each row keep recorded calls and typed keys from carrying
    // over.
    testing::RecordingTerminal terminal;
    testing::HeadlessConsole headless(terminal);
    headless.Type("typed ahead");
    EXPECT_EQ(StandardOutputOf([&] { RunEndSequence(c.stop, headless.console, c.console_io); }), c.output)
        << c.what;
    EXPECT_EQ(terminal.calls, c.calls) << c.what;
    // The key that answers the request is a new one: what was typed before is gone.
    const bool asked = c.calls.size() == 3;
    // "typed ahead" is 11 characters: all stay queued when no key is asked for, none when one is.
    EXPECT_EQ(headless.keys.Remaining(), asked ? 0u : 11u) << c.what;
  }
}

}  // namespace
}  // namespace velmarik
