/*
 * Checks which device a destination string yields, which bytes reach a path or a spool command,
 * and which error number a failure raises. The tests drive real FIFOs, /dev/full and small shell
 * commands. Send pushes the bytes, FinishJob ends a job and hands it over, and Contents reads the
 * result back. ErrorOf turns a raised stop into its number, with 0 meaning that nothing was
 * raised. A command's exit status comes to light in FinishJob, so a test must call it before
 * reading what a command wrote.
 */
#include "console/printer/printer_destination.hpp"
#include "console/printer/spool_command.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console/program_stop.hpp"
#include "tests/process_state.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::ErrorOf;
using testing::kNobody;
using testing::LocaleCharacterSet;
using testing::ProcessEnded;

using testing::TemporaryDirectory;

// A file that does not exist yet reads as an empty string, which NotedProcesses relies on while a
// command is still starting.
std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Send(PrinterDevice& device, const std::string& bytes) {
  device.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// More than any pipe holds, so that a writer must wait for its reader.
const std::string kLargeJob(4 << 20, 'x');

// The program ignores SIGPIPE for its whole run; these tests do the same.
class IgnoredBrokenPipe {
 public:
  // The old action is put back when the object goes out of scope, because
  // ReaderThatGoesAwayIsUnavailable needs the default action and may run later in the same
  // process.
  IgnoredBrokenPipe() { saved_ = signal(SIGPIPE, SIG_IGN); }
  ~IgnoredBrokenPipe() { signal(SIGPIPE, saved_); }

 private:
  sighandler_t saved_;
};

// What MakePrinterDevice made: the kind of device, its path or command, its set.
struct MadeDevice {
  std::string kind;
  std::string name;
  PrinterCharset charset = PrinterCharset::Cp437;
  bool operator==(const MadeDevice&) const = default;
};

void PrintTo(const MadeDevice& made, std::ostream* out) {
  *out << made.kind << " \"" << made.name << "\" " << (made.charset == PrinterCharset::Utf8 ? "UTF-8" : "CP437");
}

// A null pointer fails each cast as well, so it ends as "unknown" and the comparison fails instead
// of the test crashing.
MadeDevice Made(const PrinterDevice* device) {
  if (auto path = dynamic_cast<const PathPrinter*>(device)) return {"path", path->Path(), path->Charset()};
  if (auto command = dynamic_cast<const CommandPrinter*>(device)) {
    return {"command", command->Command(), command->Charset()};
  }
  if (dynamic_cast<const NoPrinter*>(device) != nullptr) return {"none", "", PrinterCharset::Cp437};
  return {"unknown", "", PrinterCharset::Cp437};
}

TEST(PrinterDevice, DestinationChoosesTheDeviceAndItsCharacterSet) {
  using enum PrinterCharset;
  LocaleCharacterSet utf8("C.UTF-8");
  if (!utf8.Available()) GTEST_SKIP() << "no C.UTF-8 locale";
  struct Case {
    const char* destination;
    // Empty means that the destination and the locale decide: with no setting a command gets UTF-8
    // here and a path gets code page 437.
    std::optional<PrinterCharset> setting;
    MadeDevice made;
  } cases[] = {
      {"/tmp/report.prn", std::nullopt, {"path", "/tmp/report.prn", Cp437}},
      {"/dev/usb/lp0", std::nullopt, {"path", "/dev/usb/lp0", Cp437}},
      {"|lp -d PDF", std::nullopt, {"command", "lp -d PDF", Utf8}},
      {"|lp -o raw", Cp437, {"command", "lp -o raw", Cp437}},
      {"/tmp/report.txt", Utf8, {"path", "/tmp/report.txt", Utf8}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Made(MakePrinterDevice(c.destination, c.setting).get()), c.made) << c.destination;
  }
  {
    // With the plain C locale a command without a setting falls back to code page 437. The block
    // ends before the default printer is checked, because a default command is expected in UTF-8
    // again.
    LocaleCharacterSet plain("C");
    EXPECT_EQ(Made(MakePrinterDevice("|lp").get()), (MadeDevice{"command", "lp", Cp437}));
  }
  // Unset or empty: the host's default printer, looked up as the program starts.
  const std::string fallback = DefaultPrinterDestination(LookUpPrinterHostFacts());
  const MadeDevice expected = fallback.empty()           ? MadeDevice{"none", "", Cp437}
                              : fallback.front() == '|' ? MadeDevice{"command", fallback.substr(1), Utf8}
                                                         : MadeDevice{"path", fallback, Cp437};
  EXPECT_EQ(Made(MakePrinterDevice(nullptr).get()), expected);
  EXPECT_EQ(Made(MakePrinterDevice("").get()), expected);
}

TEST(PrinterDevice, NoPrinterIsUnavailable) {
  NoPrinter printer;
  EXPECT_EQ(ErrorOf([&] { printer.Open(); }), 68);
  EXPECT_EQ(ErrorOf([&] { Send(printer, "PAGE  1 \r\n"); }), 68);
  printer.Close();
}

TEST(PrinterDevice, FileIsCreatedAndAppendedTo) {
  TemporaryDirectory directory;
  std::string file = directory.File("report.prn");
  {
    PathPrinter printer(file);
    printer.Open();
    Send(printer, "first\r\n");
    printer.FinishJob();
  }
  PathPrinter printer(file);
  printer.Open();
  // The count of 3 keeps the leading zero byte, at which a plain literal would end. The expected
  // 10 bytes are these 3 behind the 7 of the first job.
  Send(printer, std::string("\0\xFF\f", 3));
  printer.Close();
  EXPECT_EQ(Contents(file), std::string("first\r\n\0\xFF\f", 10));
}

TEST(PrinterDevice, PathsThatCannotBeOpenedGiveDeviceUnavailable) {
  TemporaryDirectory directory;
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"missing directory", directory.File("no-such-directory/report.prn")},
      {"directory", directory.Path().string()},
      {"missing device", "/dev/velmarik-no-such-printer"},
  };
  for (const Case& c : cases) {
    PathPrinter printer(c.path);
    EXPECT_EQ(ErrorOf([&] { printer.Open(); }), 68) << c.name;
  }
  // A failed open must leave nothing behind. An open that creates files could make a plain file
  // under /dev if the tests run with enough rights.
  EXPECT_FALSE(std::filesystem::exists("/dev/velmarik-no-such-printer"));
  EXPECT_FALSE(std::filesystem::exists(directory.File("no-such-directory")));
}

TEST(PrinterDevice, FullDeviceIsOutOfPaper) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  PathPrinter printer("/dev/full");
  printer.Open();
  EXPECT_EQ(ErrorOf([&] { Send(printer, "PAGE  1 \r\n"); }), 27);
}

TEST(PrinterDevice, FifoWithoutReaderIsUnavailable) {
  TemporaryDirectory directory;
  std::string fifo = directory.File("printer");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  PathPrinter printer(fifo);
  // A blocking open for writing would wait here until some reader came, so Open has to return with
  // an error instead.
  EXPECT_EQ(ErrorOf([&] { printer.Open(); }), 68);
}

TEST(PrinterDevice, PrinterThatTakesNothingTimesOut) {
  TemporaryDirectory directory;
  std::string fifo = directory.File("printer");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader stays open but never reads, like a stalled printer.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  // The read end must exist before printer.Open, which otherwise gives 68 as in the test above.
  // The 50 ms limit keeps the wait short once the job has filled the pipe.
  ASSERT_GE(reader, 0);
  PathPrinter printer(fifo, std::chrono::milliseconds(50));
  printer.Open();
  EXPECT_EQ(ErrorOf([&] { Send(printer, kLargeJob); }), 24);
  close(reader);
}

TEST(PrinterDevice, ReaderThatGoesAwayIsUnavailable) {
  // SIGPIPE keeps its default action here: the write must still come back as an
  // error instead of killing the program.
  TemporaryDirectory directory;
  std::string fifo = directory.File("printer");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  PathPrinter printer(fifo);
  printer.Open();
  close(reader);
  EXPECT_EQ(ErrorOf([&] { Send(printer, "x"); }), 68);
  // A SIGPIPE that was merely blocked during the write would stay pending and could kill the
  // program once unblocked, so none may be left over.
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_NE(sigismember(&pending, SIGPIPE), 1);
}

TEST(PrinterDevice, SpoolCommandReceivesExactlyTheBytesAsOneJobEach) {
  TemporaryDirectory directory;
  std::string file = directory.File("spooled");
  CommandPrinter printer("cat >> '" + file + "'");
  std::string report = "\n\r\nTotal amount received:  $ 87.5 \r\n\f\r\n";
  report += std::string("\0\x80\xFF", 3);
  printer.Open();
  Send(printer, report);
  printer.FinishJob();
  // The job is handed over when FinishJob returns.
  EXPECT_EQ(Contents(file), report);
  // The next report starts the command again.
  Send(printer, "second");
  printer.FinishJob();
  EXPECT_EQ(Contents(file), report + "second");
}

TEST(PrinterDevice, SpoolCommandOutputIsDiscardedAndItsErrorsKeptApartFromTheTerminal) {
  // Standard output of the command is /dev/null, standard error a pipe to the program.
  CommandPrinter printer("cat > /dev/null; test \"$(readlink /proc/$$/fd/1)\" = /dev/null && "
                         "readlink /proc/$$/fd/2 | grep -q '^pipe:'");
  Send(printer, "x");
  // The command tests its own descriptors, and its exit status carries the answer: if either check
  // failed, the non-zero status would make FinishJob raise 57.
  EXPECT_EQ(ErrorOf([&] { printer.FinishJob(); }), 0);
}

TEST(PrinterDevice, SpoolJobEndsOnItsLastFormFeedWhileAFileGetsEveryByte) {
  TemporaryDirectory directory;
  const std::string spooled = directory.File("spooled");
  const std::string file = directory.File("report.prn");
  CommandPrinter command("cat >> '" + spooled + "'");
  PathPrinter path(file);
  // A page break inside the report, then its end; one statement per write.
  const char* const statements[] = {"PAGE  1 \r\n", "\f\r\n", "\r\n", "Total amount received:  $ 0 \r\n",
                                    "PAGE  2 \r\n", "\f\r\n"};
  std::string report;
  for (const char* statement : statements) {
    Send(command, statement);
    Send(path, statement);
    report += statement;
  }
  command.FinishJob();
  path.FinishJob();
  // The last two bytes, the line end behind the final form feed, are missing from the spooled
  // copy. The same bytes after the first form feed are kept because more text follows, so the
  // printer can settle this only when the job ends.
  EXPECT_EQ(Contents(spooled), report.substr(0, report.size() - 2));
  EXPECT_EQ(Contents(file), report);
  // The second job is whole again, and again without its last line end.
  Send(command, "PAGE  1 \r\n\f\r\n");
  command.FinishJob();
  EXPECT_EQ(Contents(spooled), report.substr(0, report.size() - 2) + "PAGE  1 \r\n\f");
}

// The title reaches the command as "$1", in the printer's character set, and a title
// full of the shell's own characters stays plain text.
TEST(PrinterDevice, SpoolCommandGetsTheJobTitleAsItsFirstParameter) {
  TemporaryDirectory directory;
  const std::string file = directory.File("titles");
  struct Case {
    PrinterCharset charset;
    std::string title;
    std::string received;
  } cases[] = {
      {PrinterCharset::Utf8, "VELMARIK M\x9ALLER", "VELMARIK M\xC3\x9CLLER"},
      {PrinterCharset::Cp437, "VELMARIK M\x9ALLER", "VELMARIK M\x9ALLER"},
      {PrinterCharset::Utf8, "VELMARIK $(touch x)'\"`;|&", "VELMARIK $(touch x)'\"`;|&"},
  };
  for (const Case& c : cases) {
    // printf writes the shell's own name and the title with a bar between them, hence the "sh|"
    // expected below.
    CommandPrinter printer("cat >/dev/null; printf '%s|%s' \"$0\" \"$1\" > '" + file + "'", kPrinterTimeLimit,
                           c.charset);
    // The title goes to the command as an argument at its start, so it must be set before the
    // first byte is sent.
    printer.NameJob(c.title);
    Send(printer, "x");
    printer.FinishJob();
    EXPECT_EQ(Contents(file), "sh|" + c.received) << c.title;
  }
  // Had the shell evaluated the title, its touch command would have left a file named x in the
  // working directory.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
}

TEST(PrinterDevice, CharacterSetOfTheBytesSent) {
  TemporaryDirectory directory;
  // Ending on the form feed leaves no line end to drop, so a command and a file are expected to
  // receive the same bytes.
  const std::string name = "Violator   : M\x9ALLER,\xC9\r\n\f";
  const std::string in_utf8 = "Violator   : M\xC3\x9CLLER,\xE2\x95\x94\r\n\f";
  struct Case {
    const char* name;
    bool command;
    PrinterCharset charset;
    std::string received;
  } cases[] = {
      {"command in UTF-8", true, PrinterCharset::Utf8, in_utf8},
      {"command in code page 437", true, PrinterCharset::Cp437, name},
      {"file in UTF-8", false, PrinterCharset::Utf8, in_utf8},
      {"file in code page 437", false, PrinterCharset::Cp437, name},
  };
  for (const Case& c : cases) {
    const std::string file = directory.File(c.name);
    std::unique_ptr<PrinterDevice> printer;
    if (c.command) {
      printer = std::make_unique<CommandPrinter>("cat > '" + file + "'", kPrinterTimeLimit, c.charset);
    } else {
      printer = std::make_unique<PathPrinter>(file, kPrinterTimeLimit, c.charset);
    }
    Send(*printer, name);
    printer->FinishJob();
    printer->Close();
    EXPECT_EQ(Contents(file), c.received) << c.name;
  }
}

TEST(PrinterDevice, LargeJobGoesThroughASlowReader) {
  TemporaryDirectory directory;
  std::string file = directory.File("spooled");
  CommandPrinter printer("sleep 0.2; cat > '" + file + "'");
  Send(printer, kLargeJob);
  printer.FinishJob();
  EXPECT_EQ(Contents(file).size(), kLargeJob.size());
}

TEST(PrinterDevice, SpoolCommandThatExitsEarlyIsUnavailable) {
  IgnoredBrokenPipe ignored;
  CommandPrinter printer("exit 0");
  printer.Open();
  // The job must be larger than the pipe: a short one could fit into it before the shell exits,
  // and Write would then report no error.
  EXPECT_EQ(ErrorOf([&] { Send(printer, kLargeJob); }), 68);
  printer.Close();
}

TEST(PrinterDevice, SpoolCommandFailureAtTheEndOfTheJobIsAnIoError) {
  CommandPrinter printer("cat > /dev/null; exit 3");
  Send(printer, "report");
  EXPECT_EQ(ErrorOf([&] { printer.FinishJob(); }), 57);
  // The job is over; another one starts a new command.
  Send(printer, "again");
  EXPECT_EQ(ErrorOf([&] { printer.FinishJob(); }), 57);
}

TEST(PrinterDevice, SpoolCommandRunsWithTheDefaultBrokenPipeAction) {
  IgnoredBrokenPipe ignored;
  // The shell kills itself with SIGPIPE: it only dies if the signal is not ignored.
  CommandPrinter printer("cat > /dev/null; kill -PIPE $$; exit 0");
  Send(printer, "x");
  // An ignored signal stays ignored in a program started by exec. The shell would then survive its
  // own kill, reach exit 0, and FinishJob would give 0 in place of 57.
  EXPECT_EQ(ErrorOf([&] { printer.FinishJob(); }), 57);
}

// Waits until the process has ended; a killed process takes a moment to die.
bool EndsSoon(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polling is needed because the background child is not a child of this process, so waitpid
  // cannot wait for it.
  while (!ProcessEnded(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The process numbers a command wrote to a file, one a line, once it has written
// `count` of them.
std::vector<pid_t> NotedProcesses(const std::string& file, std::size_t count) {
  std::vector<pid_t> pids;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pids.clear();
    std::istringstream lines(Contents(file));
    for (pid_t pid = 0; lines >> pid;) pids.push_back(pid);
    if (pids.size() >= count) return pids;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // On a timeout the list may be shorter than asked, so callers check its size before they index
  // it.
  return pids;
}

// A command that notes its shell and a background child, then behaves as `rest` says.
std::string WithBackgroundChild(const std::string& pid_file, const std::string& rest) {
  // The shell's number comes first and the child's second, and callers index them in that order.
  // An exec in `rest` keeps the shell's number, so the first entry is still right then.
  return "sleep 100 & echo $$ $! > '" + pid_file + "'; " + rest;
}

TEST(PrinterDevice, CommandCutShortIsEndedAtOnceWithEveryProcessItStarted) {
  IgnoredBrokenPipe ignored;
  struct Case {
    const char* name;
    std::string rest;
    std::string job;
    // What ends the job: FinishJob at the time limit, or the program's end.
    bool finish;
    int error;
  } cases[] = {
      {"no end within the time limit", "cat > /dev/null; exec sleep 100", "report", true, 24},
      {"no byte taken within the time limit", "exec sleep 100", kLargeJob, false, 24},
      {"the program ends in the middle of the job", "cat > /dev/null", "half a report", false, 0},
  };
  for (const Case& c : cases) {
    TemporaryDirectory directory;
    const std::string pid_file = directory.File("pids");
    CommandPrinter printer(WithBackgroundChild(pid_file, c.rest), std::chrono::milliseconds(100));
    printer.Open();
    // Open alone starts the command, so both processes are known before the job is sent and can be
    // watched while it is cut short.
    const std::vector<pid_t> pids = NotedProcesses(pid_file, 2);
    ASSERT_EQ(pids.size(), 2u) << c.name;
    int error = ErrorOf([&] { Send(printer, c.job); });
    if (c.finish) error = ErrorOf([&] { printer.FinishJob(); });
    // Just the third case closes in mid-job. In the second, Send has already failed with 24, and
    // the processes must be gone without a Close.
    if (!c.finish && c.error == 0) printer.Close();
    EXPECT_EQ(error, c.error) << c.name;
    // The program's own child is reaped, and its background child ended too.
    EXPECT_EQ(waitpid(pids[0], nullptr, WNOHANG), -1) << c.name;
    // The waitpid above must find no such child: 0 would mean that it still runs, and its own
    // number that nobody had collected it yet.
    EXPECT_TRUE(EndsSoon(pids[0])) << c.name;
    EXPECT_TRUE(EndsSoon(pids[1])) << c.name << ": the background child still runs";
    printer.Close();
  }
}

TEST(PrinterDevice, FinishedJobLeavesItsBackgroundWorkAlone) {
  // A command may hand its work to a process of its own on purpose; a job that
  // ended well is not cut short.
  TemporaryDirectory directory;
  const std::string pid_file = directory.File("pids");
  CommandPrinter printer(WithBackgroundChild(pid_file, "cat > /dev/null"));
  Send(printer, "report");
  // The sleeping child still holds the command's error pipe open. FinishJob therefore has to go by
  // the end of the shell and not wait for that pipe to close.
  printer.FinishJob();
  printer.Close();
  const std::vector<pid_t> pids = NotedProcesses(pid_file, 2);
  ASSERT_EQ(pids.size(), 2u);
  EXPECT_FALSE(ProcessEnded(pids[1]));
  kill(pids[1], SIGKILL);
}

TEST(PrinterDevice, FailedJobTellsWhatTheCommandSaid) {
  IgnoredBrokenPipe ignored;
  struct Case {
    const char* name;
    std::string command;
    std::string job;
    int error;
    std::string note;
  } cases[] = {
      {"non-zero exit", "cat > /dev/null; echo 'lp: The printer or class does not exist.' >&2; exit 1", "report",
       57, "lp: The printer or class does not exist."},
      {"gone before the report", "echo 'lp: no default destination' >&2; echo 'second line' >&2; exit 1",
       kLargeJob, 68, "lp: no default destination; second line"},
      {"much to say first", "head -c 100000 /dev/zero | tr '\\0' x >&2; echo >&2; echo LAST WORD >&2; exit 2",
       "report", 57, ""},
      {"nothing said", "cat > /dev/null; exit 3", "report", 57, ""},
      {"said something and succeeded", "cat > /dev/null; echo 'request id is PDF-7' >&2", "report", 0, ""},
  };
  for (const Case& c : cases) {
    CommandPrinter printer(c.command);
    int error = ErrorOf([&] { Send(printer, c.job); });
    // FinishJob runs just when Send got through; after a failed Send its result could hide the
    // first error.
    if (error == 0) error = ErrorOf([&] { printer.FinishJob(); });
    printer.Close();
    EXPECT_EQ(error, c.error) << c.name;
    const std::string note = printer.FailureNote();
    // This branch comes first because the case's expected note is empty in the table and would
    // otherwise be compared as such. Its 100000 bytes are more than a default Linux pipe of 65536
    // holds.
    if (std::string(c.name) == "much to say first") {
      // Only the end is kept, and the command never stalled on a full pipe.
      EXPECT_TRUE(note.ends_with("xxxx; LAST WORD\n")) << note.substr(0, 200);
      EXPECT_LE(note.size(), kErrorTailSize + 200);
    } else if (c.note.empty()) {
      EXPECT_EQ(note, "") << c.name;
    } else {
      EXPECT_EQ(note, "velmarik: printer command \"" + c.command + "\": " + c.note + "\n") << c.name;
    }
  }
}

TEST(PrinterDevice, EmptySpoolCommandIsUnavailable) {
  CommandPrinter printer("  ");
  // A shell given just blanks would exit with 0 and the report would vanish unnoticed, so Open has
  // to refuse.
  EXPECT_EQ(ErrorOf([&] { printer.Open(); }), 68);
}

TEST(PrinterDevice, FinishJobWithoutAJobDoesNothing) {
  CommandPrinter printer("exit 5");
  // A result of 0 shows that the command was not started, since its status 5 would have given 57.
  EXPECT_EQ(ErrorOf([&] { printer.FinishJob(); }), 0);
  printer.Close();
}

TEST(PrinterDevice, ErrorNumbersOfWriteFailures) {
  TemporaryDirectory directory;
  std::string file = directory.File("plain");
  // The descriptor matters for EIO, where a port status could refine the number; a plain file has
  // none, so 57 remains.
  int plain = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(plain, 0);
  struct Case {
    int error;
    int number;
  };
  const Case cases[] = {{ENOSPC, 27},
                        {EDQUOT, 27},
                        {EAGAIN, 24},
                        {EBUSY, 24},
                        {EPIPE, 68},
                        {ENXIO, 68},
                        {EBADF, 68},
                        {EFBIG, 68},
                        // EIO on something that has no port status.
                        {EIO, 57}};
  for (const Case& c : cases) {
    EXPECT_EQ(PrinterWriteErrorNumber(c.error, plain), c.number) << c.error;
  }
  close(plain);
}

TEST(PrinterDevice, ErrorNumbersOfPortStatus) {
  struct Case {
    const char* name;
    // The error line is active low: LP_PERRORP set means no error. Hence LP_PSELECD alone gives
    // 25, while adding LP_PERRORP gives 57. Paper out wins over the rest, since LP_POUTPA by
    // itself, neither selected nor free of error, still gives 27.
    int status;
    int number;
  };
  const Case cases[] = {
      {"paper out", LP_POUTPA | LP_PSELECD | LP_PERRORP, 27},
      {"paper out while off line", LP_POUTPA, 27},
      {"off line", LP_PERRORP, 24},
      {"error line active", LP_PSELECD, 25},
      {"no condition named", LP_PSELECD | LP_PERRORP, 57},
  };
  for (const Case& c : cases) EXPECT_EQ(PortStatusErrorNumber(c.status), c.number) << c.name;
}

TEST(PrinterDevice, ChannelOnASpoolCommand) {
  TemporaryDirectory directory;
  std::string file = directory.File("spooled");
  std::string destination = "|cat > '" + file + "'";
  PrinterChannel channel(MakePrinterDevice(destination.c_str()));
  channel.PrintString("PAGE ", ItemEnd::Stay);
  // The two items join without a separator, so "PAGE " and " 1 " give two blanks before the 1.
  channel.PrintString(" 1 ", ItemEnd::NewLine);
  channel.PrintString("\f", ItemEnd::NewLine);
  channel.FinishJob();
  // The job ends on its form feed.
  EXPECT_EQ(Contents(file), "PAGE  1 \r\n\f");
  channel.Close();
}

}  // namespace
}  // namespace velmarik
