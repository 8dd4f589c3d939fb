// Text fields as exchanged: every byte value reads back as itself, pad blanks are
// dropped and put back, formulas are kept from spreadsheets, and text that does not
// fit is refused with its reason.
#include "db/csv_text.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/cp437.hpp"

namespace velmarik {
namespace {

std::string Exported(std::string_view stored) {
  std::string text;
  AppendExchangeText(text, stored);
  return text;
}

// The field of `width` bytes that `text` reads into, or the fault.
struct Read {
  TextReading reading;
  std::string field;
};
Read ReadInto(std::string_view text, std::size_t width) {
  Read read;
  read.field.assign(width, '\x7F');
  read.reading = ReadExchangeText(text, read.field.data(), width);
  return read;
}

TEST(CsvTextTest, EveryByteIsItsOwnCharacterAndReadsBackAsItself) {
  std::set<std::string> characters;
  for (int code = 0; code < 256; ++code) {
    const std::string stored(1, static_cast<char>(code));
    if (code == ' ') continue;  // a lone blank is pad
    std::string text = Exported(stored + "x");
    text.pop_back();
    // A guard apostrophe belongs to the text, not to the character.
    if (code == '=' || code == '+' || code == '-' || code == '@' || code == '\'') {
      ASSERT_EQ(text[0], '\'') << code;
      text.erase(0, 1);
    }
    std::optional<char32_t> character = DecodeUtf8(text);
    ASSERT_TRUE(character.has_value()) << "code " << code << " is not one UTF-8 character";
    EXPECT_GE(*character, 32u) << "code " << code << " is written as a control character";
    EXPECT_NE(*character, 127u) << code;
    EXPECT_TRUE(characters.insert(text).second) << "code " << code << " shares its character";
    Read read = ReadInto(text, 1);
    EXPECT_EQ(read.reading.fault, TextFault::None) << code;
    EXPECT_EQ(read.field, stored) << code;
  }
  EXPECT_EQ(Exported(std::string(1, '\0')), "\xE2\x90\x80");  // U+2400, not a blank
  EXPECT_EQ(Exported("\x01\x0A\x0D\x7F"), "\xE2\x98\xBA\xE2\x97\x99\xE2\x99\xAA\xE2\x8C\x82");
  EXPECT_EQ(Exported("\x82t\xE9"), "\xC3\xA9t\xCE\x98");
}

TEST(CsvTextTest, RandomFieldsOfAnyBytesReadBackAsStored) {
  std::mt19937 random(437);
  for (int round = 0; round < 20000; ++round) {
    std::string stored(1 + random() % 25, ' ');
    for (char& byte : stored) {
      // Blanks often, so that fields end in them and hold them inside.
      byte = random() % 4 == 0 ? ' ' : static_cast<char>(random() % 256);
    }
    Read read = ReadInto(Exported(stored), stored.size());
    ASSERT_EQ(read.reading.fault, TextFault::None) << round;
    ASSERT_EQ(read.field, stored) << round;
  }
}

TEST(CsvTextTest, PadBlanksAreDroppedAndPutBack) {
  struct Case {
    std::string stored;
    std::string text;
  } cases[] = {
      {"MILLER         ", "MILLER"},
      {"               ", ""},
      {"  LEADING  ", "  LEADING"},
      {std::string("A\0  ", 4), "A\xE2\x90\x80"},
      {std::string("\0\0 ", 3), "\xE2\x90\x80\xE2\x90\x80"},
      {"A \xFF ", "A \xC2\xA0"},  // code 255 is a no-break space, not a blank
      {"\t", "\xE2\x97\x8B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exported(c.stored), c.text) << c.text;
    Read read = ReadInto(c.text, c.stored.size());
    EXPECT_EQ(read.reading.fault, TextFault::None) << c.text;
    EXPECT_EQ(read.field, c.stored) << c.text;
  }
}

TEST(CsvTextTest, FormulaCharactersAtTheStartGetAnApostrophe) {
  struct Case {
    std::string stored;
    std::string text;
  } cases[] = {
      {"=1+1", "'=1+1"},   {"+CA", "'+CA"},     {"-5", "'-5"},     {"@SUM(A1)", "'@SUM(A1)"},
      {"'quoted", "''quoted"}, {"''", "'''"}, {"1-5", "1-5"},   {" =x", " =x"},
      {"O'BRIEN", "O'BRIEN"}, {"'", "''"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Exported(c.stored), c.text) << c.stored;
    Read read = ReadInto(c.text, 10);
    EXPECT_EQ(read.reading.fault, TextFault::None) << c.text;
    EXPECT_EQ(read.field, c.stored + std::string(10 - c.stored.size(), ' ')) << c.text;
  }
  // An apostrophe before anything else is the text's own, as another program wrote it.
  EXPECT_EQ(ReadInto("'T HOOFT", 8).field, "'T HOOFT");
}

TEST(CsvTextTest, TextThatDoesNotFitIsRefusedWithItsReason) {
  struct Case {
    std::string text;
    std::size_t width;
    TextFault fault;
    char32_t character;
    std::size_t length;
  } cases[] = {
      {"ABCDEFGH", 7, TextFault::TooLong, 0, 8},
      {"ABCDEFG   ", 7, TextFault::None, 0, 0},        // blanks past the width are pad
      {"ABCDEFG   X  ", 7, TextFault::TooLong, 0, 11},
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, TextFault::TooLong, 0, 3},  // characters, not bytes
      {"'=ABCDEF", 7, TextFault::None, 0, 0},          // the guard takes no room
      {"\xE2\x82\xAC", 7, TextFault::NotInCodePage, 0x20AC, 0},  // the euro sign
      {"a\nb", 7, TextFault::NotInCodePage, '\n', 0},  // a line end, which a field cannot hold
      {"tab\there", 9, TextFault::NotInCodePage, '\t', 0},
      {"\x7F", 7, TextFault::NotInCodePage, 0x7F, 0},
      {"\xF0\x9F\x98\x80", 7, TextFault::NotInCodePage, 0x1F600, 0},
      {"\xE9t\xE9", 7, TextFault::NotUtf8, 0, 0},  // code page 437 bytes, not UTF-8
      {"\xC3", 7, TextFault::NotUtf8, 0, 0},
      {"\xC0\x80", 7, TextFault::NotUtf8, 0, 0},      // an overlong form
      {"\xED\xA0\x80", 7, TextFault::NotUtf8, 0, 0},  // a surrogate
  };
  for (const Case& c : cases) {
    Read read = ReadInto(c.text, c.width);
    EXPECT_EQ(read.reading.fault, c.fault) << c.text;
    EXPECT_EQ(read.reading.character, c.character) << c.text;
    EXPECT_EQ(read.reading.length, c.length) << c.text;
  }
}

// The plain forms that the quick ones must equal: the last byte that is not a blank,
// looked for one byte at a time, and the text built character by character.
std::size_t PlainUnpaddedLength(std::string_view stored) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] != ' ') length = i + 1;
  }
  return length;
}

std::string PlainExchangeText(std::string_view stored) {
  stored = stored.substr(0, PlainUnpaddedLength(stored));
  std::string text;
  if (!stored.empty() && NeedsFormulaGuard(stored.front())) text += '\'';
  for (char byte : stored) {
    const auto code = static_cast<std::uint8_t>(byte);
    text += code == 0 ? std::string_view("\xE2\x90\x80") : Cp437Utf8(code);
  }
  return text;
}

// Checks the quick forms against the plain ones on fields of N bytes: every
// arrangement of blanks and other bytes up to 16 bytes, random ones beyond.
template <std::size_t N>
void CheckQuickFormsOfWidth(std::mt19937& random) {
  std::uniform_int_distribution<int> printable(33, 126);
  std::uniform_int_distribution<int> any_byte(0, 255);
  constexpr std::uint32_t kArrangements = N <= 16 ? (1u << N) : 100000;
  // A short field is read as a word with the bytes after it, which must not count.
  char stored[N + 8];
  std::string field(N, ' ');
  for (std::uint32_t arrangement = 0; arrangement < kArrangements; ++arrangement) {
    const std::uint32_t nonblank = N <= 16 ? arrangement : static_cast<std::uint32_t>(random());
    for (std::size_t i = 0; i < N; ++i) {
      field[i] = (nonblank >> (i % 32)) & 1 ? static_cast<char>(printable(random)) : ' ';
    }
    field.copy(stored, N);
    for (std::size_t i = N; i < sizeof stored; ++i) stored[i] = static_cast<char>(any_byte(random));
    ASSERT_EQ(UnpaddedLength<N>(stored), PlainUnpaddedLength(field)) << field;
    char out[MostPrintableTextBytes(N)];
    char* end = WritePrintableExchangeText<N>(out, stored);
    ASSERT_EQ(std::string(out, end), PlainExchangeText(field)) << field;
    // Without the guard, for a caller that knows the first byte needs none.
    end = WritePrintableExchangeText<N, FormulaGuard::None>(out, stored);
    const std::string guarded = PlainExchangeText(field);
    ASSERT_EQ(std::string(out, end), guarded.substr(NeedsFormulaGuard(field[0]) ? 1 : 0)) << field;
    // Any byte, through the table.
    for (std::size_t i = 0; i < N; ++i) {
      if (field[i] != ' ') field[i] = static_cast<char>(any_byte(random));
    }
    ASSERT_EQ(Exported(field), PlainExchangeText(field));
  }
}

TEST(CsvTextTest, QuickFormsEqualThePlainOnesAtEveryFieldWidth) {
  std::mt19937 random(23);
  CheckQuickFormsOfWidth<1>(random);
  CheckQuickFormsOfWidth<2>(random);
  CheckQuickFormsOfWidth<3>(random);
  CheckQuickFormsOfWidth<4>(random);
  CheckQuickFormsOfWidth<5>(random);
  CheckQuickFormsOfWidth<6>(random);
  CheckQuickFormsOfWidth<7>(random);
  CheckQuickFormsOfWidth<8>(random);
  CheckQuickFormsOfWidth<9>(random);
  CheckQuickFormsOfWidth<10>(random);
  CheckQuickFormsOfWidth<11>(random);
  CheckQuickFormsOfWidth<14>(random);
  CheckQuickFormsOfWidth<15>(random);
  CheckQuickFormsOfWidth<16>(random);
  CheckQuickFormsOfWidth<25>(random);
}

// Reading a text of printable ASCII at once gives what reading it character by
// character gives: texts shorter than the field, as long, and longer with blanks or
// other characters past it, with and without the formula guard, and texts with one
// character that is not printable ASCII, which take the general way.
TEST(CsvTextTest, QuickReadingEqualsTheReadingByCharacter) {
  std::mt19937 random(437);
  const std::string alphabet = "  ''=+-@aZ9,\"~";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> printable(32, 126);
  std::uniform_int_distribution<std::size_t> length(0, 30);
  for (int round = 0; round < 200000; ++round) {
    const std::size_t width = 1 + round % 25;
    std::string text(length(random), ' ');
    for (char& c : text) c = round % 2 ? alphabet[pick(random)] : static_cast<char>(printable(random));
    if (round % 7 == 0 && !text.empty()) text[random() % text.size()] = static_cast<char>(random() % 256);
    std::string quick(width, '\x7F');
    std::string plain(width, '\x7F');
    const TextReading a = ReadExchangeText(text, quick.data(), width);
    const TextReading b = ReadExchangeTextByCharacter(text, plain.data(), width);
    ASSERT_EQ(a.fault, b.fault) << '"' << text << "\" width " << width;
    ASSERT_EQ(a.character, b.character) << text;
    ASSERT_EQ(a.length, b.length) << text;
    if (a.fault == TextFault::None) {
      ASSERT_EQ(quick, plain) << text;
    }
  }
}

// The look for printable ASCII a word at a time answers as the look at each byte,
// and the copy that goes with it copies the same bytes:
// every text of one to three bytes from the edges of the range, and random texts of
// every length up to 40 with one such byte at any place.
TEST(CsvTextTest, PrintableAsciiAWordAtATimeEqualsByteByByteAndCopiesTheSame) {
  const std::string edges("\x00\x1F\x20\x7E\x7F\x80\xFF" "a", 8);
  std::vector<std::string> texts = {""};
  for (char a : edges) {
    texts.push_back(std::string(1, a));
    for (char b : edges) {
      texts.push_back(std::string{a, b});
      for (char c : edges) texts.push_back(std::string{a, b, c});
    }
  }
  std::mt19937 random(126);
  for (int round = 0; round < 100000; ++round) {
    std::string text(random() % 41, ' ');
    for (char& c : text) c = static_cast<char>(32 + random() % 95);
    if (round % 2 == 0 && !text.empty()) text[random() % text.size()] = edges[random() % edges.size()];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    ASSERT_EQ(IsPrintableAsciiText(text), IsPrintableAsciiTextByByte(text)) << testing::PrintToString(text);
    // The copy writes the same bytes, and none past the text's.
    std::string quick(text.size() + 16, '\x01');
    std::string plain(text.size() + 16, '\x01');
    const bool copied = CopyPrintableAsciiText(text, quick.data());
    ASSERT_EQ(copied, CopyPrintableAsciiTextByByte(text, plain.data())) << testing::PrintToString(text);
    ASSERT_EQ(quick.substr(text.size()), std::string(16, '\x01')) << testing::PrintToString(text);
    if (copied) {
      ASSERT_EQ(quick, plain) << testing::PrintToString(text);
    }
  }
  EXPECT_TRUE(IsPrintableAsciiText(" ~MILLER, J."));
  EXPECT_FALSE(IsPrintableAsciiText("M\xC3\x9CLLER"));
}

TEST(CsvTextTest, LookAlikesReadAsTheirCodes) {
  // Greek beta, as people type it for the sharp s of code 225.
  EXPECT_EQ(ReadInto("\xCE\xB2", 1).field, "\xE1");
}

}  // namespace
}  // namespace velmarik
