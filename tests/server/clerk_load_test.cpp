// Many clerks on one server table: eight programs add 50 citations each from
// redirected input, all at once, on a table that none of them finds, while four
// programs search the table at their terminals. The numbers are exactly 1..400, every
// clerk's citations are there in the order typed, and no search shows a citation
// that is not whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_session.hpp"
#include "tests/e2e/reliability_support.hpp"
#include "tests/e2e/scratch_directory.hpp"
#include "tests/server/clerk_table.hpp"
#include "tests/support/postgres_server.hpp"

namespace velmarik::testing {
namespace {

constexpr int kClerks = 8;
constexpr int kCitationsEach = 50;
constexpr int kSearchers = 4;

// The rows of a citation's detail that a search shows, as the clerks' citations
// have them; a citation written in part would show another text in one of them.
struct DetailRow {
  const char* start;
  std::regex whole;
};
const DetailRow kDetailRows[] = {
    {"Violator   :", std::regex("Violator   : LAST[0-9]+,ANN")},
    {"address    :", std::regex("address    : [0-9]+ MAIN STREET")},
    {"City, State:", std::regex("City, State: SPRINGFIELD,IL")},
    {"License Number", std::regex("License Number     :LIC/R[0-9]{6} +LIS/[A-H]{2} +LIY/[0-9]{2}")},
};

// A program at its terminal that searches by name with the empty text, which lists
// every citation, again and again until `stop`; each finished search's screen is
// checked. Counts the searches and the detail rows checked.
struct Searches {
  int searches = 0;
  int rows_checked = 0;
};
Searches SearchUntil(const std::string& uri, const std::atomic<bool>& stop) {
  Searches done;
  e2e::ProgramSession session;
  e2e::LaunchOptions options = session.Options();
  options.arguments = {uri};
  if (!session.Start(options) || !session.PassIntroduction() || !session.WaitForMenu()) return done;
  e2e::TerminalHarness& terminal = session.terminal;
  // One more search after the clerks have ended sees the whole table.
  for (bool last = false; !last; ++done.searches) {
    last = stop.load();
    session.Choose(4);
    if (!terminal.WaitForTextAnywhere("Category (1-2):")) return done;
    terminal.Type("2\r");
    if (!terminal.WaitForTextAnywhere("Enter string to be searched for:")) return done;
    terminal.Type("\r");
    if (!terminal.WaitForText(25, "Press Enter to return", std::chrono::seconds(60))) return done;
    for (int row = 1; row <= 24; ++row) {
      const std::string text = terminal.RowTextTrimmed(row);
      for (const DetailRow& detail : kDetailRows) {
        if (text.rfind(detail.start, 0) == 0) {
          ++done.rows_checked;
          EXPECT_TRUE(std::regex_match(text, detail.whole)) << "a search shows a citation not whole:\n" << terminal.Dump();
        }
      }
    }
    terminal.Type("\r");
    if (!session.WaitForMenu()) return done;
  }
  EXPECT_TRUE(session.Quit());
  return done;
}

TEST(ClerkLoadTest, EightClerksAddAtOnceWhileFourSearchAndTheNumbersAreDense) {
  TestDatabase database;
  const std::string uri = database.Uri("Velmarik");
  std::atomic<bool> clerks_done{false};
  std::vector<Searches> searches(kSearchers);
  std::vector<std::thread> searchers;
  for (int s = 0; s < kSearchers; ++s) {
    searchers.emplace_back([&, s] { searches[s] = SearchUntil(uri, clerks_done); });
  }

  std::vector<Clerk> clerks;
  e2e::ScratchDirectory directory;
  e2e::RedirectedProgram programs[kClerks];
  const auto start = std::chrono::steady_clock::now();
  for (int k = 0; k < kClerks; ++k) {
    // Tags of two letters A..H, as the plate's state.
    clerks.push_back({std::string(2, static_cast<char>('A' + k)), 1 + 1000 * k});
    directory.WriteFile("keys-" + clerks[k].tag, AddSessionKeys(clerks[k], kCitationsEach));
    e2e::RedirectedRun run;
    run.working_directory = directory.Path().string();
    run.arguments = {uri};
    run.stdin_file = (directory / ("keys-" + clerks[k].tag)).string();
    run.stdout_file = (directory / ("report-" + clerks[k].tag)).string();
    run.stderr_file = (directory / ("errors-" + clerks[k].tag)).string();
    ASSERT_TRUE(programs[k].Start(run));
  }
  for (int k = 0; k < kClerks; ++k) {
    EXPECT_EQ(programs[k].Wait(std::chrono::seconds(120)), 0)
        << directory.ReadFile("report-" + clerks[k].tag) << directory.ReadFile("errors-" + clerks[k].tag);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  clerks_done = true;
  for (std::thread& searcher : searchers) searcher.join();

  const std::vector<int> stored = StoredPerClerk(database.Query(kClerkRowsSql), clerks, kCitationsEach);
  EXPECT_EQ(stored, std::vector<int>(kClerks, kCitationsEach));
  EXPECT_EQ(database.Query("SELECT count(*), min(record_number), max(record_number) FROM \"Velmarik\""),
            std::to_string(kClerks * kCitationsEach) + "|1|" + std::to_string(kClerks * kCitationsEach) + "\n");
  std::printf("%d clerks added %d citations each in %.2f s while %d programs searched:\n", kClerks, kCitationsEach,
              seconds, kSearchers);
  for (const Searches& searcher : searches) {
    // The last search shows the end of the whole table.
    EXPECT_GT(searcher.rows_checked, 0);
    std::printf("  %d searches, %d rows of citations checked on their screens\n", searcher.searches,
                searcher.rows_checked);
  }
}

}  // namespace
}  // namespace velmarik::testing
