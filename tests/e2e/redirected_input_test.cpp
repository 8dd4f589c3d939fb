// Whole sessions typed from a file: standard input that is not a terminal is taken key
// by key, one line per entry, without the Caps Lock of the keyboard.
#include <gtest/gtest.h>

#include <filesystem>

#include "citation_file.hpp"
#include "program_session.hpp"

namespace velmarik::e2e {
namespace {

// The sixteen form entries of one citation, one line each.
std::string FormLines(const std::string& last_name, const std::string& amount, const std::string& number,
                      const std::string& exit_answer) {
  return "ab1234\nca\n24\n19\nford\nescp\nred\n" + last_name + "\nmary\n12 elm street\nspringfield\nil\n62701\n" +
         amount + "\n" + number + "\n" + exit_answer + "\n";
}

StoredCitation StoredAsTyped(const std::string& last_name, float amount, float number) {
  StoredCitation c;
  c.lic = "ab1234";
  c.lis = "ca";
  c.liy = "24";
  c.vyr = "19";
  c.vma = "ford";
  c.vmo = "escp";
  c.vco = "red";
  c.last_name = last_name;
  c.first_name = "mary";
  c.address = "12 elm street";
  c.city = "springfield";
  c.state = "il";
  c.zip = "62701";
  c.amount_received = amount;
  c.citation_number = number;
  return c;
}

// Runs the program with the keys from a file and expects a normal end.
void RunWithKeys(ProgramSession& session, const std::string& keys) {
  session.directory.WriteFile("keys.txt", keys);
  LaunchOptions options = session.Options();
  options.stdin_file = (session.directory / "keys.txt").string();
  ASSERT_TRUE(session.Start(options));
  ASSERT_EQ(session.terminal.WaitForExit(), 0);
  EXPECT_TRUE(session.ModesRestored());
}

TEST(RedirectedInput, AddsCitationsExactlyAsTyped) {
  ProgramSession session;
  RunWithKeys(session, "\n1\n" + FormLines("johnson", "15.5", "1001", "n") +
                           FormLines("smith", "-2", "16777217", "yes") + "7\n");
  // 16777217 has no single-precision form; it is stored as the nearest one.
  EXPECT_EQ(session.directory.ReadFile("Velmarik"),
            RecordBytes(StoredAsTyped("johnson", 15.5f, 1001)) + RecordBytes(StoredAsTyped("smith", -2, 16777216)));
}

TEST(RedirectedInput, ANewCitationOverwritesAPartialLastRecord) {
  ProgramSession session;
  const std::string whole = RecordBytes(StoredAsTyped("first", 1, 1));
  session.directory.WriteFile("Velmarik", whole + std::string(50, 'x'));
  RunWithKeys(session, "\n1\n" + FormLines("second", "2", "2", "y") + "7\n");
  EXPECT_EQ(session.directory.ReadFile("Velmarik"), whole + RecordBytes(StoredAsTyped("second", 2, 2)));
}

TEST(RedirectedInput, ChangeMakesNewCitationsGoToTheChosenFile) {
  ProgramSession session;
  RunWithKeys(session, "\n5\ndata.dat\n1\n" + FormLines("johnson", "15.5", "1001", "y") + "7\n");
  EXPECT_EQ(session.directory.ReadFile("DATA.DAT"), RecordBytes(StoredAsTyped("johnson", 15.5f, 1001)));
  EXPECT_EQ(session.directory.ReadFile("Velmarik"), "");
  EXPECT_FALSE(std::filesystem::exists(session.directory / "data.dat"));
}

TEST(RedirectedInput, PrintsTheReportOfTheFile) {
  ProgramSession session;
  session.directory.WriteFile("Velmarik", RecordBytes(StoredAsTyped("johnson", 15.5f, 1001)));
  RunWithKeys(session, "\n3\np\n7\n");
  const std::string printed = session.directory.ReadFile("printer.out");
  EXPECT_NE(printed.find("Violator   : johnson,mary\r\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Total amount received:  $ 15.5 \r\n"), std::string::npos) << printed;
}

}  // namespace
}  // namespace velmarik::e2e
