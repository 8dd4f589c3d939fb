/*
 * Checks what a stop of the program carries: the message for an error number, the location
 * recorded by RunTimeError, and the exit status that ExitStatus derives. The three tests share no
 * state.
 */
#include "console/program_stop.hpp"

#include <gtest/gtest.h>

#include <csignal>

namespace velmarik {
namespace {

TEST(ProgramStop, MessagesOfTheTableAndUnprintableOtherwise) {
  struct Case {
    int number;
    const char* message;
  } cases[] = {{5, "Illegal function call"}, {27, "Out of paper"}, {61, "Disk full"},
               {62, "Input past end of file"}, {75, "Path/File access error"},
               {76, "Path not found"}, {1, "Unprintable error"}, {255, "Unprintable error"}};
  for (const auto& c : cases) EXPECT_EQ(ErrorMessage(c.number), c.message) << c.number;
}

TEST(ProgramStop, RunTimeErrorCarriesNumberAndStableLocation) {
  // Both stops come from this one RunTimeError call, which is why their locations must be equal
  // below.
  auto stop_at = []() -> ProgramStop {
    try {
      RunTimeError(61);
    } catch (const ProgramStop& stop) {
      return stop;
    }
    return {};
  };
  ProgramStop first = stop_at();
  ProgramStop second = stop_at();
  EXPECT_EQ(first.kind, StopKind::Error);
  EXPECT_EQ(first.error_number, 61);
  // ASSERT ends the test here on a wrong length, because the checks below index up to 8: four
  // upper-case hex digits, a colon, four more.
  ASSERT_EQ(first.location.size(), 9u);
  EXPECT_EQ(first.location[4], ':');
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) {
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(first.location[i])) &&
                !std::islower(static_cast<unsigned char>(first.location[i])));
  }
  EXPECT_EQ(first.location, second.location);
}

TEST(ProgramStop, EachEndingHasItsExitStatus) {
  struct Case {
    ProgramStop stop;
    int status;
  } cases[] = {
      {{StopKind::Normal, 0, {}, 0}, 0},
      {{StopKind::Error, 61, "0000:0000", 0}, 61},
      {{StopKind::Error, 62, "0000:0000", 0}, 62},
      {{StopKind::Error, 255, "0000:0000", 0}, 255},
      {{StopKind::Break, 0, {}, 0}, 130},
      {{StopKind::Signal, 0, {}, SIGTERM}, 143},
      {{StopKind::Signal, 0, {}, SIGHUP}, 129},
  };
  // A break gives 130, and a signal gives 128 plus its number: SIGTERM is 15, so 143.
  for (const auto& c : cases) {
    EXPECT_EQ(ExitStatus(c.stop), c.status) << static_cast<int>(c.stop.kind) << " " << c.stop.error_number;
  }
}

}  // namespace
}  // namespace velmarik
