// libpq is loaded only when a server is named: with a libpq.so.5 that cannot be
// loaded first on the library path, work on files goes on as ever, and naming a server
// ends with one line that says why, before anything is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "server_support.hpp"

namespace velmarik::e2e {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ServerLibrary, OnlyNamingAServerNeedsLibpq) {
  ScratchDirectory directory;
  // An empty file is a libpq.so.5 that the dynamic loader finds and cannot load.
  std::filesystem::create_directory(directory / "lib");
  directory.WriteFile("lib/libpq.so.5", "");
  const std::map<std::string, std::string> environment = {
      {"LD_LIBRARY_PATH", (directory / "lib").string()}};
  const std::string csv =
      "LIC,LIS,LIY,VMA,VMO,VYR,VCO,LastName,FirstName,Address,City,State,ZIP,AmountReceived,CitationNumber\n"
      "WA6V0AD,CA,10,CHEV,CIVC,84,SILVER,JONES,Jose,1839 Cedar Ln,Clinton,NY,45639,100,1001\n";
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
    int status;
    const char* out;  // a part of standard output; "" for none at all
  };
  const Case cases[] = {
      {"the version", {"--version"}, "", 0, "velmarik"},
      {"an import into a file", {"--import-csv", "-", "Cit"}, csv, 0, ""},
      {"an export of the file", {"--export-csv", "Cit"}, "", 0, "WA6V0AD,CA,10,CHEV"},
      {"the menu on the file", {"Cit"}, "\n7\n", 0, ""},
      {"a server", {"postgresql://clerk:Secret-1@/citations?host=/nonexistent#Cit"}, "\n7\n", 2, ""},
      {"an export from a server", {"--export-csv", "postgresql:///citations"}, "", 2, ""},
      {"an import to a server", {"--import-csv", "-", "postgresql:///citations"}, csv, 2, ""},
  };
  for (const Case& c : cases) {
    RunOutcome outcome = RunProgram(directory, c.arguments, c.input, "run", environment);
    EXPECT_EQ(outcome.status, c.status) << c.what << "\n" << outcome.out << outcome.err;
    if (c.status == 0) {
      EXPECT_TRUE(Contains(outcome.out, c.out)) << c.what << "\n" << outcome.out;
      continue;
    }
    // One line naming the library and why it cannot be loaded, and no password.
    EXPECT_TRUE(outcome.out.empty()) << c.what << "\n" << outcome.out;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << c.what << "\n" << outcome.err;
    EXPECT_TRUE(Contains(outcome.err, "libpq.so.5: file too short")) << c.what << "\n" << outcome.err;
    EXPECT_FALSE(Contains(outcome.err, "Secret-1")) << c.what << "\n" << outcome.err;
  }
}

}  // namespace
}  // namespace velmarik::e2e
