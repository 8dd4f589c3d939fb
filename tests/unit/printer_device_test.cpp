#include "console/printer_device.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "console/program_stop.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::ErrorOf;
using testing::kNobody;

using testing::TemporaryDirectory;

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
  IgnoredBrokenPipe() { saved_ = signal(SIGPIPE, SIG_IGN); }
  ~IgnoredBrokenPipe() { signal(SIGPIPE, saved_); }

 private:
  sighandler_t saved_;
};

TEST(PrinterDevice, DestinationChoosesTheDevice) {
  auto unset = MakePrinterDevice(nullptr);
  auto empty = MakePrinterDevice("");
  auto path = MakePrinterDevice("/tmp/report.prn");
  auto command = MakePrinterDevice("|lp -o raw");
  ASSERT_NE(dynamic_cast<PathPrinter*>(unset.get()), nullptr);
  EXPECT_EQ(dynamic_cast<PathPrinter*>(unset.get())->Path(), "/dev/lp0");
  ASSERT_NE(dynamic_cast<PathPrinter*>(empty.get()), nullptr);
  EXPECT_EQ(dynamic_cast<PathPrinter*>(empty.get())->Path(), "/dev/lp0");
  ASSERT_NE(dynamic_cast<PathPrinter*>(path.get()), nullptr);
  EXPECT_EQ(dynamic_cast<PathPrinter*>(path.get())->Path(), "/tmp/report.prn");
  ASSERT_NE(dynamic_cast<CommandPrinter*>(command.get()), nullptr);
  EXPECT_EQ(dynamic_cast<CommandPrinter*>(command.get())->Command(), "lp -o raw");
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
  EXPECT_EQ(ErrorOf([&] { printer.Open(); }), 68);
}

TEST(PrinterDevice, PrinterThatTakesNothingTimesOut) {
  TemporaryDirectory directory;
  std::string fifo = directory.File("printer");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader stays open but never reads, like a stalled printer.
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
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

TEST(PrinterDevice, SpoolCommandOutputDoesNotReachTheTerminal) {
  TemporaryDirectory directory;
  std::string file = directory.File("spooled");
  // Standard output and error of the command are /dev/null.
  CommandPrinter printer("cat > '" + file +
                         "'; test \"$(readlink /proc/$$/fd/1)\" = /dev/null && "
                         "test \"$(readlink /proc/$$/fd/2)\" = /dev/null");
  Send(printer, "x");
  EXPECT_EQ(ErrorOf([&] { printer.FinishJob(); }), 0);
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
  EXPECT_EQ(ErrorOf([&] { printer.FinishJob(); }), 57);
}

TEST(PrinterDevice, SpoolCommandThatDoesNotFinishTimesOutAndIsEndedOnClose) {
  TemporaryDirectory directory;
  std::string marker = directory.File("still-running");
  // The command ignores its input and would run long after the job.
  CommandPrinter printer("sleep 100; touch '" + marker + "'", std::chrono::milliseconds(50));
  Send(printer, "report");
  EXPECT_EQ(ErrorOf([&] { printer.FinishJob(); }), 24);
  printer.Close();
  // Closing again has nothing left to end.
  printer.Close();
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(PrinterDevice, EmptySpoolCommandIsUnavailable) {
  CommandPrinter printer("  ");
  EXPECT_EQ(ErrorOf([&] { printer.Open(); }), 68);
}

TEST(PrinterDevice, FinishJobWithoutAJobDoesNothing) {
  CommandPrinter printer("exit 5");
  EXPECT_EQ(ErrorOf([&] { printer.FinishJob(); }), 0);
  printer.Close();
}

TEST(PrinterDevice, ErrorNumbersOfWriteFailures) {
  TemporaryDirectory directory;
  std::string file = directory.File("plain");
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
  channel.PrintNumberText(" 1", ItemEnd::NewLine);
  channel.PrintString("\f", ItemEnd::NewLine);
  channel.FinishJob();
  EXPECT_EQ(Contents(file), "PAGE  1 \r\n\f\r\n");
  channel.Close();
}

}  // namespace
}  // namespace velmarik
