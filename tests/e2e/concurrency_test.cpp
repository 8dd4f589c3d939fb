// Two programs adding citations to one database file at the same time: every
// citation of both ends up as one whole record of its own, none lost, none mixed.
// And another program's lock on the file: ADD waits for it a short while, then
// stops with "Permission denied", and never writes under it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <thread>
#include <tuple>

#include "program_session.hpp"
#include "reliability_support.hpp"

namespace velmarik::e2e {
namespace {

constexpr int kCitationsPerWriter = 500;

struct Writer {
  std::string tag;
  int first_serial;
  std::string keys_file;
  std::string report_file;
};

// The keys of a whole session: the introduction, ADD, the citations, then quit.
std::string SessionKeys(const Writer& writer) {
  std::string keys = "\n1\n";
  for (int i = 0; i < kCitationsPerWriter; ++i) {
    keys += FormLines(DistinctCitation(writer.first_serial + i, writer.tag), i + 1 == kCitationsPerWriter ? "y" : "n");
  }
  return keys + "7\n";
}

class Concurrency : public ::testing::Test {
 protected:
  ScratchDirectory directory;
  Writer writers[2] = {{"AA", 1, "keys-a.txt", "report-a.txt"},
                       {"BB", 1 + kCitationsPerWriter, "keys-b.txt", "report-b.txt"}};
  // Which writer each record belongs to and its place in that writer's sequence.
  std::map<std::string, std::pair<int, int>> expected;
  RedirectedProgram programs[2];

  // Starts both writers on one file that exists already, so neither creates it.
  void StartBoth() {
    for (int w = 0; w < 2; ++w) {
      directory.WriteFile(writers[w].keys_file, SessionKeys(writers[w]));
      for (int i = 0; i < kCitationsPerWriter; ++i) {
        expected[RecordBytes(DistinctCitation(writers[w].first_serial + i, writers[w].tag))] = {w, i};
      }
    }
    ASSERT_EQ(expected.size(), 2u * kCitationsPerWriter) << "the citations must differ from one another";
    directory.WriteFile("Velmarik", "");
    for (int w = 0; w < 2; ++w) {
      RedirectedRun run;
      run.working_directory = directory.Path().string();
      run.stdin_file = (directory / writers[w].keys_file).string();
      run.stdout_file = (directory / writers[w].report_file).string();
      run.environment["VELMARIK_PRINTER"] = (directory / "printer.out").string();
      ASSERT_TRUE(programs[w].Start(run));
    }
  }

  // Checks that every record is one of the citations, none twice, each writer's in
  // the order typed; returns how many of each writer's citations are on the file.
  std::pair<int, int> CheckRecords(const SplitFile& file) {
    std::map<std::string, int> seen;
    int next_of_writer[2] = {0, 0};
    int changes_of_writer = 0;
    int previous_writer = -1;
    for (std::size_t n = 0; n < file.records.size(); ++n) {
      const auto found = expected.find(file.records[n]);
      if (found == expected.end()) {
        ADD_FAILURE() << "record " << n + 1 << " is none of the citations typed: mixed or damaged";
        break;
      }
      const auto [writer, place] = found->second;
      // Each program's citations stay in the order it typed them, none left out and
      // none twice. The first break in the order is enough to tell.
      if (++seen[file.records[n]] > 1 || place != next_of_writer[writer]) {
        ADD_FAILURE() << "record " << n + 1 << " is citation " << place + 1 << " of writer " << writers[writer].tag
                      << ", where its citation " << next_of_writer[writer] + 1 << " belongs: one was lost or stored twice";
        break;
      }
      next_of_writer[writer] = place + 1;
      if (writer != previous_writer) ++changes_of_writer;
      previous_writer = writer;
    }
    // How much the two overlapped depends on the machine; it is shown, not required.
    std::printf("records alternate between the two writers %d times\n", changes_of_writer - 1);
    return {next_of_writer[0], next_of_writer[1]};
  }
};

TEST_F(Concurrency, TwoProgramsAddingAtOnceKeepEveryCitationWhole) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  for (int w = 0; w < 2; ++w) {
    EXPECT_EQ(programs[w].Wait(std::chrono::seconds(60)), 0) << "writer " << writers[w].tag;
    // A normal quit reports nothing on standard output.
    EXPECT_EQ(directory.ReadFile(writers[w].report_file), "") << "writer " << writers[w].tag;
  }
  const SplitFile file = SplitRecords(directory.ReadFile("Velmarik"));
  EXPECT_EQ(file.tail.size(), 0u);
  EXPECT_EQ(file.records.size(), 2u * kCitationsPerWriter);
  EXPECT_EQ(CheckRecords(file), std::pair(kCitationsPerWriter, kCitationsPerWriter));
}

TEST_F(Concurrency, AWriterKilledMidwayTakesNothingFromTheOther) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  // The first writer dies once the two together have written a fair part.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (FileSize((directory / "Velmarik").string()) < 100 * kRecordLength && programs[0].Running() &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  programs[0].Signal(SIGKILL);
  const std::optional<int> killed = programs[0].Wait();
  EXPECT_EQ(programs[1].Wait(std::chrono::seconds(60)), 0);
  EXPECT_EQ(directory.ReadFile(writers[1].report_file), "");

  const SplitFile file = SplitRecords(directory.ReadFile("Velmarik"));
  const auto [first, second] = CheckRecords(file);
  EXPECT_EQ(second, kCitationsPerWriter) << "the surviving writer lost citations";
  // The killed writer keeps the citations it finished; only when it was killed
  // last can the start of its next one stay behind as a tail.
  if (!file.tail.empty()) {
    EXPECT_EQ(killed, 128 + SIGKILL);
    EXPECT_LT(first, kCitationsPerWriter);
    EXPECT_EQ(file.tail, RecordBytes(DistinctCitation(writers[0].first_serial + first, writers[0].tag))
                             .substr(0, file.tail.size()));
  }
  std::printf("the killed writer finished %d citations\n", first);
}

// A lock that another program, played by the test, holds on the database file while
// the program wants to add a citation: a lock of an open file (OFD) or of the test
// process (POSIX), for writing or for reading, on the whole file or on its first
// record only. Each conflicts with the program's append lock.
struct HeldLock {
  const char* name;
  int command;  // F_OFD_SETLK or F_SETLK
  short type;   // F_WRLCK or F_RDLCK
  off_t start;
  off_t length;  // 0: to the end of the file, however long it grows
};

const HeldLock kHeldLocks[] = {
    {"WholeFileOfAnOpenFile", F_OFD_SETLK, F_WRLCK, 0, 0},
    {"ReadLockOfAnOpenFile", F_OFD_SETLK, F_RDLCK, 0, 0},
    {"FirstRecordOfAnOpenFile", F_OFD_SETLK, F_WRLCK, 0, kRecordLength},
    {"WholeFileOfAProcess", F_SETLK, F_WRLCK, 0, 0},
    {"ReadLockOfTheFirstRecordOfAProcess", F_SETLK, F_RDLCK, 0, kRecordLength},
};

// What becomes of the lock while the program waits for it.
enum class LockEnding {
  HeldOn,        // held past the program's patience: ADD stops with "Permission denied"
  Released,      // released after the holder added a record of its own
  Terminate,     // the program gets SIGTERM while it waits
  HangUp,        // the program gets SIGHUP while it waits
};

const char* const kLockEndingNames[] = {"HeldOn", "Released", "Terminate", "HangUp"};

void PrintTo(const HeldLock& lock, std::ostream* out) { *out << lock.name; }
void PrintTo(LockEnding ending, std::ostream* out) { *out << kLockEndingNames[static_cast<int>(ending)]; }

class LockedDatabase : public ::testing::TestWithParam<std::tuple<HeldLock, LockEnding>> {
 protected:
  ScratchDirectory directory;
  std::string database = (directory / "Velmarik").string();
  std::string before = RecordBytes(DistinctCitation(1)) + RecordBytes(DistinctCitation(2));
  StoredCitation citation = DistinctCitation(3);
  int lock_fd = -1;
  struct flock lock {};
  RedirectedProgram program;
  std::chrono::steady_clock::time_point started;

  void SetUp() override {
    const HeldLock& held = std::get<0>(GetParam());
    directory.WriteFile("Velmarik", before);
    lock_fd = open(database.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock_fd, 0);
    lock.l_type = held.type;
    lock.l_whence = SEEK_SET;
    lock.l_start = held.start;
    lock.l_len = held.length;
    ASSERT_EQ(fcntl(lock_fd, held.command, &lock), 0);

    directory.WriteFile("keys.txt", "\n1\n" + FormLines(citation, "y") + "7\n");
    RedirectedRun run;
    run.working_directory = directory.Path().string();
    run.stdin_file = (directory / "keys.txt").string();
    run.stdout_file = (directory / "report.txt").string();
    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(program.Start(run));
    ASSERT_TRUE(WaitForBlockedLock()) << "the program never waited for the lock";
  }

  void TearDown() override {
    if (lock_fd >= 0) close(lock_fd);
  }

  // A POSIX lock of the test process would go with any close of the file by the test,
  // so the file is only looked at by its name until the lock's end.
  bool WaitForBlockedLock() { return e2e::WaitForBlockedLock(database, program); }
};

TEST_P(LockedDatabase, AddWaitsAShortWhileAndNeverOverwrites) {
  const LockEnding ending = std::get<1>(GetParam());
  switch (ending) {
    case LockEnding::HeldOn: {
      // The append lock is short: five seconds, then the lock conflict's error.
      EXPECT_EQ(program.Wait(), ErrorExitStatus("Permission denied"));
      EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
      EXPECT_TRUE(directory.ReadFile("report.txt").starts_with("\r\nPermission denied in module VELMARIK at address "))
          << directory.ReadFile("report.txt");
      EXPECT_TRUE(directory.ReadFile("Velmarik") == before) << "the file changed under another program's lock";
      break;
    }
    case LockEnding::Released: {
      // The holder adds a record while the program waits: the program's citation
      // must follow it rather than overwrite it.
      const std::string theirs = RecordBytes(DistinctCitation(99));
      ASSERT_EQ(pwrite(lock_fd, theirs.data(), theirs.size(), static_cast<off_t>(before.size())),
                static_cast<ssize_t>(theirs.size()));
      lock.l_type = F_UNLCK;
      ASSERT_EQ(fcntl(lock_fd, std::get<0>(GetParam()).command, &lock), 0);
      EXPECT_EQ(program.Wait(), 0);
      EXPECT_EQ(directory.ReadFile("report.txt"), "");
      EXPECT_TRUE(directory.ReadFile("Velmarik") == before + theirs + RecordBytes(citation))
          << "the two writers' records are not both whole, one after the other";
      break;
    }
    case LockEnding::Terminate:
    case LockEnding::HangUp: {
      const int signal_number = ending == LockEnding::Terminate ? SIGTERM : SIGHUP;
      program.Signal(signal_number);
      EXPECT_EQ(program.Wait(), SignalExitStatus(signal_number));
      // A signal is no error: nothing is reported, and nothing is written.
      EXPECT_EQ(directory.ReadFile("report.txt"), "");
      EXPECT_TRUE(directory.ReadFile("Velmarik") == before);
      break;
    }
  }
}

std::string LockCaseName(const ::testing::TestParamInfo<std::tuple<HeldLock, LockEnding>>& info) {
  return std::string(std::get<0>(info.param).name) + kLockEndingNames[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Reliability, LockedDatabase,
                         ::testing::Combine(::testing::ValuesIn(kHeldLocks),
                                            ::testing::Values(LockEnding::HeldOn, LockEnding::Released,
                                                              LockEnding::Terminate, LockEnding::HangUp)),
                         LockCaseName);

}  // namespace
}  // namespace velmarik::e2e
