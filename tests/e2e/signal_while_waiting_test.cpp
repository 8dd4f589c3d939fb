// An ending signal from outside (SIGTERM, SIGINT, SIGHUP) ends the program within a
// second whatever it waits on or reads: a CSV from a FIFO that no program writes, an
// endless field, endless empty lines, an export into a pipe that nobody reads, and a
// terminal whose other side has stopped reading while the program is at the menu.
// Each row shows the exit status 128 + the signal's number, the terminal's modes as
// they were at the start (also when the terminal takes none of the bytes that would
// give them back on the screen), and the database file with exactly the whole
// records it held before. The time each row took from the signal to the end is printed; only a
// generous bound is checked, so that a loaded machine does not fail the test.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "program_session.hpp"
#include "reliability_support.hpp"

namespace velmarik::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Past this the program surely waited on something it should not have; the time
// printed for each row is what shows the one second.
constexpr auto kGenerousBound = std::chrono::seconds(5);

// One line of /proc/PID/status or /proc/PID/io that begins with `key`, without it.
std::string ProcField(pid_t pid, const std::string& file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(key)) return line.substr(key.size());
  }
  return "";
}

// True once the program has its own handler for the signal, so that the signal
// sent afterwards tests the program and not the default action.
bool CatchesSignal(pid_t pid, int signal_number) {
  const std::string mask = ProcField(pid, "status", "SigCgt:");
  if (mask.empty()) return false;
  return ((std::stoull(mask, nullptr, 16) >> (signal_number - 1)) & 1) != 0;
}

// The bytes the program has read so far, by any call.
long long BytesRead(pid_t pid) {
  const std::string read = ProcField(pid, "io", "rchar:");
  return read.empty() ? 0 : std::stoll(read);
}

// What a row has set up besides the program: the CSV writer that never ends, the
// reader of a pipe that never reads.
struct Surroundings {
  ProgramSession session;
  std::string database_before;
  int stalled_reader = -1;
  std::atomic<long long> written{0};
  std::jthread writer;

  ~Surroundings() {
    writer = std::jthread();
    if (stalled_reader >= 0) close(stalled_reader);
  }
  pid_t Pid() const { return session.terminal.Pid(); }
  // Polls `predicate` while the program runs, without reading its terminal.
  bool Await(const std::function<bool()>& predicate, const std::string& what) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      if (predicate()) return true;
      if (!session.terminal.Running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "never reached: " << what;
    return false;
  }
};

struct WaitingPlace {
  const char* name;
  // Starts the program and brings it to the place where it waits or reads for ever;
  // false (with a recorded failure) when it does not get there.
  std::function<bool(Surroundings&, int signal_number)> reach;
  // What the program says on standard error after the signal.
  std::function<std::string(int signal_number)> message;
};

LaunchOptions ImportOptions(Surroundings& here, const std::string& csv) {
  LaunchOptions options = here.session.Options();
  options.arguments = {"--import-csv", csv};
  options.stdout_file = (here.session.directory / "stdout").string();
  options.stderr_file = (here.session.directory / "stderr").string();
  return options;
}

std::string ImportStopped(int signal_number) {
  return "velmarik: Velmarik: stopped by signal " + std::to_string(signal_number) +
         "; nothing was added to Velmarik\n";
}

// A writer that opens the FIFO once the program reads it, writes `first` and then
// line ends for as long as the row lasts.
void WriteEndlessLines(Surroundings& here, const std::string& fifo, const std::string& first) {
  here.writer = std::jthread([&here, fifo, first](std::stop_token stop) {
    int fd = -1;
    while (!stop.stop_requested() && (fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd < 0) return;
    std::string bytes = first + std::string(64 * 1024, '\n');
    std::string_view rest = bytes;
    while (!stop.stop_requested()) {
      pollfd descriptor{fd, POLLOUT, 0};
      if (poll(&descriptor, 1, 20) <= 0) continue;
      ssize_t put = write(fd, rest.data(), rest.size());
      if (put < 0 && errno == EAGAIN) continue;
      if (put <= 0) break;  // the program has gone
      here.written += put;
      rest.remove_prefix(static_cast<std::size_t>(put));
      if (rest.empty()) rest = std::string_view(bytes).substr(first.size());
    }
    close(fd);
  });
}

const WaitingPlace kPlaces[] = {
    {"CsvFromAFifoWithNoWriter",
     [](Surroundings& here, int signal_number) {
       const std::string fifo = (here.session.directory / "in.csv").string();
       EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
       if (!here.session.Start(ImportOptions(here, "in.csv"))) return false;
       // Waiting for a writer that never comes.
       return here.Await([&] { return CatchesSignal(here.Pid(), signal_number) &&
                                      velmarik::testing::ProcessState(here.Pid()) == 'S'; },
                         "the import waiting on its FIFO");
     },
     ImportStopped},
    {"EndlessFieldFromDevZero",
     [](Surroundings& here, int signal_number) {
       if (!here.session.Start(ImportOptions(here, "/dev/zero"))) return false;
       return here.Await([&] { return CatchesSignal(here.Pid(), signal_number) && BytesRead(here.Pid()) > (1 << 20); },
                         "the import a megabyte into its endless field");
     },
     ImportStopped},
    {"EndlessEmptyLines",
     [](Surroundings& here, int signal_number) {
       const std::string fifo = (here.session.directory / "lines.csv").string();
       EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
       WriteEndlessLines(here, fifo, "LIC,LastName\r\n");
       if (!here.session.Start(ImportOptions(here, "lines.csv"))) return false;
       return here.Await([&] { return CatchesSignal(here.Pid(), signal_number) && here.written > (1 << 20); },
                         "the import a megabyte into its empty lines");
     },
     ImportStopped},
    {"ExportIntoAStalledPipe",
     [](Surroundings& here, int signal_number) {
       // Far more CSV than a pipe holds.
       here.database_before = RecordsOf(1, 3000);
       here.session.directory.WriteFile("Velmarik", here.database_before);
       const std::string fifo = (here.session.directory / "out.csv").string();
       EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
       // The reader is there first, so that the program's open does not wait; it
       // never reads.
       here.stalled_reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
       EXPECT_GE(here.stalled_reader, 0);
       LaunchOptions options = here.session.Options();
       options.arguments = {"--export-csv"};
       options.stdout_file = fifo;
       options.stderr_file = (here.session.directory / "stderr").string();
       if (!here.session.Start(options)) return false;
       const int capacity = fcntl(here.stalled_reader, F_GETPIPE_SZ);
       return here.Await(
           [&] {
             int pending = 0;
             ioctl(here.stalled_reader, FIONREAD, &pending);
             return CatchesSignal(here.Pid(), signal_number) && pending >= capacity;
           },
           "the export's pipe full");
     },
     [](int) { return std::string(); }},
    // The signal's own message cannot be written either.
    {"MessageIntoAStalledStandardError",
     [](Surroundings& here, int signal_number) {
       const std::string fifo = (here.session.directory / "in.csv").string();
       const std::string errors = (here.session.directory / "errors").string();
       EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
       EXPECT_EQ(mkfifo(errors.c_str(), 0600), 0);
       here.stalled_reader = open(errors.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
       const int filler = open(errors.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
       EXPECT_GE(filler, 0);
       const std::string block(4096, 'x');
       while (write(filler, block.data(), block.size()) > 0) {
       }
       close(filler);
       LaunchOptions options = ImportOptions(here, "in.csv");
       options.stderr_file = errors;
       if (!here.session.Start(options)) return false;
       return here.Await([&] { return CatchesSignal(here.Pid(), signal_number) &&
                                      velmarik::testing::ProcessState(here.Pid()) == 'S'; },
                         "the import waiting on its FIFO");
     },
     nullptr},
    {"StalledTerminalAtTheMenu",
     [](Surroundings& here, int signal_number) {
       if (!here.session.StartAtMenu()) return false;
       // Nobody reads the terminal from now on, and every resize makes the program
       // draw its whole grid, until its writes wait: the bytes waiting in the
       // terminal stop growing.
       TerminalHarness& terminal = here.session.terminal;
       std::size_t pending = 0;
       int unchanged = 0;
       for (int resize = 0; resize < 4000 && unchanged < 20; ++resize) {
         terminal.Resize(resize % 2 == 0 ? 30 : 25, resize % 2 == 0 ? 100 : 80);
         std::this_thread::sleep_for(std::chrono::milliseconds(2));
         const std::size_t now = terminal.PendingOutput();
         unchanged = now == pending ? unchanged + 1 : 0;
         pending = now;
       }
       std::printf("%zu bytes wait in the terminal\n", pending);
       EXPECT_GE(unchanged, 20) << "the program never stalled on its terminal";
       return unchanged >= 20 && CatchesSignal(here.Pid(), signal_number);
     },
     nullptr},
};

void PrintTo(const WaitingPlace& place, std::ostream* out) { *out << place.name; }

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
  }
  return "?";
}

class SignalWhileWaiting : public ::testing::TestWithParam<std::tuple<WaitingPlace, int>> {};

TEST_P(SignalWhileWaiting, EndsWithinASecondWithTheModesBackAndWholeRecordsOnly) {
  const auto& [place, signal_number] = GetParam();
  // The endless writer must see the program go as a failed write, not die of it.
  signal(SIGPIPE, SIG_IGN);
  Surroundings here;
  here.database_before = RecordsOf(1, 2);
  here.session.directory.WriteFile("Velmarik", here.database_before);
  ASSERT_TRUE(place.reach(here, signal_number));

  TerminalHarness& terminal = here.session.terminal;
  const auto sent = Clock::now();
  terminal.SendSignal(signal_number);
  // Nothing of the terminal is read meanwhile: a stalled terminal stays stalled.
  while (terminal.Running() && Clock::now() - sent < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
  std::printf("%-8s %-34s %s after %.3f s\n", SignalName(signal_number), place.name,
              terminal.Running() ? "still running" : "ended", seconds);
  std::fflush(stdout);
  ASSERT_FALSE(terminal.Running()) << "the program still runs 10 s after " << SignalName(signal_number);
  EXPECT_LT(seconds, std::chrono::duration<double>(kGenerousBound).count());
  EXPECT_EQ(terminal.WaitForExit(std::chrono::milliseconds(100)), SignalExitStatus(signal_number));
  EXPECT_TRUE(here.session.ModesRestored());
  EXPECT_TRUE(here.session.directory.ReadFile("Velmarik") == here.database_before)
      << "the database file does not hold exactly the records it held before";
  if (place.message) {
    EXPECT_EQ(here.session.directory.ReadFile("stderr"), place.message(signal_number));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reliability, SignalWhileWaiting,
    ::testing::Combine(::testing::ValuesIn(kPlaces), ::testing::Values(SIGTERM, SIGINT, SIGHUP)),
    [](const ::testing::TestParamInfo<std::tuple<WaitingPlace, int>>& info) {
      const int signal_number = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).name) +
             (signal_number == SIGTERM ? "Terminate" : signal_number == SIGINT ? "Interrupt" : "HangUp");
    });

}  // namespace
}  // namespace velmarik::e2e
