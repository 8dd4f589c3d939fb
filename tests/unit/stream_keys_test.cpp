#include "console/terminal/stream_keys.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "console/program_stop.hpp"

namespace velmarik {
namespace {

// Standard input as a pipe that holds `text` and then ends.
class PipeInput {
 public:
  explicit PipeInput(const std::string& text) {
    EXPECT_EQ(pipe(ends_), 0);
    EXPECT_EQ(write(ends_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends_[1]);
  }
  ~PipeInput() { close(ends_[0]); }
  int Descriptor() const { return ends_[0]; }

 private:
  int ends_[2] = {-1, -1};
};

// The codes of every key until the input ends, and the error number it ended with.
std::vector<int> AllCodes(StreamKeys& keys, int* error_number) {
  std::vector<int> codes;
  try {
    for (;;) {
      std::vector<Key> batch = keys.ReadKeys(16);
      EXPECT_EQ(batch.size(), 1u);
      for (const Key& key : batch) {
        EXPECT_EQ(key.name, KeyName::Code);
        codes.push_back(key.code);
      }
    }
  } catch (const ProgramStop& stop) {
    EXPECT_EQ(stop.kind, StopKind::Error);
    *error_number = stop.error_number;
  }
  return codes;
}

TEST(StreamKeysTest, LineEndsAndBytes) {
  struct Case {
    std::string input;
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"1\n", {'1', 13}},
      {"1\r", {'1', 13}},
      {"1\r\n2\n", {'1', 13, '2', 13}},
      {"\n\n", {13, 13}},
      {"\r\r\n", {13, 13}},
      {"\n\r", {13, 13}},
      {"a\tb\x1b[D\x7f", {'a', 9, 'b', 27, '[', 'D', 127}},
      {"\xc3\xa9", {0xC3, 0xA9}},
      {"", {}},
  };
  for (const Case& c : cases) {
    PipeInput input(c.input);
    StreamKeys keys(input.Descriptor());
    int error_number = 0;
    EXPECT_EQ(AllCodes(keys, &error_number), c.codes) << c.input;
    EXPECT_EQ(error_number, 62) << c.input;
  }
}

TEST(StreamKeysTest, ACarriageReturnAtTheEndOfOneReadPairsWithTheNextLineFeed) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  StreamKeys keys(ends[0]);
  ASSERT_EQ(write(ends[1], "x\r", 2), 2);
  EXPECT_EQ(keys.ReadKeys(16), std::vector<Key>{CodeKey('x')});
  EXPECT_EQ(keys.ReadKeys(16), std::vector<Key>{CodeKey(13)});
  ASSERT_EQ(write(ends[1], "\ny", 2), 2);
  close(ends[1]);
  EXPECT_EQ(keys.ReadKeys(16), std::vector<Key>{CodeKey('y')});
  close(ends[0]);
}

TEST(StreamKeysTest, DiscardingKeepsTheInput) {
  PipeInput input("ab");
  StreamKeys keys(input.Descriptor());
  EXPECT_EQ(keys.ReadKeys(1), std::vector<Key>{CodeKey('a')});
  keys.DiscardWaiting();
  EXPECT_EQ(keys.ReadKeys(1), std::vector<Key>{CodeKey('b')});
}

}  // namespace
}  // namespace velmarik
