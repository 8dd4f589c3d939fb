// SIGTERM and SIGHUP in the middle of the work: while a citation form is being filled
// in, while the viewer waits, and while the command interpreter runs. The program
// ends cleanly with exit code 0 and no report, the database file keeps exactly the
// citations completed before, and the terminal has the modes it had at the start.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>

#include "program_session.hpp"
#include "reliability_support.hpp"

namespace velmarik::e2e {
namespace {

constexpr int kRecordsBefore = 2;

std::string RecordsOf(int first_serial, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += RecordBytes(DistinctCitation(first_serial + i));
  return bytes;
}

// An interpreter that notes its process number, optionally leaves the terminal in
// modes of its own, says it is running and then waits.
std::string SleepingInterpreter(const std::string& pid_file, const std::string& mode_change) {
  return "#!/bin/sh\necho $$ > '" + pid_file + "'\n" + mode_change + "printf 'INTERPRETER SLEEPING\\n'\nexec sleep 30\n";
}

// True when the process has ended: gone, or a zombie waiting for its parent.
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const auto close_paren = line.rfind(')');
  return close_paren == std::string::npos || line.substr(close_paren + 2, 1) == "Z";
}

struct Situation {
  const char* name;
  // Brings the program from its menu to the moment of the signal; returns the
  // database file's bytes expected after the end.
  std::function<std::string(ProgramSession&)> reach;
  // Set for the interpreter: the modes it leaves the terminal in, as stty arguments.
  const char* interpreter_modes = nullptr;
};

std::string AtTheMenu(ProgramSession& session) {
  if (!session.WaitForMenu()) return "";
  return RecordsOf(1, kRecordsBefore);
}

const Situation kSituations[] = {
    {"InTheForm",
     [](ProgramSession& session) {
       const std::string before = AtTheMenu(session);
       session.Choose(1);
       // One citation is completed, the next one is half typed when the signal comes.
       const StoredCitation done = DistinctCitation(kRecordsBefore + 1);
       EXPECT_TRUE(TypeFormEntries(session.terminal, KeyboardEntries(done, "n")));
       EXPECT_TRUE(TypeFormEntries(session.terminal, KeyboardEntries(DistinctCitation(kRecordsBefore + 2), "y"), 8));
       // The ninth entry is asked for: the eighth has been taken.
       EXPECT_TRUE(session.terminal.WaitForCursor(12, 49));
       return before + RecordBytes(done);
     }},
    {"InTheViewer",
     [](ProgramSession& session) {
       const std::string before = AtTheMenu(session);
       session.Choose(2);
       EXPECT_TRUE(session.terminal.WaitForTextAt(16, 1, "Amount received: $"));
       EXPECT_TRUE(session.terminal.WaitForCursor(17, 1));
       return before;
     }},
    {"InTheInterpreter",
     [](ProgramSession& session) {
       const std::string before = AtTheMenu(session);
       session.Choose(6);
       EXPECT_GT(session.terminal.WaitForTextAnywhere("INTERPRETER SLEEPING"), 0);
       return before;
     },
     ""},
    {"InAnInterpreterThatChangedTheModes",
     [](ProgramSession& session) {
       const std::string before = AtTheMenu(session);
       session.Choose(6);
       EXPECT_GT(session.terminal.WaitForTextAnywhere("INTERPRETER SLEEPING"), 0);
       // The program's end has to undo what the interpreter did, too.
       EXPECT_NE(session.terminal.CurrentModes(), session.terminal.ModesAtStart());
       return before;
     },
     "raw -echo"},
};

// Names the situation in messages instead of dumping its bytes.
void PrintTo(const Situation& situation, std::ostream* out) { *out << situation.name; }

class SignalEnding : public ::testing::TestWithParam<std::tuple<Situation, int>> {};

TEST_P(SignalEnding, EndsCleanlyKeepsTheFileAndRestoresTheTerminal) {
  const auto& [situation, signal_number] = GetParam();
  ProgramSession session;
  TerminalHarness& terminal = session.terminal;
  session.directory.WriteFile("Velmarik", RecordsOf(1, kRecordsBefore));
  LaunchOptions options = session.Options();
  const std::string pid_file = (session.directory / "interpreter.pid").string();
  if (situation.interpreter_modes != nullptr) {
    const std::string mode_change =
        *situation.interpreter_modes == '\0' ? "" : "stty " + std::string(situation.interpreter_modes) + "\n";
    session.directory.WriteFile("interpreter.sh", SleepingInterpreter(pid_file, mode_change),
                                std::filesystem::perms::owner_all);
    options.environment["COMSPEC"] = (session.directory / "interpreter.sh").string();
  }
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  const std::string expected = situation.reach(session);
  ASSERT_FALSE(HasFailure()) << "the steps before the signal failed";
  const std::size_t received_before = terminal.Received().size();

  terminal.SendSignal(signal_number);
  EXPECT_EQ(terminal.WaitForExit(), 0);
  // A signal is no error: nothing is reported and no key is asked for.
  const std::string after_signal = terminal.Received().substr(received_before);
  EXPECT_EQ(after_signal.find("in module VELMARIK"), std::string::npos) << after_signal;
  EXPECT_EQ(after_signal.find(kKeyRequest), std::string::npos) << after_signal;
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_TRUE(session.directory.ReadFile("Velmarik") == expected)
      << "the database file does not hold exactly the citations completed before the signal";

  if (situation.interpreter_modes != nullptr) {
    // The interpreter does not outlive the program.
    const pid_t interpreter = static_cast<pid_t>(std::atoi(session.directory.ReadFile("interpreter.pid").c_str()));
    ASSERT_GT(interpreter, 0);
    EXPECT_TRUE(terminal.Poll([&] { return ProcessEnded(interpreter); }, std::chrono::seconds(10)))
        << "the interpreter " << interpreter << " still runs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, SignalEnding,
    ::testing::Combine(::testing::ValuesIn(kSituations), ::testing::Values(SIGTERM, SIGHUP)),
    [](const ::testing::TestParamInfo<std::tuple<Situation, int>>& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == SIGTERM ? "Terminate" : "HangUp");
    });

}  // namespace
}  // namespace velmarik::e2e
