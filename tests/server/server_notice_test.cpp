// The server's notices never reach the clerk's terminal or standard error: a trigger
// that raises a notice and a warning for every citation added leaves the form as it
// is on a file, and an import's standard error holds only the program's own lines.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "server_support.hpp"

namespace velmarik::e2e {
namespace {

using testing::TestDatabase;

constexpr const char* kNoisyTrigger =
    "CREATE FUNCTION noisy() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "RAISE NOTICE 'audit note for citation %', NEW.record_number; "
    "RAISE WARNING 'audit warning for citation %', NEW.record_number; RETURN NEW; END $$; "
    "CREATE TRIGGER noisy AFTER INSERT ON \"Audited\" FOR EACH ROW EXECUTE FUNCTION noisy()";

TEST(ServerNotices, NeverReachTheScreenOrStandardError) {
  TestDatabase database;
  ProgramSession session;
  ASSERT_TRUE(session.Start(ServerOptions(session, database.Uri("Audited"))) && session.PassIntroduction() &&
              session.WaitForMenu());
  database.Query(kNoisyTrigger);

  session.Choose(1);
  ASSERT_TRUE(TypeFormEntries(session.terminal, KeyboardEntries(DistinctCitation(1, "NT"), "n")));
  // Once the citation is in the table, everything the program wrote for it is read.
  ASSERT_TRUE(session.terminal.Poll([&] { return database.Query("SELECT count(*) FROM \"Audited\"") == "1\n"; },
                                    std::chrono::seconds(10)));
  session.terminal.Settle(std::chrono::milliseconds(500));
  ASSERT_TRUE(session.terminal.WaitForText(22, "16) Exit (y/n) ?"));
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(session.terminal.RowTextTrimmed(row).find("audit"), std::string::npos)
        << "row " << row << ": " << session.terminal.RowTextTrimmed(row);
  }
  EXPECT_EQ(database.Query("SELECT count(*) FROM \"Audited\""), "1\n");
  session.terminal.Type("\x03");
  ASSERT_TRUE(session.terminal.WaitForTextAnywhere("*Break*"));
  EXPECT_EQ(session.PressKeyUntilExit(), 130);
  EXPECT_EQ(session.directory.ReadFile("stderr").find("audit"), std::string::npos)
      << session.directory.ReadFile("stderr");

  session.directory.WriteFile("rows.csv", "LIC,CitationNumber\r\nA1,1\r\nA2,2\r\n");
  RunOutcome imported = RunProgram(session.directory, {"--import-csv", "rows.csv", database.Uri("Audited")});
  EXPECT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(imported.err.find("audit"), std::string::npos) << imported.err;
  EXPECT_EQ(database.Query("SELECT count(*) FROM \"Audited\""), "3\n");
}

}  // namespace
}  // namespace velmarik::e2e
