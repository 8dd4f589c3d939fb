// The program killed outright while it adds citations: whatever the moment, the
// database file holds whole records plus at most one partial tail, every record that
// was on the file before the kill is still there byte for byte, and the next ADD
// writes over the tail.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "program_session.hpp"
#include "reliability_support.hpp"

namespace velmarik::e2e {
namespace {

constexpr int kKillRuns = 100;
// More citations than a run can add before its kill on most machines; one that is
// through them waits for more keys when it dies.
constexpr int kCitationsPerRun = 1500;

// The seed of the kill moments: VELMARIK_CRASH_SEED repeats a run that failed.
unsigned CrashSeed() {
  if (const char* text = std::getenv("VELMARIK_CRASH_SEED")) return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  return std::random_device{}();
}

void AppendToFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot append to " << path;
}

class CrashSafety : public ::testing::Test {
 protected:
  ScratchDirectory directory;
  std::string database = (directory / "Velmarik").string();
  // The bytes of every citation that any run has fully written, in file order.
  std::string kept;

  std::size_t KeptRecords() const { return kept.size() / kRecordLength; }

  // A run that takes its keys from `keys_file`, or from a pipe the caller sets.
  RedirectedRun Run(const std::string& keys_file = "") const {
    RedirectedRun run;
    run.working_directory = directory.Path().string();
    if (!keys_file.empty()) run.stdin_file = (directory / keys_file).string();
    run.stdout_file = (directory / "report.txt").string();
    run.stderr_file = (directory / "errors.txt").string();
    run.environment["VELMARIK_PRINTER"] = (directory / "printer.out").string();
    return run;
  }

  // Checks the file: the records kept so far, then whole citations of the run in
  // order, then at most the beginning of the run's next citation. Adds the run's
  // whole records to `kept` and returns the tail's length.
  std::size_t CheckFile(const std::vector<std::string>& run_records, std::size_t at_least, int run_number) {
    const std::string bytes = ReadBytes(database);
    const std::size_t whole = bytes.size() / kRecordLength;
    EXPECT_GE(whole, KeptRecords() + at_least)
        << "run " << run_number << ": a record that was on the file before the kill is gone";
    if (bytes.size() < kept.size()) {
      ADD_FAILURE() << "run " << run_number << ": the file shrank to " << bytes.size() << " bytes";
      return 0;
    }
    if (bytes.compare(0, kept.size(), kept) != 0) {
      for (std::size_t n = 0; n < KeptRecords(); ++n) {
        if (bytes.compare(n * kRecordLength, kRecordLength, kept, n * kRecordLength, kRecordLength) != 0) {
          ADD_FAILURE() << "run " << run_number << ": earlier record " << n + 1 << " was changed";
          break;
        }
      }
      return 0;
    }
    std::size_t written = 0;
    for (std::size_t at = kept.size(); at + kRecordLength <= bytes.size(); at += kRecordLength, ++written) {
      if (written >= run_records.size() || bytes.compare(at, kRecordLength, run_records[written]) != 0) {
        ADD_FAILURE() << "run " << run_number << ": record " << at / kRecordLength + 1
                      << " is not the citation written there";
        return 0;
      }
    }
    const std::string tail = bytes.substr(whole * kRecordLength);
    // A tail can only be the beginning of the record that was being written.
    if (!tail.empty()) {
      if (written < run_records.size()) {
        EXPECT_EQ(tail, run_records[written].substr(0, tail.size()))
            << "run " << run_number << ": the tail is not the start of the next citation";
      } else {
        ADD_FAILURE() << "run " << run_number << ": a tail after the last citation of the run";
      }
    }
    for (std::size_t i = 0; i < written; ++i) kept += run_records[i];
    return tail.size();
  }
};

TEST_F(CrashSafety, KilledWhileAddingKeepsEveryWholeRecord) {
  const unsigned seed = CrashSeed();
  std::printf("kill moments from seed %u (repeat with VELMARIK_CRASH_SEED=%u)\n", seed, seed);
  RecordProperty("seed", static_cast<int>(seed & 0x7FFFFFFF));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, 45);
  std::uniform_int_distribution<int> tail_length(1, kRecordLength - 1);
  directory.WriteFile("Velmarik", "");

  int serial = 0;
  int natural_tails = 0;
  int made_tails = 0;
  int killed_while_adding = 0;
  for (int run_number = 1; run_number <= kKillRuns; ++run_number) {
    std::vector<std::string> run_records;
    std::string keys = "\n1\n";
    for (int i = 0; i < kCitationsPerRun; ++i) {
      const StoredCitation citation = DistinctCitation(++serial);
      run_records.push_back(RecordBytes(citation));
      keys += FormLines(citation, "n");
    }
    // The keys come through a pipe that stays open until the kill: a run that has
    // typed everything waits for more instead of ending on its own.
    int keys_pipe[2];
    ASSERT_EQ(pipe2(keys_pipe, O_CLOEXEC), 0);
    ASSERT_GE(fcntl(keys_pipe[1], F_SETPIPE_SZ, static_cast<int>(keys.size())), static_cast<int>(keys.size()))
        << "the pipe cannot hold a run's keys";
    ASSERT_EQ(write(keys_pipe[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));

    const std::int64_t size_before = FileSize(database);
    RedirectedProgram program;
    RedirectedRun run = Run();
    run.stdin_descriptor = keys_pipe[0];
    const bool started = program.Start(run);
    close(keys_pipe[0]);
    if (!started) close(keys_pipe[1]);
    ASSERT_TRUE(started);
    // The kill falls a random moment after the run has begun to write, so that it
    // lands among the writes rather than in the start-up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FileSize(database) == size_before && program.Running() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const bool running = program.Running();
    if (running) {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms(random)));
    }
    // What is on the file now was complete before the kill.
    const std::int64_t size_at_kill = FileSize(database);
    program.Signal(SIGKILL);
    const std::optional<int> ending = program.Wait();
    close(keys_pipe[1]);
    ASSERT_TRUE(running) << "run " << run_number << " ended before its kill: " << directory.ReadFile("report.txt")
                         << directory.ReadFile("errors.txt");
    ASSERT_EQ(ending, 128 + SIGKILL) << "run " << run_number;

    const std::size_t whole_at_kill =
        static_cast<std::size_t>(size_at_kill / kRecordLength) - KeptRecords();
    if (whole_at_kill > 0) ++killed_while_adding;
    const std::size_t tail = CheckFile(run_records, whole_at_kill, run_number);
    if (HasFatalFailure() || HasFailure()) return;
    if (tail > 0) {
      ++natural_tails;
    } else if (run_number % 2 == 0) {
      // A crash inside a write leaves part of the record behind. A kill seldom lands
      // there, so every other run starts from such a tail made by hand, as the
      // first bytes of a citation that was never finished.
      AppendToFile(database, RecordBytes(DistinctCitation(900000 + run_number)).substr(0, tail_length(random)));
      ++made_tails;
    }
  }
  std::printf("%d kills, %d while records were being added; %d tails left by a kill, %d made by hand\n",
              kKillRuns, killed_while_adding, natural_tails, made_tails);

  // One more ADD that runs to its end writes its record over whatever tail is left.
  const std::int64_t tail_before = FileSize(database) % kRecordLength;
  const StoredCitation last = DistinctCitation(++serial);
  directory.WriteFile("last.txt", "\n1\n" + FormLines(last, "y") + "7\n");
  RedirectedProgram program;
  ASSERT_TRUE(program.Start(Run("last.txt")));
  ASSERT_EQ(program.Wait(), 0) << directory.ReadFile("report.txt");
  EXPECT_EQ(FileSize(database), static_cast<std::int64_t>(KeptRecords() + 1) * kRecordLength)
      << "a tail of " << tail_before << " bytes was not overwritten";
  CheckFile({RecordBytes(last)}, 1, kKillRuns + 1);
}

}  // namespace
}  // namespace velmarik::e2e
