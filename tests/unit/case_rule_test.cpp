#include "db/case_rule.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "citation_files.hpp"
#include "test_support.hpp"

namespace velmarik {
namespace {

namespace fs = std::filesystem;
using Outcome = CaseRuleMatch::Outcome;
using testing::CurrentDirectory;
using testing::TemporaryDirectory;
using testing::WriteBytes;

// A small tree of folders in mixed case:
//   sub/inside, sub/Deep/file.dat, Alpha (a file), alpha/ (a folder), two/, TWO/,
//   link -> sub
class CaseRuleTest : public ::testing::Test {
 protected:
  CaseRuleTest() : here_(directory_.Path()) {
    fs::create_directories("sub/Deep");
    WriteBytes("sub/inside", "inside");
    WriteBytes("sub/Deep/file.dat", "deep");
    WriteBytes("Alpha", "a file");
    fs::create_directory("alpha");
    fs::create_directory("two");
    fs::create_directory("TWO");
    fs::create_directory_symlink("sub", "link");
  }

  TemporaryDirectory directory_;
  CurrentDirectory here_;
};

TEST_F(CaseRuleTest, EveryPartOfThePathIsMatched) {
  struct Case {
    std::string typed;
    Outcome outcome;
    std::string path;
  };
  const Case cases[] = {
      // The file selection upper-cases the whole answer.
      {"SUB/INSIDE", Outcome::Found, "sub/inside"},
      {"sub/INSIDE", Outcome::Found, "sub/inside"},
      {"SUB/DEEP/FILE.DAT", Outcome::Found, "sub/Deep/file.dat"},
      // A new file: the folders as found, the last part as given.
      {"SUB/NEW.DAT", Outcome::Absent, "sub/NEW.DAT"},
      {"SUB/DEEP/NEW", Outcome::Absent, "sub/Deep/NEW"},
      {"NEW", Outcome::Absent, "NEW"},
      {"NONE/X", Outcome::FolderMissing, "NONE/X"},
      {"SUB/NONE/X", Outcome::FolderMissing, "SUB/NONE/X"},
      // A folder part matches folders only, so the file Alpha does not stand in the
      // way of the folder alpha, though it comes first by byte order.
      {"ALPHA/X", Outcome::Absent, "alpha/X"},
      {"ALPHA", Outcome::Found, "Alpha"},
      // An exact name always wins; of two others, the smaller by byte order.
      {"two/X", Outcome::Absent, "two/X"},
      {"TWO/X", Outcome::Absent, "TWO/X"},
      {"Two/X", Outcome::Absent, "TWO/X"},
      // "." , ".." and empty parts stay as typed; a link to a folder is a folder.
      {"./SUB//INSIDE", Outcome::Found, "./sub//inside"},
      {"SUB/../SUB/INSIDE", Outcome::Found, "sub/../sub/inside"},
      {"LINK/INSIDE", Outcome::Found, "link/inside"},
      {directory_.Path().string() + "/SUB/INSIDE", Outcome::Found,
       directory_.Path().string() + "/sub/inside"},
  };
  for (const Case& c : cases) {
    const CaseRuleMatch match = MatchByCaseRule(c.typed);
    EXPECT_EQ(match.outcome, c.outcome) << c.typed;
    EXPECT_EQ(match.path, c.path) << c.typed;
  }
}

TEST_F(CaseRuleTest, OnlyLettersAToZFold) {
  fs::create_directory("caf\x82");
  // Codes 130 and 144 are a small and a capital e with acute in code page 437.
  EXPECT_EQ(MatchByCaseRule("CAF\x82/X").path, "caf\x82/X");
  EXPECT_EQ(MatchByCaseRule("CAF\x90/X").outcome, Outcome::FolderMissing);
}

}  // namespace
}  // namespace velmarik
