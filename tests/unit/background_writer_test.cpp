// A printer that is a regular file writes on a thread of its own: the bytes reach the
// file in their order, all of them by the end of a job, at an error stop and at the
// close; a failed write stops the program with its error; the thread takes no signal.
#include "console/printer/background_writer.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "console/host/host_errors.hpp"
#include "console/printer/printer_channel.hpp"
#include "console/printer/printer_destination.hpp"
#include "console/program_stop.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::ErrorOf;
using testing::TemporaryDirectory;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Large writes as the channel makes them, each of other bytes.
std::string LargeWrite(int index) { return std::string(64 * 1024 + 7, static_cast<char>('A' + index % 26)); }

void Send(PrinterDevice& device, const std::string& bytes) {
  device.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(BackgroundWriter, AFileGetsEveryWriteInItsOrderByTheEndOfEachJob) {
  TemporaryDirectory directory;
  const std::string file = directory.File("report.prn");
  PathPrinter printer(file);
  printer.Open();
  EXPECT_EQ(printer.Pace(), PrinterPace::LargeWrites);
  std::string sent;
  for (int job = 0; job < 3; ++job) {
    // Jobs of less than a block, of blocks and a part, and of one write.
    const int writes = job == 0 ? 2 : job == 1 ? 40 : 1;
    for (int i = 0; i < writes; ++i) {
      Send(printer, LargeWrite(i));
      sent += LargeWrite(i);
    }
    printer.FinishJob();
    EXPECT_EQ(Contents(file), sent) << job;
  }
  Send(printer, "end\r\n");
  printer.Close();
  EXPECT_EQ(Contents(file), sent + "end\r\n");
}

TEST(BackgroundWriter, HeldStatementsAreInTheFileAfterAnErrorStop) {
  TemporaryDirectory directory;
  const std::string file = directory.File("report.prn");
  PrinterChannel channel(std::make_unique<PathPrinter>(file));
  const std::string line = std::string(78, 'L') + "\r\n";
  for (int i = 0; i < 5000; ++i) channel.PrintString(std::string(78, 'L'), ItemEnd::NewLine);
  channel.PrintString("unfinished", ItemEnd::Stay);
  // As the program does when an error stops it, before it waits for a key.
  channel.SendHeldBytes();
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += line;
  EXPECT_EQ(Contents(file), expected);
  channel.Close();
  EXPECT_EQ(Contents(file), expected + "unfinished");
}

// In a child process of its own, whose files may grow to 300,000 bytes: a report of
// more writes than that stops with the error of the write that failed, at the
// latest at the end of the job; exits with its number.
int ReportPastTheFileSizeLimit(const std::string& file) {
  rlimit limit{300000, 300000};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 200;
  signal(SIGXFSZ, SIG_IGN);
  return ErrorOf([&] {
    PathPrinter printer(file);
    printer.Open();
    for (int i = 0; i < 40; ++i) Send(printer, LargeWrite(i));
    printer.FinishJob();
  });
}

TEST(BackgroundWriter, AFailedWriteStopsTheProgramWithItsError) {
  TemporaryDirectory directory;
  const std::string file = directory.File("report.prn");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(ReportPastTheFileSizeLimit(file));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), PrinterWriteErrorNumber(EFBIG, -1));
  // The bytes written before the failure stay written.
  std::string expected;
  for (int i = 0; expected.size() < 300000; ++i) expected += LargeWrite(i);
  expected.resize(300000);
  EXPECT_EQ(Contents(file), expected);
}

std::set<std::string> Threads() {
  std::set<std::string> threads;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    threads.insert(entry.path().filename().string());
  }
  return threads;
}

// The signals that a thread blocks, from its status.
unsigned long long BlockedSignals(const std::string& thread) {
  std::ifstream status("/proc/self/task/" + thread + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
  }
  return 0;
}

TEST(BackgroundWriter, TheWritingThreadLeavesEverySignalToTheProgram) {
  TemporaryDirectory directory;
  const std::set<std::string> before = Threads();
  PathPrinter printer(directory.File("report.prn"));
  printer.Open();
  int writers = 0;
  for (const std::string& thread : Threads()) {
    if (before.count(thread) != 0) continue;
    ++writers;
    const unsigned long long blocked = BlockedSignals(thread);
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGCHLD, SIGWINCH, SIGCONT, SIGTSTP}) {
      EXPECT_NE(blocked & (1ull << (signal_number - 1)), 0u) << signal_number;
    }
  }
  EXPECT_EQ(writers, 1);
  printer.Close();
  EXPECT_EQ(Threads(), before);
}

}  // namespace
}  // namespace velmarik
