// SIGTERM and SIGHUP in the middle of the work: while a citation form is being filled
// in, while the viewer waits, while the command interpreter runs, while a report goes
// to a printer command that does not read, and at the key request of an error. The
// program ends cleanly with no report and 128 + the signal's number as its exit status
// (an error already reported keeps its own number), the database file keeps
// exactly the citations completed before, no helper process outlives it, and the
// terminal has the modes it had at the start. Also: other ending signals sent from
// outside, a terminal line that hangs up under the program, job control from
// outside (stop and continue, also through bash's `fg`), and a command interpreter
// that stops itself.
#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "program_session.hpp"
#include "reliability_support.hpp"

namespace velmarik::e2e {
namespace {

constexpr int kRecordsBefore = 2;

// An interpreter that notes its process number, optionally leaves the terminal in
// modes of its own, says it is running and then waits.
std::string SleepingInterpreter(const std::string& pid_file, const std::string& mode_change) {
  return "#!/bin/sh\necho $$ > '" + pid_file + "'\n" + mode_change + "printf 'INTERPRETER SLEEPING\\n'\nexec sleep 30\n";
}

struct Situation {
  const char* name;
  // Sets up files and environment before the start; may be empty.
  std::function<void(ProgramSession&, LaunchOptions&)> prepare;
  // Brings the program from its introduction to the moment of the signal; returns
  // the database file's bytes expected after the end.
  std::function<std::string(ProgramSession&)> reach;
  // A helper process that must not outlive the program writes its number here.
  const char* helper_pid_file = nullptr;
  // The message of an error whose report was already shown when the signal came: its
  // number stays the exit status.
  const char* error_shown = nullptr;
};

constexpr const char* kHelperPidFile = "helper.pid";

std::string AtTheMenu(ProgramSession& session) {
  if (!session.WaitForMenu()) return "";
  return RecordsOf(1, kRecordsBefore);
}

// An interpreter that leaves the terminal in the modes `stty_arguments` give.
std::function<void(ProgramSession&, LaunchOptions&)> Interpreter(const std::string& stty_arguments) {
  return [=](ProgramSession& session, LaunchOptions& options) {
    const std::string mode_change = stty_arguments.empty() ? "" : "stty " + stty_arguments + "\n";
    session.directory.WriteFile("interpreter.sh",
                                SleepingInterpreter((session.directory / kHelperPidFile).string(), mode_change),
                                std::filesystem::perms::owner_all);
    options.environment["COMSPEC"] = (session.directory / "interpreter.sh").string();
  };
}

std::string InTheInterpreter(ProgramSession& session) {
  const std::string before = AtTheMenu(session);
  session.Choose(6);
  EXPECT_GT(session.terminal.WaitForTextAnywhere("INTERPRETER SLEEPING"), 0);
  return before;
}

// A printer command that never reads its report, which is more than the pipe holds.
// `command` is given the file where the process that must not outlive the program
// writes its number.
std::function<void(ProgramSession&, LaunchOptions&)> PrinterThatDoesNotRead(
    std::string (*command)(const std::string& pid_file)) {
  return [=](ProgramSession& session, LaunchOptions& options) {
    session.directory.WriteFile("Velmarik", RecordsOf(1, 2000));
    options.environment["VELMARIK_PRINTER"] = "|" + command((session.directory / kHelperPidFile).string());
  };
}

// Starts the report and waits until the printer command has noted its helper.
std::string WhilePrinting(ProgramSession& session) {
  if (!session.WaitForMenu()) return std::string();
  session.Choose(3);
  EXPECT_TRUE(session.terminal.WaitForTextAt(25, 1, "Enter P to print or R to return to main menu:  "));
  session.terminal.Type("P\r");
  EXPECT_TRUE(session.terminal.WaitUntil([&] { return !session.directory.ReadFile(kHelperPidFile).empty(); },
                                         TerminalHarness::kDefaultTimeout, "the printer command to start"));
  return RecordsOf(1, 2000);
}

const Situation kSituations[] = {
    {"InTheForm", nullptr,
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
    {"InTheViewer", nullptr,
     [](ProgramSession& session) {
       const std::string before = AtTheMenu(session);
       session.Choose(2);
       EXPECT_TRUE(session.terminal.WaitForTextAt(16, 1, "Amount received: $"));
       EXPECT_TRUE(session.terminal.WaitForCursor(17, 1));
       return before;
     }},
    {"InTheInterpreter", Interpreter(""), InTheInterpreter, kHelperPidFile},
    {"InAnInterpreterThatChangedTheModes", Interpreter("raw -echo"),
     [](ProgramSession& session) {
       const std::string before = InTheInterpreter(session);
       // The program's end has to undo what the interpreter did, too.
       EXPECT_NE(session.terminal.CurrentModes(), session.terminal.ModesAtStart());
       return before;
     },
     kHelperPidFile},
    {"WhilePrintingToACommandThatDoesNotRead",
     PrinterThatDoesNotRead([](const std::string& pid_file) { return "echo $$ > '" + pid_file + "'; exec sleep 30"; }),
     WhilePrinting, kHelperPidFile},
    // Ending the command alone would leave the process it started in the background.
    {"WhilePrintingToACommandWithABackgroundChild",
     PrinterThatDoesNotRead(
         [](const std::string& pid_file) { return "sleep 300 & echo $! > '" + pid_file + "'; exec sleep 300"; }),
     WhilePrinting, kHelperPidFile},
    {"AtTheKeyRequestOfAnError",
     [](ProgramSession& session, LaunchOptions& options) {
       options.environment["COMSPEC"] = (session.directory / "no-such-interpreter").string();
     },
     [](ProgramSession& session) {
       const std::string before = AtTheMenu(session);
       session.Choose(6);
       EXPECT_GT(session.terminal.WaitForTextAnywhere(kKeyRequest), 0);
       return before;
     },
     nullptr, "Illegal function call"},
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
  if (situation.prepare) situation.prepare(session, options);
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  const std::string expected = situation.reach(session);
  ASSERT_FALSE(HasFailure()) << "the steps before the signal failed";
  const std::size_t received_before = terminal.Received().size();

  terminal.SendSignal(signal_number);
  EXPECT_EQ(terminal.WaitForExit(),
            situation.error_shown ? ErrorExitStatus(situation.error_shown) : SignalExitStatus(signal_number));
  // A signal is no error: nothing is reported and no key is asked for.
  const std::string after_signal = terminal.Received().substr(received_before);
  EXPECT_EQ(after_signal.find("in module VELMARIK"), std::string::npos) << after_signal;
  EXPECT_EQ(after_signal.find(kKeyRequest), std::string::npos) << after_signal;
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_TRUE(terminal.CursorVisible());
  EXPECT_TRUE(session.directory.ReadFile("Velmarik") == expected)
      << "the database file does not hold exactly the citations completed before the signal";

  if (situation.helper_pid_file != nullptr) {
    // The interpreter or printer command does not outlive the program.
    const pid_t helper = static_cast<pid_t>(std::atoi(session.directory.ReadFile(situation.helper_pid_file).c_str()));
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(terminal.Poll([&] { return ProcessEnded(helper); }, std::chrono::seconds(10)))
        << "the helper process " << helper << " still runs after the program's end";
  }
}

// Signals other than SIGTERM and SIGHUP that end a program by default, sent from
// outside (kill -INT, a supervisor's alarm, a power monitor). Whatever the program
// does with them, it must not die with the terminal left in raw mode.
struct OutsideSignal {
  const char* name;
  int number;
};

void PrintTo(const OutsideSignal& signal, std::ostream* out) { *out << signal.name; }

class OutsideSignalEnding : public ::testing::TestWithParam<OutsideSignal> {};

TEST_P(OutsideSignalEnding, GivesTheTerminalItsModesBack) {
  ProgramSession session;
  TerminalHarness& terminal = session.terminal;
  const std::string before = RecordsOf(1, kRecordsBefore);
  session.directory.WriteFile("Velmarik", before);
  ASSERT_TRUE(session.StartAtMenu());
  terminal.SendSignal(GetParam().number);
  const std::optional<int> exit_code = terminal.WaitForExit();
  ASSERT_TRUE(exit_code.has_value());
  EXPECT_TRUE(terminal.CurrentModes() == terminal.ModesAtStart())
      << "PROGRAM FAULT: " << GetParam().name << " from outside ended the program (exit code " << *exit_code
      << ") with the terminal still in raw mode (" << terminal.ModesAtStart().Describe() << " -> "
      << terminal.CurrentModes().Describe() << "). console/host/signals.cpp InstallSignalHandlers catches only "
      << "SIGTERM and SIGHUP, and the fault handlers of console/host/signals.cpp only the fault signals.";
  EXPECT_TRUE(session.directory.ReadFile("Velmarik") == before);
}

INSTANTIATE_TEST_SUITE_P(Reliability, OutsideSignalEnding,
                         ::testing::Values(OutsideSignal{"Interrupt", SIGINT}, OutsideSignal{"Quit", SIGQUIT},
                                           OutsideSignal{"User1", SIGUSR1}, OutsideSignal{"Alarm", SIGALRM},
                                           OutsideSignal{"Abort", SIGABRT}, OutsideSignal{"Segfault", SIGSEGV}),
                         [](const ::testing::TestParamInfo<OutsideSignal>& info) { return std::string(info.param.name); });

// The line of the terminal hangs up under the program (the terminal window is
// closed, the connection drops): the kernel sends SIGHUP, and every further read or
// write of the terminal fails. The program still ends by itself, with the status of a
// hang-up.
struct HangUpCase {
  const char* name;
  // The program's output that shows the moment for the hang-up, with the keys that
  // lead from one to the next.
  std::vector<std::pair<std::string, std::string>> steps;
  bool interpreter = false;
};

void PrintTo(const HangUpCase& hang_up, std::ostream* out) { *out << hang_up.name; }

class TerminalHangUp : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(TerminalHangUp, EndsTheProgramAndKeepsTheFile) {
  ScratchDirectory directory;
  const std::string before = RecordsOf(1, kRecordsBefore);
  directory.WriteFile("Velmarik", before);
  const std::string pid_file = (directory / kHelperPidFile).string();
  directory.WriteFile("interpreter.sh", SleepingInterpreter(pid_file, ""), std::filesystem::perms::owner_all);
  RedirectedRun run;
  run.working_directory = directory.Path().string();
  run.own_terminal = true;
  run.environment["COMSPEC"] = (directory / "interpreter.sh").string();
  run.environment["VELMARIK_PRINTER"] = (directory / "printer.out").string();
  RedirectedProgram program;
  ASSERT_TRUE(program.Start(run));
  for (const auto& [shown, keys] : GetParam().steps) {
    ASSERT_TRUE(program.ReadUntil(shown));
    program.Type(keys);
  }
  program.HangUp();
  EXPECT_EQ(program.Wait(std::chrono::seconds(20)), SignalExitStatus(SIGHUP));
  EXPECT_TRUE(directory.ReadFile("Velmarik") == before) << "the database file changed";
  if (GetParam().interpreter) {
    const pid_t helper = static_cast<pid_t>(std::atoi(directory.ReadFile(kHelperPidFile).c_str()));
    ASSERT_GT(helper, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ProcessEnded(helper) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(ProcessEnded(helper)) << "the interpreter " << helper << " still runs after the program's end";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, TerminalHangUp,
    ::testing::Values(HangUpCase{"AtTheIntroduction", {{"press enter to continue", ""}}},
                      HangUpCase{"AtTheMenu", {{"press enter to continue", "\r"}, {"Choice (1-7):", ""}}},
                      HangUpCase{"InTheForm",
                                 {{"press enter to continue", "\r"}, {"Choice (1-7):", "1\r"}, {"1) LIC/", "AB"}}},
                      HangUpCase{"InTheInterpreter",
                                 {{"press enter to continue", "\r"},
                                  {"Choice (1-7):", "6\r"},
                                  {"INTERPRETER SLEEPING", ""}},
                                 true}),
    [](const ::testing::TestParamInfo<HangUpCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Reliability, SignalEnding,
    ::testing::Combine(::testing::ValuesIn(kSituations), ::testing::Values(SIGTERM, SIGHUP)),
    [](const ::testing::TestParamInfo<std::tuple<Situation, int>>& info) {
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) == SIGTERM ? "Terminate" : "HangUp");
    });

// Job control from outside, the way a shell's `kill -STOP`, `kill -TSTP` or the
// kernel's SIGTTIN and SIGTTOU stop a program and SIGCONT (`fg`) continues it. While
// it is stopped the program has given the terminal back (SIGSTOP excepted, which no
// program sees), and a shell then sets its own modes and writes over the screen. On
// SIGCONT the program's modes come back, its whole screen is drawn again from what
// it holds, the cursor included, and it goes on taking keys where it was.
struct JobStop {
  const char* name;
  int signal_number;
};

enum class StopPlace { AtTheMenu, InTheForm };

void PrintTo(const JobStop& stop, std::ostream* out) { *out << stop.name; }
void PrintTo(StopPlace place, std::ostream* out) { *out << (place == StopPlace::AtTheMenu ? "AtTheMenu" : "InTheForm"); }

class JobControl : public ::testing::TestWithParam<std::tuple<JobStop, StopPlace>> {};

TEST_P(JobControl, StopGivesTheTerminalBackAndContinueTakesItWithTheWholeScreen) {
  const auto& [stop, place] = GetParam();
  ProgramSession session;
  TerminalHarness& terminal = session.terminal;
  std::string expected = RecordsOf(1, kRecordsBefore);
  session.directory.WriteFile("Velmarik", expected);
  ASSERT_TRUE(session.StartAtMenu());
  const StoredCitation citation = DistinctCitation(kRecordsBefore + 1);
  const std::vector<std::string> entries = KeyboardEntries(citation, "y");
  // In the form the ninth entry is half typed: its text lives only in the line
  // being edited.
  const std::string& first_name = entries[8];
  if (place == StopPlace::InTheForm) {
    session.Choose(1);
    ASSERT_TRUE(TypeFormEntries(terminal, entries, 8));
    ASSERT_TRUE(terminal.WaitForCursor(12, 49));
    terminal.Type(first_name.substr(0, 2));
    ASSERT_TRUE(terminal.WaitForCursor(12, 51));
  }
  const TerminalModes program_modes = terminal.CurrentModes();
  ASSERT_FALSE(program_modes == terminal.ModesAtStart());
  const std::string screen = terminal.Dump();
  const std::pair<int, int> cursor = terminal.CursorPosition();

  terminal.SendSignal(stop.signal_number);
  ASSERT_TRUE(terminal.WaitUntil([&] { return testing::ProcessState(terminal.Pid()) == 'T'; }, TerminalHarness::kDefaultTimeout,
                                 "the program to stop"));
  if (stop.signal_number == SIGSTOP) {
    EXPECT_TRUE(terminal.CurrentModes() == program_modes);
  } else {
    // Given back before the stop: the modes of the start and a visible cursor.
    EXPECT_TRUE(terminal.WaitUntil(
        [&] { return terminal.CurrentModes() == terminal.ModesAtStart() && terminal.CursorVisible(); },
        TerminalHarness::kDefaultTimeout, "the terminal given back"));
  }
  // A shell takes the terminal meanwhile: its own modes, its text over the screen.
  terminal.SetModes(terminal.ModesAtStart());
  terminal.WriteAsAnotherProgram("\x1b[H\x1b[2J$ jobs\r\n[1]+  Stopped  velmarik\r\n$ fg\r\n");
  ASSERT_GT(terminal.WaitForTextAnywhere("[1]+  Stopped  velmarik"), 0);

  terminal.SendSignal(SIGCONT);
  EXPECT_TRUE(terminal.WaitUntil([&] { return terminal.CurrentModes() == program_modes; },
                                 TerminalHarness::kDefaultTimeout, "the program's modes again"));
  EXPECT_TRUE(terminal.WaitUntil(
      [&] { return terminal.Dump() == screen && terminal.CursorPosition() == cursor && terminal.CursorVisible(); },
      TerminalHarness::kDefaultTimeout, "the whole screen as before the stop"))
      << "before the stop:\n" << screen;

  // Keys are taken as before: Enter ends an entry, nothing is echoed twice.
  if (place == StopPlace::InTheForm) {
    terminal.Type(first_name.substr(2) + "\r");
    ASSERT_TRUE(TypeFormEntries(terminal, entries, 16, 9));
    ASSERT_TRUE(session.WaitForMenu());
    expected += RecordBytes(citation);
  }
  EXPECT_TRUE(session.Quit());
  EXPECT_TRUE(session.ModesRestored());
  EXPECT_TRUE(session.directory.ReadFile("Velmarik") == expected)
      << "the database file does not hold exactly the citations completed";
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, JobControl,
    ::testing::Combine(::testing::Values(JobStop{"Stop", SIGSTOP}, JobStop{"TerminalStop", SIGTSTP},
                                         JobStop{"BackgroundRead", SIGTTIN}, JobStop{"BackgroundWrite", SIGTTOU}),
                       ::testing::Values(StopPlace::AtTheMenu, StopPlace::InTheForm)),
    [](const ::testing::TestParamInfo<std::tuple<JobStop, StopPlace>>& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) == StopPlace::AtTheMenu ? "AtTheMenu" : "InTheForm");
    });

// The process number of the only child of `parent`, or -1 while it has none.
pid_t OnlyChild(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t child = -1;
  if (!(children >> child)) return -1;
  return child;
}

// The same through the job control of an interactive bash: the program runs as
// bash's job, is stopped from outside, and `fg` brings it back in its own modes with
// its whole screen, taking keys again.
TEST(JobControlOfAShell, FgBringsTheProgramBackWithItsModesAndItsScreen) {
  ProgramSession session;
  TerminalHarness& terminal = session.terminal;
  LaunchOptions options = session.Options();
  const std::string program = options.program;
  options.program = "/bin/bash";
  options.arguments = {"--norc", "--noprofile", "-i"};
  options.environment["PS1"] = "JOBS> ";
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(terminal.WaitForTextAt(1, 1, "JOBS> "));
  terminal.Type(program + "\r");
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  pid_t job = -1;
  ASSERT_TRUE(terminal.WaitUntil([&] { return (job = OnlyChild(terminal.Pid())) > 0; },
                                 TerminalHarness::kDefaultTimeout, "the program as bash's child"));
  const TerminalModes program_modes = terminal.CurrentModes();
  const std::string screen = terminal.Dump();

  ASSERT_EQ(kill(job, SIGSTOP), 0);
  // bash tells of the stop and prompts again, in its own modes.
  ASSERT_GT(terminal.WaitForTextAnywhere("Stopped"), 0);
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.RowTextTrimmed(terminal.CursorPosition().first) == "JOBS>"; },
                                 TerminalHarness::kDefaultTimeout, "bash's prompt"));
  terminal.Type("fg\r");
  EXPECT_TRUE(terminal.WaitUntil([&] { return terminal.CurrentModes() == program_modes; },
                                 TerminalHarness::kDefaultTimeout, "the program's modes again"));
  EXPECT_TRUE(terminal.WaitUntil([&] { return terminal.Dump() == screen; }, TerminalHarness::kDefaultTimeout,
                                 "the whole screen as before the stop"))
      << "before the stop:\n" << screen;
  ASSERT_TRUE(session.WaitForMenu());
  // Enter ends the choice: the program quits, and bash prompts again.
  session.Choose(7);
  ASSERT_TRUE(terminal.WaitUntil([&] { return ProcessEnded(job); }, TerminalHarness::kDefaultTimeout,
                                 "the program to end"));
  ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.RowTextTrimmed(terminal.CursorPosition().first) == "JOBS>"; },
                                 TerminalHarness::kDefaultTimeout, "bash's prompt after the program"));
  terminal.Type("exit\r");
  EXPECT_EQ(terminal.WaitForExit(), 0);
}

// A command interpreter that stops itself (`kill -STOP $$` typed in it): the program
// continues it at once, so the user is back at its prompt, and after the
// interpreter's end at the menu. Also a job-control shell killed outright, which
// never gives the terminal back to the program's process group.
struct StoppingInterpreter {
  const char* name;
  // The interpreter: a script written to interpreter.sh, run by COMSPEC.
  const char* script;
  // The lines typed into it, each once the text before it has shown, ending it.
  std::vector<std::pair<std::string, std::string>> steps;
};

void PrintTo(const StoppingInterpreter& interpreter, std::ostream* out) { *out << interpreter.name; }

class InterpreterStops : public ::testing::TestWithParam<StoppingInterpreter> {};

TEST_P(InterpreterStops, IsContinuedAndTheProgramGoesOnAfterIt) {
  const StoppingInterpreter& interpreter = GetParam();
  ProgramSession session;
  TerminalHarness& terminal = session.terminal;
  LaunchOptions options = session.Options();
  session.directory.WriteFile("interpreter.sh", interpreter.script, std::filesystem::perms::owner_all);
  options.environment["COMSPEC"] = (session.directory / "interpreter.sh").string();
  options.environment["PS1"] = "SHELL> ";
  ASSERT_TRUE(session.Start(options));
  ASSERT_TRUE(session.PassIntroduction());
  ASSERT_TRUE(session.WaitForMenu());
  session.Choose(6);
  std::size_t seen = 0;
  for (const auto& [shown, typed] : interpreter.steps) {
    // The header is redrawn as soon as the interpreter ends, which may clear its last
    // line before a look at the screen: what the terminal received tells for sure.
    ASSERT_TRUE(terminal.WaitUntil([&] { return terminal.Received().find(shown, seen) != std::string::npos; },
                                   TerminalHarness::kDefaultTimeout, "\"" + shown + "\" from the interpreter"));
    seen = terminal.Received().find(shown, seen) + shown.size();
    if (!typed.empty()) terminal.Type(typed);
  }
  ASSERT_TRUE(session.WaitForMenu());
  EXPECT_TRUE(session.Quit());
  EXPECT_TRUE(session.ModesRestored());
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, InterpreterStops,
    ::testing::Values(
        // A script in the program's own process group.
        StoppingInterpreter{"AScriptStopsItself",
                            "#!/bin/sh\nkill -STOP $$\nprintf 'CONTINUED\\n'\nread line\nprintf 'read:%s\\n' \"$line\"\n",
                            {{"CONTINUED", "hello\r"}, {"read:hello", ""}}},
        // Interactive shells with job control, each in a process group of its own.
        StoppingInterpreter{"AShellStopsItself",
                            "#!/bin/sh\nexec /bin/sh -i\n",
                            {{"SHELL> ", "kill -STOP $$\r"}, {"SHELL> ", "echo $((6*7))\r"}, {"42", "exit\r"}}},
        StoppingInterpreter{"BashStopsItself",
                            "#!/bin/sh\nexec /bin/bash --norc --noprofile -i\n",
                            {{"SHELL> ", "kill -STOP $$\r"}, {"SHELL> ", "echo $((6*7))\r"}, {"42", "exit\r"}}},
        StoppingInterpreter{"AShellIsKilledHoldingTheTerminal",
                            "#!/bin/sh\nexec /bin/sh -i\n",
                            {{"SHELL> ", "kill -KILL $$\r"}}}),
    [](const ::testing::TestParamInfo<StoppingInterpreter>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmarik::e2e
