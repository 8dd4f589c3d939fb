// Tests of the database generator and of the independent builder of expected
// program output that the benchmarks check their results with.
#include "bench/make_database.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "bench/expected_report.hpp"
#include "console/console.hpp"
#include "console/keys.hpp"
#include "console/printer/printer_channel.hpp"
#include "ops/citation_report.hpp"
#include "ops/search.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik::bench {
namespace {

// Gives each test a new directory of its own and removes it with its contents afterwards, so no
// file passes from one test to the next.
class GeneratedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmarik-makedb-test-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern must be a writable array and holds the
    // real name only after this call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }
  std::string Path(const std::string& name) const { return (directory_ / name).string(); }
  // Stream buffer iterators hand over each byte unchanged, blanks and line ends included, which a
  // comparison of whole files needs.
  std::string Bytes(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path directory_;
};

TEST_F(GeneratedFile, HoldsTheWholeRecordsAndThePartialTail) {
  struct Case {
    std::int64_t records;
    std::size_t tail;
  };
  // The cases include an empty file, a tail without records, and more records than one block of
  // 4096 holds. The last must come to 5000 * 118 + 117 = 590117 bytes.
  for (Case c : {Case{0, 0}, Case{0, 50}, Case{1, 0}, Case{3, 50}, Case{5000, 117}}) {
    std::string path = Path("file");
    std::string error;
    ASSERT_TRUE(MakeDatabase(path, DatabaseShape{c.records, c.tail, 1}, &error)) << error;
    EXPECT_EQ(std::filesystem::file_size(path), c.records * kRecordSize + c.tail)
        << c.records << " records, tail " << c.tail;
  }
}

TEST_F(GeneratedFile, TheSameSeedGivesTheSameFileAndAnotherSeedAnother) {
  std::string error;
  // The first two shapes are equal and the third differs in its seed alone, so the unequal files
  // show that the seed reaches the records.
  ASSERT_TRUE(MakeDatabase(Path("a"), DatabaseShape{200, 30, 9}, &error)) << error;
  ASSERT_TRUE(MakeDatabase(Path("b"), DatabaseShape{200, 30, 9}, &error)) << error;
  ASSERT_TRUE(MakeDatabase(Path("c"), DatabaseShape{200, 30, 10}, &error)) << error;
  EXPECT_EQ(Bytes(Path("a")), Bytes(Path("b")));
  EXPECT_NE(Bytes(Path("a")), Bytes(Path("c")));
}

// If the old contents were not cut off at the open, the file would keep its 11800 bytes instead of
// the 236 of two records.
TEST_F(GeneratedFile, ReplacesALongerFile) {
  std::string error;
  ASSERT_TRUE(MakeDatabase(Path("file"), DatabaseShape{100, 0, 1}, &error)) << error;
  ASSERT_TRUE(MakeDatabase(Path("file"), DatabaseShape{2, 0, 1}, &error)) << error;
  EXPECT_EQ(std::filesystem::file_size(Path("file")), 2 * kRecordSize);
}

TEST_F(GeneratedFile, RefusesAWholeRecordAsTailAndAMissingDirectory) {
  std::string error;
  // A tail of 118 bytes would be a whole record, so the shape check refuses it. The missing
  // directory passes that check and fails at the open.
  EXPECT_FALSE(MakeDatabase(Path("file"), DatabaseShape{1, kRecordSize, 1}, &error));
  EXPECT_FALSE(MakeDatabase(Path("no/such/dir/file"), DatabaseShape{1, 0, 1}, &error));
  // The message about the shape holds no path, so finding one shows that the second call wrote its
  // own message.
  EXPECT_NE(error.find("no/such/dir/file"), std::string::npos) << error;
}

// The records are realistic: blank-padded text with no control codes, plates of
// the plate alphabet only, citation numbers in file order, amounts in cents, and
// enough variety that searches and the report's zones meet every case.
TEST(CitationGenerator, MakesVariedWellFormedRecords) {
  CitationGenerator generator(3);
  std::set<std::string> plates, last_names;
  std::set<std::size_t> plate_lengths;
  bool blank_state = false, negative_amount = false, fifteen_letter_name = false;
  for (std::int64_t n = 1; n <= 2000; ++n) {
    CitationRecord record = generator.Next(n);
    const char* bytes = reinterpret_cast<const char*>(&record);
    // AmountReceived holds a number, whose bytes may well be below 32, so the check covers only
    // the text before it.
    for (std::size_t i = 0; i < offsetof(CitationRecord, AmountReceived); ++i) {
      ASSERT_GE(static_cast<unsigned char>(bytes[i]), 32u) << "record " << n << " byte " << i;
    }
    std::string plate(Trimmed(record.LIC));
    ASSERT_GE(plate.size(), 2u);
    EXPECT_EQ(plate.find_first_not_of(kPlateCharacters), std::string::npos) << plate;
    plates.insert(plate);
    plate_lengths.insert(plate.size());
    last_names.insert(std::string(Trimmed(record.LastName)));
    // These flags only ever turn on, so one such record among the 2000 is enough for the check at
    // the end.
    fifteen_letter_name |= Trimmed(record.LastName).size() == 15;
    blank_state |= Trimmed(record.State).empty();
    // The numbers here run from 1001 to 3000, which a single holds exactly, so plain equality is
    // enough.
    EXPECT_EQ(record.CitationNumber.Get(), static_cast<float>(1000 + n));
    float amount = record.AmountReceived.Get();
    negative_amount |= amount < 0;
    // An amount such as 19.99 is already rounded, so multiplying it by 100 need not give a whole
    // number exactly. EXPECT_FLOAT_EQ allows for a few units in the last place.
    float cents = amount * 100.0f;
    EXPECT_FLOAT_EQ(cents, std::nearbyint(cents)) << amount;
  }
  // A plate of two characters has only 33 * 33 = 1089 forms, and about a sixth of the plates are
  // that short. Some repeats are expected, and the limit leaves room for 99.
  EXPECT_GT(plates.size(), 1900u);
  EXPECT_EQ(plate_lengths, (std::set<std::size_t>{2, 3, 4, 5, 6, 7}));
  EXPECT_GT(last_names.size(), 30u);
  EXPECT_TRUE(last_names.count("") == 1 && fifteen_letter_name && blank_state && negative_amount);
}

TEST(SingleItem, FormatsNumbersAsTheScreenAndPrinterShowThem) {
  struct Case {
    float value;
    const char* text;
  };
  // Seven digits are the limit for plain notation: 1234567 is printed in full, while 12345678 is
  // rounded to 1.234568E+07. Small values stay plain while seven decimals are enough, as for
  // .0000001 but not for 1.5E-07. A blank stands where a minus sign would, and no zero comes
  // before the point.
  for (Case c : {Case{0.0f, " 0 "}, Case{12.5f, " 12.5 "}, Case{-0.25f, "-.25 "},
                 Case{100.0f, " 100 "}, Case{123.45f, " 123.45 "}, Case{2.0f / 3.0f, " .6666667 "},
                 Case{1234567.0f, " 1234567 "}, Case{12345678.0f, " 1.234568E+07 "},
                 Case{1e7f, " 1E+07 "}, Case{0.0000001f, " .0000001 "},
                 Case{0.00000015f, " 1.5E-07 "}, Case{3.4e38f, " 3.4E+38 "}, Case{0.1f, " .1 "},
                 Case{19.99f, " 19.99 "}, Case{-1.0f, "-1 "}}) {
    EXPECT_EQ(SingleItem(c.value), c.text) << c.value;
  }
}

// The report the program prints for a generated file is byte for byte the one
// built independently, for files with no record, a partial page and full pages.
TEST_F(GeneratedFile, ReportMatchesTheIndependentlyBuiltBytes) {
  for (std::int64_t records : {0, 3, 5, 7, 23}) {
    std::string path = Path("Report");
    std::string error;
    // Each file ends in 40 bytes of a partial record, so the report and the expected bytes must
    // also agree on how a tail is treated.
    ASSERT_TRUE(MakeDatabase(path, DatabaseShape{records, 40, 21}, &error)) << error;
    testing::HeadlessConsole headless;
    headless.Type("P\r");
    // The expected bytes are built with the date read before the report. If midnight passes in
    // between, the two may rightly differ, so the test is skipped rather than failed.
    std::string today = TodayText();
    PrintCitations(headless.console, path);
    if (TodayText() != today) GTEST_SKIP() << "the date changed during the report";
    EXPECT_EQ(headless.printed, ExpectedReport(ReadRecords(path), path, today)) << records << " records";
  }
}

// The benchmarks search for a text that no generated plate holds.
TEST_F(GeneratedFile, APlateSearchForAHashFindsNothing) {
  std::string path = Path("Scan");
  std::string error;
  ASSERT_TRUE(MakeDatabase(path, DatabaseShape{3000, 0, 7}, &error)) << error;
  testing::HeadlessConsole headless;
  // The keys are queued before the search starts, as nobody can answer it while it runs: "1" and
  // "#", each with its Enter, and one more Enter.
  headless.Type("1\r#\r\r");
  SearchCitations(headless.console, path);
  std::string screen = testing::Dump(headless.console.Screen());
  EXPECT_NE(screen.find("# not found in"), std::string::npos) << screen;
  // The message alone would not rule out a record shown on the same screen.
  EXPECT_EQ(screen.find("Citation number:"), std::string::npos) << screen;
}

}  // namespace
}  // namespace velmarik::bench
