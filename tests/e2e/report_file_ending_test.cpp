// A long report to a file that ends before its last page: after an ending signal the
// file holds the start of the report up to the end of a citation, and when the file
// cannot grow the program stops with the printer's error and the file keeps what it
// took, the start of the report.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "program_session.hpp"
#include "reliability_support.hpp"
#include "scratch_directory.hpp"

namespace velmarik::e2e {
namespace {

constexpr int kRecords = 150000;  // a report of about 40 MB

class ReportToAFile : public ::testing::Test {
 protected:
  ReportToAFile() { directory.WriteFile("Velmarik", RecordsOf(1, kRecords)); }

  RedirectedRun Run() const {
    RedirectedRun run;
    run.working_directory = directory.Path().string();
    run.stdout_file = (directory / "stdout.txt").string();
    run.environment["VELMARIK_PRINTER"] = (directory / "printer.out").string();
    return run;
  }

  // The whole report, printed by a run that quits after it.
  std::string WholeReport() {
    directory.WriteFile("keys.txt", "\r3\rP\r7\r");
    RedirectedRun run = Run();
    run.stdin_file = (directory / "keys.txt").string();
    RedirectedProgram program;
    if (!program.Start(run)) return {};
    EXPECT_EQ(program.Wait(std::chrono::seconds(60)), 0);
    std::string report = directory.ReadFile("printer.out");
    std::filesystem::remove(directory / "printer.out");
    return report;
  }

  std::int64_t PrintedSize() const {
    std::error_code error;
    const auto size = std::filesystem::file_size(directory / "printer.out", error);
    return error ? 0 : static_cast<std::int64_t>(size);
  }

  ScratchDirectory directory;
};

TEST_F(ReportToAFile, AnEndingSignalLeavesTheStartOfTheReportUpToACitationsEnd) {
  const std::string whole = WholeReport();
  ASSERT_GT(whole.size(), 20'000'000u);
  // The keys come through a pipe that stays open: the program waits for more
  // instead of ending on its own.
  int keys[2];
  ASSERT_EQ(pipe2(keys, O_CLOEXEC), 0);
  ASSERT_EQ(write(keys[1], "\r3\rP\r", 5), 5);
  RedirectedRun run = Run();
  run.stdin_descriptor = keys[0];
  RedirectedProgram program;
  const bool started = program.Start(run);
  close(keys[0]);
  if (!started) close(keys[1]);
  ASSERT_TRUE(started);
  // The signal comes once the report has begun to reach the file.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (PrintedSize() == 0 && program.Running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  program.Signal(SIGTERM);
  EXPECT_EQ(program.Wait(), SignalExitStatus(SIGTERM));
  close(keys[1]);
  const std::string printed = directory.ReadFile("printer.out");
  if (printed == whole) GTEST_SKIP() << "the report was done before the signal came";
  ASSERT_LT(printed.size(), whole.size());
  EXPECT_EQ(whole.compare(0, printed.size(), printed), 0) << "the file is not the start of the report";
  // It ends where a citation ends and the next one would begin.
  EXPECT_EQ(whole.compare(printed.size(), 16, "Citation number:"), 0)
      << "the file ends at byte " << printed.size() << ": ..."
      << printed.substr(printed.size() - std::min<std::size_t>(printed.size(), 60));
}

TEST_F(ReportToAFile, AFileThatCannotGrowStopsTheReportWithThePrintersError) {
  const std::string whole = WholeReport();
  constexpr long kLimit = 3'000'000;
  ASSERT_GT(whole.size(), static_cast<std::size_t>(kLimit));
  directory.WriteFile("keys.txt", "\r3\rP\r7\r");
  RedirectedRun run = Run();
  run.stdin_file = (directory / "keys.txt").string();
  run.file_size_limit = kLimit;
  RedirectedProgram program;
  ASSERT_TRUE(program.Start(run));
  // A file past the size limit takes no more (EFBIG): the printer is unavailable.
  EXPECT_EQ(program.Wait(std::chrono::seconds(60)), ErrorExitStatus("Device unavailable"));
  EXPECT_NE(directory.ReadFile("stdout.txt").find("Device unavailable"), std::string::npos)
      << directory.ReadFile("stdout.txt");
  const std::string printed = directory.ReadFile("printer.out");
  EXPECT_EQ(printed.size(), static_cast<std::size_t>(kLimit));
  EXPECT_EQ(whole.compare(0, printed.size(), printed), 0) << "the file is not the start of the report";
}

}  // namespace
}  // namespace velmarik::e2e
