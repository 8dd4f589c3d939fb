/*
 * Exercises DatabaseFile and TouchDatabaseFile against real files in a fresh temporary directory:
 * record layout, record numbers, name lookup, permissions, appends, locks and syncs. A test
 * usually opens a file, reads or writes through the slot, and then compares the raw bytes on disk
 * with records built in memory, so both the reported result and the stored result are checked. A
 * refused operation appears as a ProgramStop, whose error number ErrorOf returns, or which InChild
 * turns into an exit status. Cases that change user, resource limits, mounts or signal handlers
 * run in a forked child, leaving the test process as it was.
 */
#include "db/database_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "citation_files.hpp"
#include "console/host/signals.hpp"
#include "console/program_stop.hpp"
#include "db/record_scan.hpp"
#include "test_support.hpp"

namespace velmarik {
namespace {

using testing::ErrorOf;
using testing::kNobody;

using testing::BlankRecord;
using testing::CurrentDirectory;
using testing::ReadBytes;
using testing::RecordBytes;
using testing::SetField;
using testing::TemporaryDirectory;
using testing::WriteBytes;


// Runs `body` in a forked child and returns its exit status, or -1 when a signal
// ended it. With `as_nobody`, a child of root gives up root first, so permission
// checks apply to it as to an ordinary clerk.
int InChild(const std::function<int()>& body, bool as_nobody = false) {
  // The exit status carries the whole answer, so it must fit in 0 to 255. The bodies return error
  // numbers such as 61 or 75, or a marker of 200 and above that tells which check inside the child
  // failed.
  pid_t child = fork();
  if (child == 0) {
    if (as_nobody && geteuid() == 0) {
      // Groups and group id go first: after setuid the child no longer has the right to change
      // them. Status 250 means that root could not be given up, so no permission case passes by
      // accident while still running as root.
      if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(250);
    }
    // This value stays when the body throws something other than a ProgramStop, so an unexpected
    // exception is not mistaken for a database error number.
    int result = 251;
    try {
      result = body();
    } catch (const ProgramStop& stop) {
      // A stop that leaves the body becomes the exit status, so a body that ends in return 0 still
      // reports 75 when a call before it is refused.
      result = stop.error_number;
    } catch (...) {
    }
    // Leaves without returning into the test framework and without running exit handlers or
    // flushing output buffers copied from the parent. The body's own objects are already destroyed
    // here, since it has returned or thrown.
    _exit(result);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal has no exit status. The -1 cannot equal a real one, so such a death
  // fails every expectation in these tests.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The entries of a directory, to show that a refused name created nothing.
std::set<std::string> Entries(const std::filesystem::path& directory) {
  // A set makes comparisons independent of the order in which the directory lists its entries.
  // Subdirectories appear by name, but their contents are not visited.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// Builds records that differ in their citation number alone, so that number identifies a record
// after it is read back. Tests call this again with the same number to get the expected bytes, so
// it must give the same record each time. Whole numbers this small are exact in a float.
CitationRecord NumberedRecord(float citation_number) {
  CitationRecord record = BlankRecord(citation_number, 25.0F);
  SetField(record.LIC, "ABC123");
  SetField(record.LastName, "MILLER");
  return record;
}

class DatabaseFileTest : public ::testing::Test {
 protected:
  // The temporary directory is open to everyone, so a child that gave up root can
  // work in it.
  DatabaseFileTest() : here_(directory_.Path()) { chmod(directory_.Path().c_str(), 0777); }

  // Must stay declared before here_, which is built from its path. Members are destroyed in
  // reverse order, so here_ goes before the directory is removed.
  TemporaryDirectory directory_;
  CurrentDirectory here_;
};

// Fixes the byte order in the file and not just a round trip, which would pass with any consistent
// order. For example 15.5 is 1.9375 times 8, with the bit pattern 0x41780000, stored as 00 00 78
// 41.
TEST(CitationRecordLayout, SinglesAreStoredLeastSignificantByteFirst) {
  struct Case {
    float value;
    std::uint8_t bytes[4];
  } cases[] = {{1.0F, {0x00, 0x00, 0x80, 0x3F}},
               {15.5F, {0x00, 0x00, 0x78, 0x41}},
               {25.0F, {0x00, 0x00, 0xC8, 0x41}},
               {0.0F, {0x00, 0x00, 0x00, 0x00}},
               {-2.0F, {0x00, 0x00, 0x00, 0xC0}}};
  for (const auto& c : cases) {
    StoredSingle stored{};
    stored.Set(c.value);
    EXPECT_EQ(std::memcmp(stored.bytes, c.bytes, 4), 0) << c.value;
    EXPECT_EQ(stored.Get(), c.value);
  }
}

// Writes record 2 of an empty file, so that the offset of a record and the content of the gap
// before it are both visible: record 2 starts at byte 118 and the file ends at 236.
TEST_F(DatabaseFileTest, RecordIsWrittenAsItsFieldsAtTheirOffsets) {
  CitationRecord record = BlankRecord(15.5F, 25.0F);
  SetField(record.LIC, "LIC4567");
  SetField(record.VYR, "99");
  SetField(record.LastName, "SMITH");
  SetField(record.ZIP, "12345");
  DatabaseFile file;
  file.OpenDatabase("Velmarik");
  file.WriteRecord(2, record);
  file.CloseDatabase();

  std::string bytes = ReadBytes("Velmarik");
  ASSERT_EQ(bytes.size(), 2 * kRecordSize);
  // Record 1 was not written; the gap that the write left reads as zeros.
  EXPECT_EQ(bytes.substr(0, kRecordSize), std::string(kRecordSize, '\0'));
  std::string stored = bytes.substr(kRecordSize);
  // Offsets count from the start of the record. LastName shows its blanks up to its width of 15.
  // The two singles lie in the opposite order to BlankRecord's arguments: 25.0 at 110, and the
  // citation number 15.5 at 114, ending the record at 118. Their strings need an explicit length
  // because they begin with zero bytes.
  struct Case {
    std::size_t offset;
    std::string text;
  } cases[] = {{0, "LIC4567"},       {19, "99"},
               {28, "SMITH          "}, {105, "12345"},
               {110, std::string("\x00\x00\xC8\x41", 4)},
               {114, std::string("\x00\x00\x78\x41", 4)}};
  for (const auto& c : cases) EXPECT_EQ(stored.substr(c.offset, c.text.size()), c.text) << c.offset;
}

// Each way to open must leave a missing file existing and empty. Each case uses a name of its own,
// so no case finds the file that another one made.
TEST_F(DatabaseFileTest, MissingFileIsCreatedEmptyByEveryOpen) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> open;
  } cases[] = {
      {"opened", [](const std::string& name) { DatabaseFile file; file.OpenDatabase(name); }},
      {"touched", [](const std::string& name) { TouchDatabaseFile(name, FileAccess::RecordAccess); }},
      {"appended", [](const std::string& name) { TouchDatabaseFile(name, FileAccess::AppendAccess); }},
  };
  for (const auto& c : cases) {
    c.open(c.name);
    ASSERT_TRUE(std::filesystem::exists(c.name)) << c.name;
    EXPECT_EQ(std::filesystem::file_size(c.name), 0u) << c.name;
  }
  DatabaseFile file;
  file.OpenDatabase("opened");
  EXPECT_EQ(file.FileLength(), 0);
  EXPECT_EQ(file.RecordCount(), 0);
}

TEST_F(DatabaseFileTest, CreatedFileFollowsTheUmask) {
  mode_t saved = umask(027);
  TouchDatabaseFile("Velmarik", FileAccess::RecordAccess);
  // The mask belongs to the whole process, so it is put back before an assertion can leave the
  // test. The expected 0640 is 0666 with the bits of 027 taken out.
  umask(saved);
  struct stat status {};
  ASSERT_EQ(stat("Velmarik", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
}

// Three whole records and 50 bytes make 3 * 118 + 50 = 404 bytes, and 404 / 118 gives 3 whole
// records. The tail therefore counts in FileLength but not in RecordCount.
TEST_F(DatabaseFileTest, PartialTailCountsForLengthOnlyAndIsOverwrittenByTheNextRecord) {
  std::string whole = RecordBytes(NumberedRecord(1)) + RecordBytes(NumberedRecord(2)) +
                      RecordBytes(NumberedRecord(3));
  std::string tail(50, 'T');
  WriteBytes("Velmarik", whole + tail);

  DatabaseFile file;
  file.OpenDatabase("Velmarik");
  EXPECT_EQ(file.FileLength(), 404);
  EXPECT_EQ(file.RecordCount(), 3);

  CitationRecord record;
  file.ReadRecord(3, record);
  EXPECT_EQ(record.CitationNumber.Get(), 3.0F);
  file.ReadRecord(4, record);
  // Record 4 starts at byte 354, where 50 bytes remain. The other 68 are filled with zeros, so
  // nothing of record 3, read into the same variable before, shows through.
  EXPECT_EQ(RecordBytes(record), tail + std::string(68, '\0'));
  file.ReadRecord(9, record);
  EXPECT_EQ(RecordBytes(record), std::string(kRecordSize, '\0'));
  EXPECT_EQ(file.FileLength(), 404) << "reading past the end changes nothing";

  CitationRecord fourth = NumberedRecord(4);
  // The new record goes where the tail began, at 354, and not at 404. It covers all 50 bytes of
  // the tail and ends the file at 472.
  EXPECT_EQ(file.AppendRecord(fourth), 4);
  EXPECT_EQ(file.FileLength(), 472);
  file.CloseDatabase();
  std::string bytes = ReadBytes("Velmarik");
  EXPECT_EQ(bytes.substr(0, 354), whole);
  EXPECT_EQ(bytes.substr(354), RecordBytes(fourth));
}

TEST_F(DatabaseFileTest, AppendRecordNumbersFollowTheWholeRecords) {
  DatabaseFile file;
  file.OpenDatabase("Velmarik");
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(file.AppendRecord(NumberedRecord(static_cast<float>(n))), n);
  CitationRecord record;
  for (int n = 1; n <= 3; ++n) {
    file.ReadRecord(n, record);
    EXPECT_EQ(record.CitationNumber.Get(), static_cast<float>(n));
  }
  EXPECT_EQ(file.FileLength(), 3 * 118);
}

TEST_F(DatabaseFileTest, BadRecordNumbersStopWith63AndCloseTheFile) {
  // The largest record whose end still fits in a signed 64-bit offset: (last - 1) * 118 + 118 is
  // at most INT64_MAX. One record further would overflow, so last + 1 is the first number refused
  // at the upper end.
  const std::int64_t last = (INT64_MAX - 118) / 118 + 1;
  struct Case {
    std::int64_t n;
    bool write;
  } cases[] = {{0, false}, {0, true}, {-1, false}, {INT64_MIN, true},
               {last + 1, false}, {last + 1, true}, {INT64_MAX, false}};
  for (const auto& c : cases) {
    DatabaseFile file;
    file.OpenDatabase("Velmarik");
    CitationRecord record = NumberedRecord(1);
    EXPECT_EQ(ErrorOf([&] { c.write ? file.WriteRecord(c.n, record) : file.ReadRecord(c.n, record); }), 63)
        << c.n;
    // A stop also empties the slot, which is why each case opens the file again.
    EXPECT_FALSE(file.IsOpen()) << c.n;
  }
  // Opening created the file; none of the refused writes added a byte to it.
  EXPECT_EQ(std::filesystem::file_size("Velmarik"), 0u);
}

// The other side of the limit in the test above: the last number whose offset fits is accepted.
// The record starts out filled, so the zeros show that reading past the end overwrites all of it.
TEST_F(DatabaseFileTest, TheLastAddressableRecordReadsAsZeros) {
  DatabaseFile file;
  file.OpenDatabase("Velmarik");
  CitationRecord record = NumberedRecord(1);
  file.ReadRecord((INT64_MAX - 118) / 118 + 1, record);
  EXPECT_EQ(RecordBytes(record), std::string(kRecordSize, '\0'));
}

// Separates the kinds of refusal: 52 for an empty name, 64 for a bad or too long name, 76 for a
// path through a missing folder or a plain file, and 75 for a directory. A colon passes only as
// the second character after a letter, so "ab:c" and "1:data" are refused. A name part of 256
// bytes is one more than Linux file systems usually allow.
TEST_F(DatabaseFileTest, NamesAndTheirErrors) {
  std::filesystem::create_directory("subdir");
  WriteBytes("plain", "x");
  struct Case {
    std::string name;
    int error;
  } cases[] = {
      {"", 52},
      {"a*b", 64},
      {"DATA?", 64},
      {"tab\there", 64},
      {std::string("nul\0x", 5), 64},
      {"\x1F", 64},
      {":data", 64},
      {"ab:c", 64},
      {"1:data", 64},
      {"missing/Velmarik", 76},
      {"missing/deeper/Velmarik", 76},
      {"plain/Velmarik", 76},
      {"subdir", 75},
      {".", 75},
      {"subdir/", 75},
      {std::string(300, 'n'), 64},
      {"subdir/" + std::string(256, 'n'), 64},
  };
  // Taken after the setup, so it holds "plain" and "subdir"; any other entry at the end was
  // created by a refused name.
  std::set<std::string> before = Entries(".");
  for (const auto& c : cases) {
    for (FileAccess access : {FileAccess::RecordAccess, FileAccess::AppendAccess}) {
      EXPECT_EQ(ErrorOf([&] { TouchDatabaseFile(c.name, access); }), c.error) << c.name;
    }
    DatabaseFile file;
    EXPECT_EQ(ErrorOf([&] { file.OpenDatabase(c.name); }), c.error) << c.name;
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(Entries("."), before);
  EXPECT_TRUE(std::filesystem::is_empty("subdir"));
}

// The character stands third in the name, so the colon here is not that of a drive letter. Code 0
// is left to the table of names above, since this loop starts at 1.
TEST_F(DatabaseFileTest, EveryForbiddenCharacterIsRefused) {
  std::string forbidden = "*?\"+,:;<=>[]|";
  for (int code = 1; code < 32; ++code) forbidden += static_cast<char>(code);
  for (char code : forbidden) {
    std::string name = std::string("ab") + code + "cd";
    EXPECT_EQ(ErrorOf([&] { TouchDatabaseFile(name, FileAccess::AppendAccess); }), 64)
        << static_cast<int>(code);
  }
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(DatabaseFileTest, UnusualButAllowedNamesAreFiles) {
  // A drive-letter colon, a name with codes above 127 and a path through a
  // subdirectory are ordinary names on this host.
  std::filesystem::create_directory("sub");
  for (std::string name : {"A:data", "caf\x82", "sub/DATA.DAT", "-dash", "  spaced", "back\\slash"}) {
    // ErrorOf gives 0 when no stop was thrown. The check for a regular file then shows that the
    // name was taken as given, with its blanks, dash or backslash.
    EXPECT_EQ(ErrorOf([&] { TouchDatabaseFile(name, FileAccess::AppendAccess); }), 0) << name;
    EXPECT_TRUE(std::filesystem::is_regular_file(name)) << name;
  }
}

// Opening a pipe normally waits until another program opens its other end, which nobody does here.
// An open that waited would hang the test instead of failing it.
TEST_F(DatabaseFileTest, PipeIsNoDatabaseFileAndDoesNotBlock) {
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  EXPECT_EQ(ErrorOf([] { TouchDatabaseFile("pipe", FileAccess::RecordAccess); }), 75);
  EXPECT_EQ(ErrorOf([] { TouchDatabaseFile("pipe", FileAccess::AppendAccess); }), 75);
  DatabaseFile file;
  EXPECT_EQ(ErrorOf([&] { file.OpenDatabase("pipe"); }), 75);
}

TEST_F(DatabaseFileTest, ExistingFileIsLeftByteForByteUnchanged) {
  std::string partial = RecordBytes(NumberedRecord(1)) + "Half a record";
  // The last byte, code 26, must be kept and counted like any other: this file is 2 * 118 + 1 =
  // 237 bytes long.
  std::string with_mark = RecordBytes(NumberedRecord(1)) + RecordBytes(NumberedRecord(2)) + "\x1A";
  for (const std::string& contents : {partial, with_mark, std::string()}) {
    WriteBytes("Velmarik", contents);
    TouchDatabaseFile("Velmarik", FileAccess::RecordAccess);
    TouchDatabaseFile("Velmarik", FileAccess::AppendAccess);
    TouchDatabaseFile("VELMARIK", FileAccess::AppendAccess);
    {
      DatabaseFile file;
      file.OpenDatabase("Velmarik");
      CitationRecord record;
      file.ReadRecord(1, record);
      EXPECT_EQ(file.FileLength(), static_cast<std::int64_t>(contents.size()));
      file.CloseDatabase();
    }
    EXPECT_EQ(ReadBytes("Velmarik"), contents);
  }
  // "VELMARIK" was touched as well, so a second entry here would mean that the name was not
  // matched to the existing file.
  EXPECT_EQ(Entries("."), std::set<std::string>{"Velmarik"});
}

TEST_F(DatabaseFileTest, ClosingTwiceAndClosedSlot) {
  DatabaseFile file;
  // Closing an empty slot does nothing and raises no stop, before the first open as well as after
  // an earlier close.
  file.CloseDatabase();
  file.OpenDatabase("Velmarik");
  EXPECT_TRUE(file.IsOpen());
  file.CloseDatabase();
  file.CloseDatabase();
  EXPECT_FALSE(file.IsOpen());
  // A record operation on the empty slot is a bad file number.
  CitationRecord record = NumberedRecord(1);
  EXPECT_EQ(ErrorOf([&] { file.ReadRecord(1, record); }), 52);
  EXPECT_EQ(ErrorOf([&] { file.WriteRecord(1, record); }), 52);
  EXPECT_EQ(ErrorOf([&] { file.AppendRecord(record); }), 52);
  EXPECT_EQ(ErrorOf([&] { file.FileLength(); }), 52);
}

TEST_F(DatabaseFileTest, OpeningAgainClosesTheFirstFile) {
  WriteBytes("first", RecordBytes(NumberedRecord(1)));
  DatabaseFile file;
  file.OpenDatabase("first");
  // Opened without closing first. The append that follows must reach the second file alone, and
  // the number it gets must come from that file's length.
  file.OpenDatabase("second");
  EXPECT_EQ(file.RecordCount(), 0);
  file.AppendRecord(NumberedRecord(2));
  file.CloseDatabase();
  EXPECT_EQ(ReadBytes("first"), RecordBytes(NumberedRecord(1)));
  EXPECT_EQ(ReadBytes("second"), RecordBytes(NumberedRecord(2)));
}

// Every part of a path is matched without regard to case, folders included: "SUB/DATA.DAT" reaches
// sub/Data.Dat. The entries are compared afterwards because a failed match would create a new
// file, not report an error.
TEST_F(DatabaseFileTest, NameDifferingOnlyInCaseReachesTheExistingFile) {
  std::filesystem::create_directory("sub");
  WriteBytes("Velmarik", RecordBytes(NumberedRecord(7)));
  WriteBytes("sub/Data.Dat", RecordBytes(NumberedRecord(8)));
  struct Case {
    const char* name;
    float number;
  } cases[] = {{"VELMARIK", 7}, {"velmarik", 7}, {"Velmarik", 7}, {"sub/DATA.DAT", 8}, {"SUB/DATA.DAT", 8}};
  for (const auto& c : cases) {
    DatabaseFile file;
    file.OpenDatabase(c.name);
    EXPECT_EQ(file.RecordCount(), 1) << c.name;
    CitationRecord record;
    file.ReadRecord(1, record);
    EXPECT_EQ(record.CitationNumber.Get(), c.number) << c.name;
  }
  EXPECT_EQ(Entries("."), (std::set<std::string>{"Velmarik", "sub"}));
  EXPECT_EQ(Entries("sub"), std::set<std::string>{"Data.Dat"});
  // A new file goes into the folder as found, under the last part as given.
  TouchDatabaseFile("SUB/NEW.DAT", FileAccess::AppendAccess);
  EXPECT_EQ(Entries("."), (std::set<std::string>{"Velmarik", "sub"}));
  EXPECT_EQ(Entries("sub"), (std::set<std::string>{"Data.Dat", "NEW.DAT"}));
  // Folders are looked up but not created, so a folder that matches in no case is still a missing
  // path.
  EXPECT_EQ(ErrorOf([] { TouchDatabaseFile("NONE/NEW.DAT", FileAccess::AppendAccess); }), 76);
}

// The three files have contents of different lengths, 5, 7 and 8 bytes, so FileLength tells which
// one was opened. The test needs a file system that keeps "data" and "DATA" apart.
TEST_F(DatabaseFileTest, CaseFallbackPrefersTheExactNameAndFoldsOnlyLettersAToZ) {
  WriteBytes("data", "small");
  WriteBytes("DATA", "capital");
  WriteBytes("caf\x82", "accented");
  TouchDatabaseFile("data", FileAccess::AppendAccess);
  TouchDatabaseFile("DATA", FileAccess::AppendAccess);
  // Neither exact: the smallest by byte order, "DATA", whatever the directory's order.
  DatabaseFile file;
  file.OpenDatabase("Data");
  EXPECT_EQ(file.FileLength(), 7);
  // The letters a to z fold; code 130 matches only itself.
  file.OpenDatabase("CAF\x82");
  EXPECT_EQ(file.FileLength(), 8);
  file.CloseDatabase();
  // Codes 130 and 144 are a small and a capital e with acute, but only a to z fold.
  TouchDatabaseFile("CAF\x90", FileAccess::AppendAccess);
  EXPECT_EQ(std::filesystem::file_size("CAF\x90"), 0u);
  // "Data" and "CAF" plus code 130 did not exist and were not created.
  EXPECT_EQ(Entries("."), (std::set<std::string>{"data", "DATA", "caf\x82", "CAF\x90"}));
}

// Record access accepts a file that can only be read and puts off the refusal until the first
// write, while append access refuses it at once. The cases run as an ordinary user because
// permission bits do not hold root back.
TEST_F(DatabaseFileTest, ReadOnlyFileOpensForRecordsButRefusesWriting) {
  std::string contents = RecordBytes(NumberedRecord(1));
  WriteBytes("Velmarik", contents);
  chmod("Velmarik", 0444);
  struct Case {
    const char* what;
    std::function<int()> body;
    int expected;
  } cases[] = {
      {"record access touch", [] { TouchDatabaseFile("Velmarik", FileAccess::RecordAccess); return 0; }, 0},
      {"append access touch", [] { TouchDatabaseFile("Velmarik", FileAccess::AppendAccess); return 0; }, 75},
      {"open and read",
       [] {
         DatabaseFile file;
         file.OpenDatabase("Velmarik");
         CitationRecord record;
         file.ReadRecord(1, record);
         return record.CitationNumber.Get() == 1.0F && file.RecordCount() == 1 ? 0 : 200;
       },
       0},
      {"first write",
       [] {
         DatabaseFile file;
         file.OpenDatabase("Velmarik");
         // The stop is caught here so that the slot can be looked at afterwards: 201 means that
         // the refused write left the file open.
         int error = ErrorOf([&] { file.AppendRecord(NumberedRecord(2)); });
         return file.IsOpen() ? 201 : error;
       },
       75},
      {"write by number",
       [] {
         DatabaseFile file;
         file.OpenDatabase("Velmarik");
         file.WriteRecord(2, NumberedRecord(2));
         return 0;
       },
       75},
  };
  for (const auto& c : cases) EXPECT_EQ(InChild(c.body, true), c.expected) << c.what;
  EXPECT_EQ(ReadBytes("Velmarik"), contents);
}

TEST_F(DatabaseFileTest, FileWithoutAnyPermissionIsRefusedAtOnce) {
  WriteBytes("Velmarik", "kept");
  chmod("Velmarik", 0);
  for (FileAccess access : {FileAccess::RecordAccess, FileAccess::AppendAccess}) {
    EXPECT_EQ(InChild([access] { TouchDatabaseFile("Velmarik", access); return 0; }, true), 75);
  }
  EXPECT_EQ(InChild([] { DatabaseFile file; file.OpenDatabase("Velmarik"); return 0; }, true), 75);
  // Gives the owner access again; without it the check of the contents would fail when the tests
  // do not run as root.
  chmod("Velmarik", 0600);
  EXPECT_EQ(ReadBytes("Velmarik"), "kept");
}

// The mirror of the read-only case: touching for record access succeeds with write permission
// alone, and the refusal comes when a record is read. Append access needs to read too, so it is
// refused at once.
TEST_F(DatabaseFileTest, WriteOnlyFileIsRefusedForAppendingAndForReading) {
  WriteBytes("Velmarik", RecordBytes(NumberedRecord(1)));
  chmod("Velmarik", 0222);
  struct Case {
    const char* what;
    std::function<int()> body;
    int expected;
  } cases[] = {
      {"append access touch", [] { TouchDatabaseFile("Velmarik", FileAccess::AppendAccess); return 0; }, 75},
      {"record access touch", [] { TouchDatabaseFile("Velmarik", FileAccess::RecordAccess); return 0; }, 0},
      {"read",
       [] {
         DatabaseFile file;
         file.OpenDatabase("Velmarik");
         CitationRecord record;
         file.ReadRecord(1, record);
         return 0;
       },
       75},
      {"scan",
       [] {
         DatabaseFile file;
         file.OpenDatabase("Velmarik");
         RecordScan scan(file, file.RecordCount());
         int error = ErrorOf([&] { scan.Next(); });
         return file.IsOpen() ? 201 : error;
       },
       75},
  };
  for (const auto& c : cases) EXPECT_EQ(InChild(c.body, true), c.expected) << c.what;
}

TEST_F(DatabaseFileTest, MissingFileInADirectoryWithoutWritePermissionIsRefused) {
  std::filesystem::create_directory("locked");
  // The folder can still be entered and listed, so the lookup finds that the file is missing and
  // the refusal comes from creating it: 75, not the 76 of a missing path.
  chmod("locked", 0555);
  for (FileAccess access : {FileAccess::RecordAccess, FileAccess::AppendAccess}) {
    EXPECT_EQ(InChild([access] { TouchDatabaseFile("locked/Velmarik", access); return 0; }, true), 75);
  }
  EXPECT_TRUE(std::filesystem::is_empty("locked"));
}

// A limit on file size stands in for a full disk. With 2 * 118 + 50 = 286 bytes allowed, 50 bytes
// of record 3 are written and stay as a partial tail; with 236 allowed, nothing is. Either way the
// records before it are untouched.
TEST_F(DatabaseFileTest, FullDiskStopsWith61AndKeepsTheEarlierRecords) {
  std::string earlier = RecordBytes(NumberedRecord(1)) + RecordBytes(NumberedRecord(2));
  WriteBytes("Velmarik", earlier);
  struct Case {
    rlim_t limit;
    std::size_t length_after;
  } cases[] = {{2 * 118 + 50, 2 * 118 + 50}, {2 * 118, 2 * 118}};
  for (const auto& c : cases) {
    int status = InChild([&] {
      struct rlimit limit {c.limit, c.limit};
      // Set in the child, since the limit would otherwise bind the test process too. A write at
      // the limit raises SIGXFSZ, which kills a program that does not ignore or handle it; that
      // would give the status -1.
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 202;
      DatabaseFile file;
      file.OpenDatabase("Velmarik");
      int error = ErrorOf([&] { file.AppendRecord(NumberedRecord(3)); });
      return file.IsOpen() ? 203 : error;
    });
    EXPECT_EQ(status, 61) << "limit " << c.limit << " (-1: the child was killed by a signal)";
    std::string bytes = ReadBytes("Velmarik");
    EXPECT_EQ(bytes.size(), c.length_after);
    EXPECT_EQ(bytes.substr(0, earlier.size()), earlier);
    // Puts the two records back, so that the next case does not start with a partial tail.
    WriteBytes("Velmarik", earlier);
  }
}

// The four bytes of "tail" are no whole record, so the first batch starts at record 2 and
// overwrites them. Each call returns the number of its first record; an empty batch returns the
// number that the next record would get, here 5.
TEST_F(DatabaseFileTest, BatchAppendsAfterTheWholeRecordsInOrder) {
  WriteBytes("Velmarik", RecordBytes(NumberedRecord(1)) + "tail");
  DatabaseFile file;
  file.OpenDatabase("Velmarik", FileAccess::AppendAccess);
  const std::vector<CitationRecord> first = {NumberedRecord(2), NumberedRecord(3)};
  const std::vector<CitationRecord> second = {NumberedRecord(4)};
  std::int64_t appended = 0;
  EXPECT_EQ(file.AppendRecords(first, appended), 2);
  EXPECT_EQ(file.AppendRecords(second, appended), 4);
  EXPECT_EQ(file.AppendRecords({}, appended), 5);
  // Durable, and so counted, only once they are synced.
  EXPECT_EQ(appended, 0);
  EXPECT_EQ(file.PendingAppends(), 3);
  file.SyncAppends(appended);
  EXPECT_EQ(appended, 3);
  EXPECT_EQ(file.PendingAppends(), 0);
  // Nothing is pending any more, so a second sync leaves the count at 3.
  file.SyncAppends(appended);
  EXPECT_EQ(appended, 3);
  file.CloseDatabase();
  std::string expected;
  for (int n = 1; n <= 4; ++n) expected += RecordBytes(NumberedRecord(n));
  EXPECT_EQ(ReadBytes("Velmarik"), expected);
}

// Unlike a single append, a batch that runs out of room is cut back to whole records. With 4 * 118
// + 50 bytes allowed, records 3 and 4 fit after the two earlier ones, and the 50 bytes of record 5
// are removed, so two records are kept.
TEST_F(DatabaseFileTest, FullDiskInABatchKeepsItsWholeRecordsOnly) {
  const std::string earlier = RecordBytes(NumberedRecord(1)) + RecordBytes(NumberedRecord(2));
  std::vector<CitationRecord> batch;
  std::string batch_bytes;
  for (int n = 3; n <= 7; ++n) {
    batch.push_back(NumberedRecord(n));
    batch_bytes += RecordBytes(batch.back());
  }
  struct Case {
    std::string before;
    rlim_t limit;
    std::size_t kept;  // records of the batch that stay
    // The first records of the batch go in a batch of their own before it, which
    // waits for its sync when the rest fails, or whose sync has started then.
    std::size_t ahead = 0;
    bool ahead_syncing = false;
  } cases[] = {
      {earlier, 2 * 118 + 50, 0},
      {earlier, 2 * 118, 0},
      {earlier + "tail", 2 * 118 + 50, 0},  // the tail is overwritten, then cut with the part
      {earlier, 4 * 118 + 50, 2},
      {earlier, 6 * 118, 4},
      {earlier, 4 * 118 + 50, 2, 1},
      {earlier, 5 * 118, 3, 3},
      {earlier, 6 * 118 + 117, 4, 2},
      {earlier, 5 * 118, 3, 3, true},
      {earlier, 4 * 118 + 50, 2, 2, true},
  };
  for (const auto& c : cases) {
    WriteBytes("Velmarik", c.before);
    int status = InChild([&] {
      struct rlimit limit {c.limit, c.limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 202;
      DatabaseFile file;
      file.OpenDatabase("Velmarik", FileAccess::AppendAccess);
      std::int64_t appended = 0;
      const std::span<const CitationRecord> records(batch);
      int error = ErrorOf([&] {
        // With none ahead this is an empty batch, which leaves the second call to append all five
        // records.
        file.AppendRecords(records.first(c.ahead), appended);
        if (c.ahead_syncing) file.StartSyncAppends(appended);
        file.AppendRecords(records.subspan(c.ahead), appended);
      });
      // The count must be right even though the call ended in a stop: it covers the batch ahead
      // and the whole records of the failing one. With 6 * 118 + 117 bytes allowed, record 7
      // misses by one byte, and the count is 4.
      if (appended != static_cast<std::int64_t>(c.kept)) return 204;
      return file.IsOpen() ? 203 : error;
    });
    EXPECT_EQ(status, 61) << "limit " << c.limit << ", " << c.ahead << " ahead (204: another count of records kept)";
    // The file is rebuilt from the two earlier records and not from the case's own start, so
    // neither "tail" nor part of a record may remain.
    EXPECT_EQ(ReadBytes("Velmarik"), earlier + batch_bytes.substr(0, c.kept * 118)) << "limit " << c.limit;
  }
}

// The child returns the count of durable records as its status, so the expected 2 is the first
// batch. A stop during the wait for the lock must still finish that batch's sync and count it,
// while record 4 is not written.
TEST_F(DatabaseFileTest, AStopWhileABatchWaitsForTheLockKeepsTheBatchesBeforeIt) {
  const std::string earlier = RecordBytes(NumberedRecord(1));
  const std::vector<CitationRecord> first = {NumberedRecord(2), NumberedRecord(3)};
  const std::vector<CitationRecord> second = {NumberedRecord(4)};
  // The batch before waits for its sync, or its sync has started on the sync thread.
  for (bool first_syncing : {false, true}) {
    WriteBytes("Velmarik", earlier);
    EXPECT_EQ(InChild([&] {
                // Without the handlers SIGTERM would end the child at once, and the status would
                // be -1. They are installed in the child, so the test process keeps its own.
                InstallSignalHandlers();
                DatabaseFile file;
                file.OpenDatabase("Velmarik", FileAccess::AppendAccess);
                std::int64_t appended = 0;
                file.AppendRecords(first, appended);
                if (first_syncing) file.StartSyncAppends(appended);
                // Another open of the file holds the append lock when the stop comes.
                const int holder = open("Velmarik", O_RDWR | O_CLOEXEC);
                struct flock lock {};
                lock.l_type = F_WRLCK;
                lock.l_whence = SEEK_SET;
                // This kind of lock belongs to the open file and not to the process, so a second
                // open in the same process conflicts with it. Start and length are zero, which
                // covers the whole file.
                if (holder < 0 || fcntl(holder, F_OFD_SETLK, &lock) != 0) return 200;
                // The signal has been handled when raise returns, so the stop is already pending
                // before the append meets the lock. No timing is involved.
                raise(SIGTERM);
                try {
                  file.AppendRecords(second, appended);
                } catch (const ProgramStop& stop) {
                  if (stop.kind != StopKind::Signal || stop.signal_number != SIGTERM) return 201;
                  return file.IsOpen() ? 202 : static_cast<int>(appended);
                }
                return 203;
              }),
              2)
        << (first_syncing ? "with its sync started" : "waiting for its sync");
    EXPECT_EQ(ReadBytes("Velmarik"), earlier + RecordBytes(first[0]) + RecordBytes(first[1]));
  }
}

// Follows the count through three batches. The sync of the first 3 records is counted when the
// second sync starts; the single record of the second batch is counted with the last 4 by the
// final sync, which gives 8.
TEST_F(DatabaseFileTest, SyncsStartedOnTheSyncThreadCountEachRecordOnce) {
  WriteBytes("Velmarik", RecordBytes(NumberedRecord(1)));
  DatabaseFile file;
  file.OpenDatabase("Velmarik", FileAccess::AppendAccess);
  std::int64_t durable = 0;
  std::string expected = RecordBytes(NumberedRecord(1));
  int next = 2;
  // Batches of 3, 1 and 4 records, a sync started after each but the last; the
  // started sync's records are counted when the next one starts or at the end.
  for (int size : {3, 1, 4}) {
    std::vector<CitationRecord> batch;
    for (int i = 0; i < size; ++i) {
      batch.push_back(NumberedRecord(next++));
      expected += RecordBytes(batch.back());
    }
    file.AppendRecords(batch, durable);
    EXPECT_GT(file.PendingAppends(), 0);
    if (size != 4) {
      file.StartSyncAppends(durable);
      EXPECT_EQ(file.PendingAppends(), 0) << "the started sync has taken them";
    }
  }
  // Still 3, not 4: the second started sync may be finished by now, but its record is not counted
  // until the next call to sync.
  EXPECT_EQ(durable, 3);
  file.SyncAppends(durable);
  EXPECT_EQ(durable, 8);
  EXPECT_EQ(file.PendingAppends(), 0);
  // With nothing new, a sync counts nothing twice.
  file.StartSyncAppends(durable);
  file.SyncAppends(durable);
  EXPECT_EQ(durable, 8);
  file.CloseDatabase();
  EXPECT_EQ(ReadBytes("Velmarik"), expected);
}

// A missing file gives 53 here because read access does not create it, while a missing folder is
// still 76 and a directory 75. Writing through such a slot is refused with 75 whatever the
// permissions of the file.
TEST_F(DatabaseFileTest, ReadAccessNeitherCreatesNorWrites) {
  EXPECT_EQ(ErrorOf([] { DatabaseFile file; file.OpenDatabase("Missing", FileAccess::ReadAccess); }), 53);
  EXPECT_EQ(ErrorOf([] { TouchDatabaseFile("Missing", FileAccess::ReadAccess); }), 53);
  EXPECT_FALSE(std::filesystem::exists("Missing"));
  EXPECT_EQ(ErrorOf([] { DatabaseFile file; file.OpenDatabase("no/Missing", FileAccess::ReadAccess); }), 76);
  std::filesystem::create_directory("folder");
  EXPECT_EQ(ErrorOf([] { DatabaseFile file; file.OpenDatabase("folder", FileAccess::ReadAccess); }), 75);

  const std::string contents = RecordBytes(NumberedRecord(1));
  WriteBytes("Velmarik", contents);
  chmod("Velmarik", 0444);
  EXPECT_EQ(InChild(
                [] {
                  DatabaseFile file;
                  file.OpenDatabase("VELMARIK", FileAccess::ReadAccess);
                  CitationRecord record;
                  file.ReadRecord(1, record);
                  if (record.CitationNumber.Get() != 1.0F) return 200;
                  // Opened for reading only, even by root: a write is refused.
                  return ErrorOf([&] { file.AppendRecord(NumberedRecord(2)); });
                },
                true),
            75);
  EXPECT_EQ(ErrorOf([] {
              DatabaseFile file;
              file.OpenDatabase("Velmarik", FileAccess::ReadAccess);
              file.WriteRecord(2, NumberedRecord(2));
            }),
            75);
  EXPECT_EQ(ReadBytes("Velmarik"), contents);
}

// Four programs append 25 records each to one file. Had two of them chosen the same record number,
// one record would have replaced the other, and the length or the count of distinct numbers would
// fall short of 100.
TEST_F(DatabaseFileTest, ProgramsAppendingAtOnceNeverOverwriteEachOther) {
  constexpr int kWriters = 4;
  constexpr int kEach = 25;
  TouchDatabaseFile("Velmarik", FileAccess::RecordAccess);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    if (child == 0) {
      int result = 0;
      try {
        DatabaseFile file;
        // Each child opens the file itself after the fork. A file opened before it would be
        // shared, and so would its lock, which would then keep none of the writers apart.
        file.OpenDatabase("Velmarik");
        // The number names both the writer and its turn: 2013 is record 13 of writer 2, and
        // dividing by 1000 gives the writer back.
        for (int i = 0; i < kEach; ++i) file.AppendRecord(NumberedRecord(static_cast<float>(w * 1000 + i)));
      } catch (const ProgramStop& stop) {
        result = stop.error_number;
      }
      _exit(result);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  DatabaseFile file;
  file.OpenDatabase("Velmarik");
  ASSERT_EQ(file.FileLength(), kWriters * kEach * 118);
  std::set<float> numbers;
  // Starts below zero because the first number of writer 0 is 0 and must count as greater.
  std::vector<float> last_of_writer(kWriters, -1.0F);
  for (std::int64_t n = 1; n <= file.RecordCount(); ++n) {
    CitationRecord record;
    file.ReadRecord(n, record);
    float number = record.CitationNumber.Get();
    numbers.insert(number);
    // Each writer's records stand in the order it wrote them.
    int writer = static_cast<int>(number) / 1000;
    ASSERT_GE(writer, 0);
    ASSERT_LT(writer, kWriters);
    EXPECT_GT(number, last_of_writer[writer]);
    last_of_writer[writer] = number;
  }
  EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kWriters * kEach));
}

// A read-only medium gives 70 where a lack of permission gives 75. Record access still opens and
// reads the file, and the refusal comes with the first write; append access and creation are
// refused at once.
TEST_F(DatabaseFileTest, ReadOnlyMediumOpensForRecordsAndRefusesWritingWith70) {
  std::filesystem::create_directory("medium");
  std::string contents = RecordBytes(NumberedRecord(1));
  WriteBytes("medium/Velmarik", contents);
  // The child makes the directory a read-only mount in a mount namespace of its own,
  // so nothing outside the child sees it.
  auto on_read_only_medium = [](const std::function<int()>& body) {
    return InChild([&] {
      if (unshare(CLONE_NEWNS) != 0) return 240;
      // Makes the mounts private first, since otherwise the ones below could spread outside the
      // child's namespace.
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return 240;
      if (mount("medium", "medium", nullptr, MS_BIND, nullptr) != 0) return 240;
      // The read-only flag has to be set by a second call: the bind mount before it takes over the
      // flags of the original.
      if (mount(nullptr, "medium", nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 240;
      return body();
    });
  };
  // A trial run with an empty body. Status 240 means that one of the mount steps was refused, as
  // happens without the needed rights, and the test is then skipped, not failed.
  if (on_read_only_medium([] { return 0; }) == 240) {
    GTEST_SKIP() << "no private read-only mount allowed here";
  }
  struct Case {
    const char* what;
    std::function<int()> body;
    int expected;
  } cases[] = {
      {"open and read",
       [] {
         DatabaseFile file;
         file.OpenDatabase("medium/Velmarik");
         CitationRecord record;
         file.ReadRecord(1, record);
         return record.CitationNumber.Get() == 1.0F ? 0 : 200;
       },
       0},
      {"first write",
       [] {
         DatabaseFile file;
         file.OpenDatabase("medium/Velmarik");
         file.AppendRecord(NumberedRecord(2));
         return 0;
       },
       70},
      {"append access", [] { TouchDatabaseFile("medium/Velmarik", FileAccess::AppendAccess); return 0; }, 70},
      {"creation", [] { TouchDatabaseFile("medium/NEW", FileAccess::RecordAccess); return 0; }, 70},
  };
  for (const auto& c : cases) EXPECT_EQ(on_read_only_medium(c.body), c.expected) << c.what;
  // Read by the parent, which is outside the child's namespace and sees the folder without the
  // read-only mount.
  EXPECT_EQ(ReadBytes("medium/Velmarik"), contents);
  EXPECT_EQ(Entries("medium"), std::set<std::string>{"Velmarik"});
}

// The append must take the lock before it works out its number. Had it looked at the length first,
// it would have found an empty file, returned 1 and overwritten the other program's record.
TEST_F(DatabaseFileTest, AppendingWaitsForAnotherProgramsLock) {
  TouchDatabaseFile("Velmarik", FileAccess::RecordAccess);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    // Another program: takes the lock, lets the parent try to append, and only then
    // adds its own record and lets go.
    int fd = open("Velmarik", O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) _exit(1);
    [[maybe_unused]] ssize_t sent = write(ready[1], "x", 1);
    // Gives the parent time to reach its append while the lock is held. If the parent comes later,
    // the test still passes, but without having made the append wait.
    usleep(200 * 1000);
    std::string first = RecordBytes(NumberedRecord(1));
    if (pwrite(fd, first.data(), first.size(), 0) != static_cast<ssize_t>(first.size())) _exit(2);
    _exit(0);  // ending the program releases its lock
  }
  // With the parent's copy of the writing end closed, a child that fails before sending its byte
  // makes the read return 0, not wait forever.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  DatabaseFile file;
  file.OpenDatabase("Velmarik");
  EXPECT_EQ(file.AppendRecord(NumberedRecord(2)), 2);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CitationRecord record;
  file.ReadRecord(1, record);
  EXPECT_EQ(record.CitationNumber.Get(), 1.0F);
  file.ReadRecord(2, record);
  EXPECT_EQ(record.CitationNumber.Get(), 2.0F);
}

// Pins the number for each system error at opening. A full disk is 67 here but 61 when writing.
// ENOENT is 76, so the 53 for a missing file under read access cannot come from this table.
TEST(DatabaseErrorNumbers, OpenAndCreateRefusals) {
  struct Case {
    int error;
    int number;
  } cases[] = {{ENOENT, 76}, {ENOTDIR, 76}, {EACCES, 75},  {EPERM, 75},  {EISDIR, 75},
               {EROFS, 70},  {ETXTBSY, 70}, {ENOSPC, 67},  {EIO, 57},    {ENAMETOOLONG, 64},
               {ELOOP, 75},  {ENXIO, 75},   {EMFILE, 67},  {EINVAL, 75}};
  for (const auto& c : cases) EXPECT_EQ(OpenErrorNumber(c.error), c.number) << std::strerror(c.error);
}

// EFBIG is what the file size limit in the full disk tests produces, so it must share 61 with
// ENOSPC. EBADF is what a write gives on a file opened for reading only, hence 75 like a lack of
// permission.
TEST(DatabaseErrorNumbers, ReadAndWriteRefusals) {
  struct Case {
    int error;
    int number;
  } cases[] = {{ENOSPC, 61}, {EDQUOT, 61}, {EFBIG, 61}, {EIO, 57},
               {EBADF, 75},  {EACCES, 75}, {EROFS, 70}, {EINVAL, 75}};
  for (const auto& c : cases) EXPECT_EQ(ReadWriteErrorNumber(c.error), c.number) << std::strerror(c.error);
}

}  // namespace
}  // namespace velmarik
