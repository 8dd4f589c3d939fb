// The store contract: one table of cases, each run against a database file and
// against a table of a server database, so that the operations see the same
// citations whichever store holds them.
#include "db/citation_store.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/citation_record.hpp"
#include "tests/support/postgres_server.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik::testing {
namespace {

// A citation whose every byte is chosen by `seed`.
CitationRecord MakeCitation(int seed) {
  CitationRecord record;
  // Blanks fill the whole record first, so short texts end in padding and no byte that a field
  // leaves unset is indeterminate; the tests compare records byte for byte.
  std::memset(&record, ' ', sizeof record);
  const std::string plate = "P" + std::to_string(seed);
  // The copy stops at the field's size and writes no terminating zero, so a longer text would be
  // cut rather than run into the next field.
  std::memcpy(record.LIC, plate.data(), std::min(plate.size(), sizeof record.LIC));
  const std::string name = "NAME" + std::to_string(seed * 7);
  std::memcpy(record.LastName, name.data(), std::min(name.size(), sizeof record.LastName));
  std::memcpy(record.City, "SPRINGFIELD", 11);
  // Quarters are exact in a float: seed 3 gives an amount of 0.75 and the citation number 1003.
  record.AmountReceived.Set(static_cast<float>(seed) * 0.25F);
  record.CitationNumber.Set(static_cast<float>(seed + 1000));
  return record;
}

// Comparing raw bytes tells -0.0 from 0.0 and lets a NaN equal itself, which comparing floats
// would not do.
std::string Bytes(const CitationRecord& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Where a case's citations live.
struct Backend {
  const char* name;
  // Makes an empty store's name for one test; the object keeps what it needs alive.
  std::function<StoreName(std::shared_ptr<void>& keep)> make;
};

// GoogleTest finds this by argument-dependent lookup and names the backend in its messages instead
// of dumping the struct's bytes.
void PrintTo(const Backend& backend, std::ostream* out) { *out << backend.name; }

const Backend kBackends[] = {
    {"File",
     [](std::shared_ptr<void>& keep) {
       auto folder = std::make_shared<TemporaryDirectory>();
       // The shared_ptr<void> still destroys the folder as its real type, so one `keep` can hold
       // either a directory or a database.
       keep = folder;
       return StoreName(folder->File("Velmarik"));
     }},
    {"Server",
     [](std::shared_ptr<void>& keep) {
       auto database = std::make_shared<TestDatabase>();
       keep = database;
       return StoreName(database->Uri(), "Citations");
     }},
};

class CitationStoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  // GoogleTest builds a new fixture for each test, so every case starts with a store of its own,
  // which lives until the fixture releases keep_.
  void SetUp() override { name_ = GetParam().make(keep_); }
  std::unique_ptr<CitationStore> Open(StoreAccess access = StoreAccess::Record) {
    return OpenCitationStore(name_, access);
  }
  // Opens the store anew, so it sees what earlier stores wrote. Each record is copied before the
  // next call to Next(), and the stream, declared after the store, is destroyed before it.
  std::vector<std::string> Streamed(std::int64_t count) {
    std::unique_ptr<CitationStore> store = Open();
    std::vector<std::string> records;
    std::unique_ptr<RecordStream> stream = store->ReadRecords(count);
    while (const CitationRecord* record = stream->Next()) records.push_back(Bytes(*record));
    return records;
  }
  // Appends through the import's path and returns what it counted as kept.
  std::int64_t Import(const std::vector<CitationRecord>& records) {
    std::unique_ptr<CitationStore> store = Open(StoreAccess::Append);
    std::int64_t durable = 0;
    // Blocks hold at most 1024 records: 2500 go in as 1024, 1024 and 452. The same `durable`
    // passes through every call, and the cases expect it to equal the number of records at the
    // end.
    for (std::size_t first = 0; first < records.size(); first += 1024) {
      const std::size_t count = std::min<std::size_t>(1024, records.size() - first);
      store->AppendRecords(std::span(records).subspan(first, count), durable);
    }
    store->FinishAppends(durable);
    store->Close();
    return durable;
  }

  StoreName name_{""};
  std::shared_ptr<void> keep_;
};

TEST_P(CitationStoreTest, AnEmptyStoreHasNoRecordsAndReadsZerosPastItsEnd) {
  TouchCitationStore(name_, StoreAccess::Record);
  std::unique_ptr<CitationStore> store = Open();
  EXPECT_EQ(store->RecordCount(), 0);
  EXPECT_EQ(store->PartialRecordBytes(), 0);
  // Starts with bytes that are not zero, so the check below passes only if the read past the end
  // overwrites the whole record.
  CitationRecord record = MakeCitation(1);
  store->ReadRecord(1, record);
  EXPECT_EQ(Bytes(record), std::string(kRecordSize, '\0'));
  EXPECT_EQ(store->ReadRecords(0)->Next(), nullptr);
  // Record numbers start at 1; 0 is refused with error 63, unlike a number past the end, which
  // reads as zeros.
  EXPECT_EQ(ErrorOf([&] { store->ReadRecord(0, record); }), 63);
  store->Close();
  // A second Close must be harmless.
  store->Close();
  EXPECT_TRUE(Streamed(0).empty());
}

TEST_P(CitationStoreTest, AppendsNumberTheRecordsOneByOneAndReadThemBackByNumber) {
  std::vector<CitationRecord> added;
  {
    // The inner scope destroys this store before the one for reading opens, so the records must
    // come from what was stored.
    std::unique_ptr<CitationStore> store = Open();
    for (int i = 1; i <= 5; ++i) {
      added.push_back(MakeCitation(i));
      EXPECT_EQ(store->AppendRecord(added.back()), i);
      EXPECT_EQ(store->RecordCount(), i);
    }
  }
  std::unique_ptr<CitationStore> store = Open(StoreAccess::Read);
  // Reading backwards shows that a read by number does not depend on the position that the
  // previous one left.
  for (int i = 5; i >= 1; --i) {
    CitationRecord record;
    store->ReadRecord(i, record);
    EXPECT_EQ(Bytes(record), Bytes(added[static_cast<std::size_t>(i - 1)])) << i;
  }
  CitationRecord past;
  store->ReadRecord(6, past);
  EXPECT_EQ(Bytes(past), std::string(kRecordSize, '\0'));
}

TEST_P(CitationStoreTest, StreamsEveryRecordInOrderAcrossBlocksAndOnlyUpToItsBound) {
  std::vector<CitationRecord> records;
  // 2500 records are more than two of Import's blocks, so a record lost, repeated or swapped where
  // blocks meet shows up in the comparison.
  for (int i = 0; i < 2500; ++i) records.push_back(MakeCitation(i));
  EXPECT_EQ(Import(records), 2500);
  EXPECT_EQ(Open()->RecordCount(), 2500);
  const std::vector<std::string> streamed = Streamed(2500);
  ASSERT_EQ(streamed.size(), records.size());
  for (std::size_t i = 0; i < records.size(); ++i) ASSERT_EQ(streamed[i], Bytes(records[i])) << i;
  // A bound below the count: the records added after the stream began wait.
  EXPECT_EQ(Streamed(1025).size(), 1025U);
  // A second import goes on after the last record.
  EXPECT_EQ(Import({MakeCitation(9999)}), 1);
  // The first import ended at 2500, so the single new record must be number 2501.
  CitationRecord last;
  Open()->ReadRecord(2501, last);
  EXPECT_EQ(Bytes(last), Bytes(MakeCitation(9999)));
}

TEST_P(CitationStoreTest, EveryByteValueOfATextFieldComesBackAsItself) {
  // Record k holds bytes 15k ... 15k + 14 in its last name; a run of blanks at the
  // end of a field is its padding either way.
  std::vector<CitationRecord> records;
  // Makes 18 records, starting at 0, 15 and so on up to 255; the last one wraps round to 0 after
  // its first byte.
  for (int first = 0; first < 256; first += 15) {
    CitationRecord record = MakeCitation(first);
    for (int i = 0; i < 15; ++i) record.LastName[i] = static_cast<char>((first + i) % 256);
    // A last byte that is not blank keeps the field from ending in padding.
    record.LastName[14] = 'Z';
    records.push_back(record);
  }
  {
    std::unique_ptr<CitationStore> store = Open();
    for (const CitationRecord& record : records) store->AppendRecord(record);
  }
  // The same records go in again by the other path, so the store holds 36: numbers 1 to 18 were
  // appended singly, 19 to 36 imported.
  EXPECT_EQ(Import(records), static_cast<std::int64_t>(records.size()));
  const std::vector<std::string> streamed = Streamed(static_cast<std::int64_t>(2 * records.size()));
  ASSERT_EQ(streamed.size(), 2 * records.size());
  std::unique_ptr<CitationStore> store = Open();
  for (std::size_t i = 0; i < streamed.size(); ++i) {
    // The modulo maps both halves to the same originals: index 18, record number 19, must equal
    // records[0].
    const std::string expected = Bytes(records[i % records.size()]);
    EXPECT_EQ(streamed[i], expected) << i;
    CitationRecord read;
    store->ReadRecord(static_cast<std::int64_t>(i + 1), read);
    EXPECT_EQ(Bytes(read), expected) << i;
  }
}

TEST_P(CitationStoreTest, AmountsKeepTheirBitsAndANaNIsTheOneNaN) {
  const float amounts[] = {-0.0F, 0.0F, FLT_MAX, -FLT_MAX, FLT_MIN, std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           0.1F, 16777217.0F};
  std::vector<CitationRecord> records;
  for (float amount : amounts) {
    CitationRecord record = MakeCitation(3);
    record.AmountReceived.Set(amount);
    // The negated amount puts each value through the second numeric field with the opposite sign,
    // so -0.0 is stored beside 0.0.
    record.CitationNumber.Set(-amount);
    records.push_back(record);
  }
  EXPECT_EQ(Import(records), static_cast<std::int64_t>(records.size()));
  CitationRecord nan = MakeCitation(4);
  nan.AmountReceived.Set(std::numeric_limits<float>::quiet_NaN());
  // The NaN takes the single append after the import and so comes last in the stream.
  Open()->AppendRecord(nan);
  const std::vector<std::string> streamed = Streamed(static_cast<std::int64_t>(records.size() + 1));
  ASSERT_EQ(streamed.size(), records.size() + 1);
  for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(streamed[i], Bytes(records[i])) << amounts[i];
  EXPECT_EQ(streamed.back(), Bytes(nan));
}

// Runs every case once per backend, with the backend's name as the suffix, as in
// Stores/CitationStoreTest.<case>/File; GoogleTest needs these suffixes to be unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(Stores, CitationStoreTest, ::testing::ValuesIn(kBackends),
                         [](const ::testing::TestParamInfo<Backend>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmarik::testing
