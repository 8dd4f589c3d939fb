#include "console/host/wait.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "console/host/signals.hpp"

namespace velmarik {
namespace {

// A pipe whose ends the cases fill, empty and close.
struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      read_end = ends[0];
      write_end = ends[1];
    }
  }
  ~Pipe() {
    if (read_end >= 0) close(read_end);
    if (write_end >= 0) close(write_end);
  }
  void Fill() {
    const std::string block(4096, 'x');
    while (write(write_end, block.data(), block.size()) > 0) {
    }
  }
};

struct Case {
  const char* name;
  // Sets the scene and returns the descriptor waited on.
  std::function<int(Pipe&)> scene;
  Readiness readiness;
  int timeout_ms;
  WaitResult expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class OneWait : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { OpenWakePipe(); }
};

TEST_P(OneWait, TellsWhatEndedIt) {
  const Case& c = GetParam();
  Pipe pipe;
  ASSERT_GE(pipe.read_end, 0);
  const int descriptor = c.scene(pipe);
  EXPECT_EQ(WaitForDescriptor(descriptor, c.readiness, c.timeout_ms), c.expected);
  // A wake is taken by the wait that saw it: the next wait does not see it again.
  EXPECT_EQ(WaitForWake(0), WaitResult::TimedOut);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OneWait,
    ::testing::Values(
        Case{"BytesToRead",
             [](Pipe& p) {
               EXPECT_EQ(write(p.write_end, "k", 1), 1);
               return p.read_end;
             },
             Readiness::Readable, -1, WaitResult::Ready},
        Case{"NothingToReadInTime", [](Pipe& p) { return p.read_end; }, Readiness::Readable, 20,
             WaitResult::TimedOut},
        // The end of the input is for the read to tell.
        Case{"WriterGone",
             [](Pipe& p) {
               close(p.write_end);
               p.write_end = -1;
               return p.read_end;
             },
             Readiness::Readable, -1, WaitResult::Ready},
        Case{"RoomToWrite", [](Pipe& p) { return p.write_end; }, Readiness::Writable, -1, WaitResult::Ready},
        Case{"NoRoomInTime",
             [](Pipe& p) {
               p.Fill();
               return p.write_end;
             },
             Readiness::Writable, 20, WaitResult::TimedOut},
        // A write to a reader that went away fails with its own error (EPIPE).
        Case{"ReaderGone",
             [](Pipe& p) {
               close(p.read_end);
               p.read_end = -1;
               return p.write_end;
             },
             Readiness::Writable, -1, WaitResult::Ready},
        Case{"AWakeWhileTheWriteWaits",
             [](Pipe& p) {
               p.Fill();
               WakeTheWait();
               return p.write_end;
             },
             Readiness::Writable, -1, WaitResult::Woken},
        // A signal comes first, even while the descriptor is ready.
        Case{"AWakeBesideBytesToRead",
             [](Pipe& p) {
               EXPECT_EQ(write(p.write_end, "k", 1), 1);
               WakeTheWait();
               return p.read_end;
             },
             Readiness::Readable, -1, WaitResult::Woken},
        Case{"AWakeWithNoDescriptor",
             [](Pipe&) {
               WakeTheWait();
               return -1;
             },
             Readiness::Readable, -1, WaitResult::Woken},
        Case{"NoDescriptorInTime", [](Pipe&) { return -1; }, Readiness::Readable, 20, WaitResult::TimedOut},
        Case{"ADescriptorNotOpen",
             [](Pipe& p) {
               const int closed = dup(p.read_end);
               close(closed);
               return closed;
             },
             Readiness::Readable, -1, WaitResult::Failed}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A signal the program catches wakes a wait that has no time limit; what it asked
// for stays noted for the waiter to look at. In a child, whose handlers and notes
// the other tests do not get.
TEST(OneWait, AnEndingSignalWakesTheWaitAndStaysNoted) {
  EXPECT_EXIT(
      {
        InstallSignalHandlers();
        Pipe pipe;
        if (StopRequested() || raise(SIGTERM) != 0) _exit(2);
        const WaitResult result = WaitForDescriptor(pipe.read_end, Readiness::Readable, -1);
        _exit(result == WaitResult::Woken && StopRequested() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velmarik
