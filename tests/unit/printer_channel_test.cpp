/*
 * Checks how a printer channel turns print items into device bytes, by printing to devices that
 * keep what they are given in a string owned by the test. Items are gathered into a statement, and
 * an item ended with NewLine finishes it; the device's pace then decides whether the statement is
 * written at once or held for a larger write. The tests follow those bytes through column
 * counting, opening, job ends, errors and closing. A test's string has to outlive its channel,
 * because destroying a channel can still send bytes into it.
 */
#include "console/printer/printer_channel.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/program_stop.hpp"
#include "console/text_functions.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik {
namespace {

using testing::ErrorOf;
using testing::kNobody;

using testing::MemoryPrinter;

// A device that can refuse to open or to take a write, and keeps what it took.
class FaultyPrinter : public PrinterDevice {
 public:
  explicit FaultyPrinter(std::string* bytes) : bytes_(bytes) {}
  void Open() override {
    // Counted before the error is raised, so a refused attempt to open counts too.
    ++opens;
    if (open_error != 0) RunTimeError(open_error);
  }
  void Write(const std::uint8_t* data, std::size_t size) override {
    // The error comes before the append, so a refused write leaves nothing in the string. A code
    // of 0 lets the write through.
    if (write_error != 0) RunTimeError(write_error);
    bytes_->append(reinterpret_cast<const char*>(data), size);
  }
  void FinishJob() override { ++jobs; }
  void Close() override { ++closes; }
  int open_error = 0;
  int write_error = 0;
  int opens = 0;
  int jobs = 0;
  int closes = 0;

 private:
  std::string* bytes_;
};

struct Item {
  std::string text;
  ItemEnd end;
};

// A channel on a memory printer.
struct ChannelUnderTest {
  // The raw pointer is taken before the move, because the channel owns the printer from then on.
  // It may be used only while the channel lives.
  ChannelUnderTest() {
    auto memory = std::make_unique<MemoryPrinter>(&bytes);
    device = memory.get();
    channel = std::make_unique<PrinterChannel>(std::move(memory));
  }
  void Print(const std::vector<Item>& items) {
    for (const Item& item : items) channel->PrintString(item.text, item.end);
  }
  // Declared before the channel so that it is destroyed after it: the channel's destructor may
  // still append an unfinished statement here.
  std::string bytes;
  MemoryPrinter* device = nullptr;
  std::unique_ptr<PrinterChannel> channel;
};

struct PrinterChannelItems : ::testing::Test, ChannelUnderTest {};

std::string Xs(int count) { return std::string(static_cast<std::size_t>(count), 'x'); }

TEST(PrinterChannel, BytesOfItemsAndLineEnds) {
  struct Case {
    const char* name;
    std::vector<Item> items;
    std::string expected;
    int column;
  };
  // Lines are 80 columns wide, and reaching column 80 sends a line end at once, so 80 characters
  // with NewLine give two line ends. An item that would pass the edge moves to a new line first,
  // as 76 + 5 = 81 does and 75 + 5 = 80 does not. Zones are 14 wide: column 2 gets 12 spaces to
  // reach 14, column 55 gets one to reach 56, and from 56 no further zone fits.
  const std::vector<Case> cases = {
      {"line feed item", {{CharText(10), ItemEnd::NewLine}}, "\n\r\n", 0},
      {"form feed item", {{CharText(12), ItemEnd::NewLine}}, "\f\r\n", 0},
      {"empty line", {{"", ItemEnd::NewLine}}, "\r\n", 0},
      {"text and line end", {{"AB", ItemEnd::Stay}, {"C", ItemEnd::NewLine}}, "ABC\r\n", 0},
      {"80 characters leave an empty line", {{Xs(80), ItemEnd::NewLine}}, Xs(80) + "\r\n\r\n", 0},
      {"81 characters", {{Xs(81), ItemEnd::NewLine}}, Xs(80) + "\r\nx\r\n", 0},
      {"160 characters break twice",
       {{Xs(160), ItemEnd::Stay}},
       Xs(80) + "\r\n" + Xs(80) + "\r\n",
       0},
      {"carriage return in a text gets its line feed", {{"AB\rC", ItemEnd::Stay}}, "AB\r\nC", 1},
      {"line feed after a carriage return inside a text is kept",
       {{"A\r\nB", ItemEnd::Stay}},
       "A\r\n\nB",
       1},
      {"carriage return before the line end", {{"A\r", ItemEnd::NewLine}}, "A\r\n\r\n", 0},
      {"backspace counts back", {{"AB\bC", ItemEnd::Stay}}, "AB\bC", 2},
      {"backspace at column 0", {{"\b", ItemEnd::Stay}}, "\b", 0},
      {"form feed and line feed do not count", {{"\f\nA", ItemEnd::Stay}}, "\f\nA", 1},
      {"item too long for the rest of the line",
       {{Xs(76), ItemEnd::Stay}, {"12345", ItemEnd::Stay}},
       Xs(76) + "\r\n12345",
       5},
      {"item that just fits",
       {{Xs(75), ItemEnd::Stay}, {"12345", ItemEnd::Stay}},
       Xs(75) + "12345\r\n",
       0},
      {"long item at column 0 is not moved",
       {{Xs(90), ItemEnd::Stay}},
       Xs(80) + "\r\n" + Xs(10),
       10},
      {"empty item at the end of a line is not moved",
       {{Xs(79), ItemEnd::Stay}, {"", ItemEnd::Stay}},
       Xs(79),
       79},
      {"zone from column 2", {{"AB", ItemEnd::NextZone}}, "AB" + std::string(12, ' '), 14},
      {"zone from a zone start", {{"", ItemEnd::NextZone}}, std::string(14, ' '), 14},
      {"zone from column 55", {{Xs(55), ItemEnd::NextZone}}, Xs(55) + " ", 56},
      {"zone from column 56 ends the line", {{Xs(56), ItemEnd::NextZone}}, Xs(56) + "\r\n", 0},
  };
  for (const Case& c : cases) {
    // A new channel for each case, since the column carries over between statements and would
    // shift the line breaks and zones of the next case.
    ChannelUnderTest fresh;
    fresh.Print(c.items);
    // Bytes of an unfinished statement reach the device when the channel closes.
    fresh.channel->Close();
    EXPECT_EQ(fresh.bytes, c.expected) << c.name;
    // Closing leaves the column as it was, so it can still be read here.
    EXPECT_EQ(fresh.channel->Column(), c.column) << c.name;
  }
}

TEST_F(PrinterChannelItems, ColumnCarriesOverFromOneStatementToTheNext) {
  channel->PrintString("ABC", ItemEnd::Stay);
  // The two items together end at column 4, so the move to the next zone adds 10 spaces.
  channel->PrintString("D", ItemEnd::NextZone);
  EXPECT_EQ(channel->Column(), 14);
  channel->PrintString("E", ItemEnd::NewLine);
  EXPECT_EQ(bytes, "ABCD" + std::string(10, ' ') + "E\r\n");
}

TEST_F(PrinterChannelItems, OpensOnTheFirstByteOnlyAndWritesOncePerStatement) {
  // An empty item that stays on the line makes no bytes, so there is nothing to open the device
  // for.
  channel->PrintString("", ItemEnd::Stay);
  EXPECT_FALSE(channel->IsOpen());
  EXPECT_EQ(device->opens, 0);
  channel->PrintString("Vehicle", ItemEnd::Stay);
  channel->PrintString("VYR/", ItemEnd::NextZone);
  EXPECT_TRUE(channel->IsOpen());
  // The device is open, but both items are still gathered in the channel; the write waits for the
  // line end.
  EXPECT_EQ(device->writes, 0);
  channel->PrintString("end", ItemEnd::NewLine);
  EXPECT_EQ(device->writes, 1);
  // An empty item with a line end still makes two bytes, a statement of its own that costs a
  // second write.
  channel->PrintString("", ItemEnd::NewLine);
  EXPECT_EQ(device->opens, 1);
  EXPECT_EQ(device->writes, 2);
}

TEST_F(PrinterChannelItems, FinishJobSendsTheBytesFirstAndKeepsTheChannelOpen) {
  channel->FinishJob();
  EXPECT_EQ(device->jobs, 0);  // nothing was ever sent
  channel->PrintString(CharText(12), ItemEnd::NewLine);
  channel->FinishJob();
  EXPECT_EQ(device->jobs, 1);
  EXPECT_EQ(bytes, "\f\r\n");
  EXPECT_TRUE(channel->IsOpen());
}

TEST(PrinterChannel, OpenFailureSendsNothingAndLeavesTheChannelClosed) {
  std::string bytes;
  auto faulty = std::make_unique<FaultyPrinter>(&bytes);
  FaultyPrinter* device = faulty.get();
  device->open_error = 68;
  PrinterChannel channel(std::move(faulty));
  // The error comes out of the print call itself, because the first bytes are what opens the
  // device.
  EXPECT_EQ(ErrorOf([&] { channel.PrintString("ABC", ItemEnd::NewLine); }), 68);
  EXPECT_FALSE(channel.IsOpen());
  channel.Close();
  EXPECT_EQ(bytes, "");
  // A device that failed to open is not closed either.
  EXPECT_EQ(device->closes, 0);
}

TEST(PrinterChannel, WriteFailureAtTheStatementEndStopsTheProgram) {
  std::string bytes;
  auto faulty = std::make_unique<FaultyPrinter>(&bytes);
  FaultyPrinter* device = faulty.get();
  PrinterChannel channel(std::move(faulty));
  channel.PrintString("first", ItemEnd::NewLine);
  // Set only after the first statement went out, so its bytes stay in the string and show that the
  // failed write added nothing.
  device->write_error = 27;
  // This item is only gathered, so the error cannot show until the empty item below ends the
  // statement.
  channel.PrintString("second", ItemEnd::Stay);
  EXPECT_EQ(ErrorOf([&] { channel.PrintString("", ItemEnd::NewLine); }), 27);
  EXPECT_EQ(bytes, "first\r\n");
  // Closing at the program's end reports nothing more and closes the device.
  channel.Close();
  // The close ran while write_error was still 27 and without ErrorOf around it, so an error
  // escaping from it would have failed the test.
  EXPECT_EQ(device->closes, 1);
  EXPECT_FALSE(channel.IsOpen());
}

TEST(PrinterChannel, DestructorClosesTheDeviceAndSendsTheUnfinishedStatement) {
  std::string bytes;
  int closes = 0;
  // Counts into a variable outside the device, because the device is destroyed along with the
  // channel and a member could not be read afterwards.
  struct CountingPrinter : MemoryPrinter {
    CountingPrinter(std::string* bytes, int* closes) : MemoryPrinter(bytes), closes_(closes) {}
    void Close() override { ++*closes_; }
    int* closes_;
  };
  {
    PrinterChannel channel(std::make_unique<CountingPrinter>(&bytes, &closes));
    channel.PrintString("done", ItemEnd::NewLine);
    channel.PrintString("cut", ItemEnd::Stay);
  }
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(bytes, "done\r\ncut");
}

// A memory printer of a given pace that keeps the size of each write.
class PacedPrinter : public MemoryPrinter {
 public:
  PacedPrinter(std::string* bytes, PrinterPace pace) : MemoryPrinter(bytes), pace_(pace) {}
  PrinterPace Pace() const override { return pace_; }
  void Write(const std::uint8_t* data, std::size_t size) override {
    MemoryPrinter::Write(data, size);
    // One entry for each write, so both the number of writes and their sizes can be checked.
    sizes.push_back(size);
  }
  std::vector<std::size_t> sizes;

 private:
  PrinterPace pace_;
};

// Statements of 10 bytes with their line end, 100,000 of them, as a report prints.
void PrintStatements(PrinterChannel& channel, int count) {
  for (int i = 0; i < count; ++i) channel.PrintString("STATEMENT", ItemEnd::NewLine);
}

TEST(PrinterChannel, APrinterGetsEachStatementAndAFileOrAJobLargeWrites) {
  constexpr int kStatements = 100000;  // 1,100,000 bytes
  struct Case {
    PrinterPace pace;
    // Held statements go out once they reach 65,536 bytes. At 11 bytes each that takes 5,958
    // statements, or 65,538 bytes. Sixteen such writes use 95,328 statements, and the remaining
    // 4,672 go out at the job's end as the seventeenth.
    std::size_t writes;
  } cases[] = {
      {PrinterPace::PerStatement, kStatements},
      {PrinterPace::LargeWrites, 17},
      {PrinterPace::LargeWritesToJob, 17},
  };
  for (const Case& c : cases) {
    std::string bytes;
    auto paced = std::make_unique<PacedPrinter>(&bytes, c.pace);
    PacedPrinter* device = paced.get();
    PrinterChannel channel(std::move(paced));
    PrintStatements(channel, kStatements);
    // Sends what is still held; without it the byte count below would fall short at the two large
    // paces. With PerStatement nothing is waiting, so no write is added.
    channel.FinishJob();
    EXPECT_EQ(bytes.size(), 11u * kStatements) << static_cast<int>(c.pace);
    EXPECT_EQ(device->sizes.size(), c.writes) << static_cast<int>(c.pace);
    // Every large write but the one at the job's end holds 64 KiB or just over.
    for (std::size_t i = 0; c.pace != PrinterPace::PerStatement && i + 1 < device->sizes.size(); ++i) {
      EXPECT_GE(device->sizes[i], 64u * 1024) << i;
      // A write leaves with the statement that reaches the limit, so it goes over by less than
      // that statement's 11 bytes.
      EXPECT_LT(device->sizes[i], 64u * 1024 + 11) << i;
    }
  }
}

TEST(PrinterChannel, HeldStatementsGoOutAtAnErrorAndAtTheCloseExceptToACutJob) {
  struct Case {
    PrinterPace pace;
    // After SendHeldBytes, and after the close.
    std::string at_error;
    std::string at_close;
  } cases[] = {
      {PrinterPace::PerStatement, "one\r\ntwo\r\n", "one\r\ntwo\r\nthr"},
      {PrinterPace::LargeWrites, "one\r\ntwo\r\n", "one\r\ntwo\r\nthr"},
      // The job is ended at once with the program, so the unfinished statement stays.
      {PrinterPace::LargeWritesToJob, "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    PrinterChannel channel(std::make_unique<PacedPrinter>(&bytes, c.pace));
    channel.PrintString("one", ItemEnd::NewLine);
    channel.PrintString("two", ItemEnd::NewLine);
    channel.PrintString("thr", ItemEnd::Stay);
    // Sends finished statements only: "thr" has no line end yet and stays behind, for the close to
    // send or drop.
    channel.SendHeldBytes();
    EXPECT_EQ(bytes, c.at_error) << static_cast<int>(c.pace);
    channel.Close();
    EXPECT_EQ(bytes, c.at_close) << static_cast<int>(c.pace);
  }
  // Held statements with no error go out at the close, except to a cut job.
  for (PrinterPace pace : {PrinterPace::LargeWrites, PrinterPace::LargeWritesToJob}) {
    std::string bytes;
    PrinterChannel channel(std::make_unique<PacedPrinter>(&bytes, pace));
    channel.PrintString("one", ItemEnd::NewLine);
    EXPECT_EQ(bytes, "");
    // No SendHeldBytes came before this, so with LargeWritesToJob even a finished statement is
    // dropped, while LargeWrites still sends it.
    channel.Close();
    EXPECT_EQ(bytes, pace == PrinterPace::LargeWrites ? "one\r\n" : "") << static_cast<int>(pace);
  }
}

// Whole statements given as bytes.
void PrintStatementBytes(PrinterChannel& channel, std::string_view bytes) {
  // Asks for 8 bytes more than it fills; only the size given to TakeStatementBytes counts. The
  // copy has to come between the two calls, and the bytes must carry their own line ends, as none
  // are added.
  char* room = channel.StatementRoom(bytes.size() + 8);
  std::memcpy(room, bytes.data(), bytes.size());
  channel.TakeStatementBytes(bytes.size());
}

// Statements given as bytes (a report's citation lines) are held, written and sent
// at an error exactly like statements of print items, between them; room that is
// not taken is no part of them.
TEST(PrinterChannel, StatementBytesGoWithTheStatementsAroundThem) {
  struct Case {
    PrinterPace pace;
    bool gathers;
    // With PerStatement, "one" and its line end make 5 bytes, the two statements given together
    // make a single write of 10, and "fou" padded to column 14 with "r" and the line end makes 17.
    // The other paces hold these 32 bytes, far below 64 KiB, and have written nothing yet.
    std::vector<std::size_t> writes;  // before SendHeldBytes
  } cases[] = {
      {PrinterPace::PerStatement, false, {5, 10, 17}},
      {PrinterPace::LargeWrites, true, {}},
      {PrinterPace::LargeWritesToJob, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.pace));
    std::string bytes;
    auto paced = std::make_unique<PacedPrinter>(&bytes, c.pace);
    PacedPrinter* device = paced.get();
    PrinterChannel channel(std::move(paced));
    // The pace is the open device's.
    EXPECT_FALSE(channel.GathersStatements());
    channel.PrintString("one", ItemEnd::NewLine);
    EXPECT_EQ(channel.GathersStatements(), c.gathers);
    PrintStatementBytes(channel, "two\r\nthr\r\n");
    std::memset(channel.StatementRoom(100), 'X', 100);
    // Taking 0 bytes discards the 100 characters just filled in: no write is made, and the next
    // item still starts at column 0.
    channel.TakeStatementBytes(0);
    EXPECT_EQ(channel.Column(), 0);
    channel.PrintString("fou", ItemEnd::NextZone);
    EXPECT_EQ(channel.Column(), 14);
    channel.PrintString("r", ItemEnd::NewLine);
    channel.PrintString("cut", ItemEnd::Stay);
    EXPECT_EQ(device->sizes, c.writes);
    channel.SendHeldBytes();
    // "cut" is absent because its statement is unfinished. The string is compared before the
    // channel is destroyed, which could still add it.
    EXPECT_EQ(bytes, "one\r\ntwo\r\nthr\r\nfou" + std::string(11, ' ') + "r\r\n");
  }
  // Statement bytes that make a large write go out at once.
  std::string bytes;
  auto paced = std::make_unique<PacedPrinter>(&bytes, PrinterPace::LargeWrites);
  PacedPrinter* device = paced.get();
  PrinterChannel channel(std::move(paced));
  const std::string line = std::string(98, 'L') + "\r\n";
  for (int i = 0; i < 700; ++i) PrintStatementBytes(channel, line);
  // Stops the test here if nothing was written, since the next line reads the first entry.
  ASSERT_EQ(device->sizes.size(), 1u);
  // Each line is 100 bytes: 655 lines make 65,500, still under 65,536, and the 656th brings the
  // held bytes to 65,600 and sets off the write. The other 44 lines are still held.
  EXPECT_EQ(device->sizes[0], 656u * line.size());
}

}  // namespace
}  // namespace velmarik
