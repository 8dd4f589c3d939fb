#include "console/terminal/terminal_keyboard.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>
#include <vector>

namespace velmarik {

// Failure messages show keys as their name number and code.
static void PrintTo(const Key& key, std::ostream* out) {
  *out << "Key{" << static_cast<int>(key.name) << ", " << static_cast<int>(key.code) << "}";
}

namespace {

constexpr Key kLeft{KeyName::Left, 0};
constexpr Key kUnknown{KeyName::Unknown, 0};

TEST(TerminalKeyboard, CapsLockInvertsTheCaseOfLettersWithACasePair) {
  struct Case {
    Key key;
    Key with_caps_lock;
  } cases[] = {
      {CodeKey('a'), CodeKey('A')}, {CodeKey('z'), CodeKey('Z')}, {CodeKey('A'), CodeKey('a')},
      {CodeKey('Z'), CodeKey('z')}, {CodeKey('@'), CodeKey('@')}, {CodeKey('['), CodeKey('[')},
      {CodeKey('`'), CodeKey('`')}, {CodeKey('{'), CodeKey('{')}, {CodeKey('1'), CodeKey('1')},
      // Code page 437's pairs, both ways; letters without a capital there stay.
      {CodeKey(0x87), CodeKey(0x80)}, {CodeKey(0x80), CodeKey(0x87)},  // ç Ç
      {CodeKey(0x81), CodeKey(0x9A)}, {CodeKey(0x9A), CodeKey(0x81)},  // ü Ü
      {CodeKey(0x82), CodeKey(0x90)}, {CodeKey(0x90), CodeKey(0x82)},  // é É
      {CodeKey(0x84), CodeKey(0x8E)}, {CodeKey(0x8E), CodeKey(0x84)},  // ä Ä
      {CodeKey(0x86), CodeKey(0x8F)}, {CodeKey(0x8F), CodeKey(0x86)},  // å Å
      {CodeKey(0x91), CodeKey(0x92)}, {CodeKey(0x92), CodeKey(0x91)},  // æ Æ
      {CodeKey(0x94), CodeKey(0x99)}, {CodeKey(0x99), CodeKey(0x94)},  // ö Ö
      {CodeKey(0xA4), CodeKey(0xA5)}, {CodeKey(0xA5), CodeKey(0xA4)},  // ñ Ñ
      {CodeKey(0x83), CodeKey(0x83)},  // â
      {CodeKey(0x8A), CodeKey(0x8A)},  // è
      {CodeKey(0xE1), CodeKey(0xE1)},  // ß
      {CodeKey(0xA0), CodeKey(0xA0)},  // á: its capital is not in code page 437
      {CodeKey(0xB0), CodeKey(0xB0)},  // a shade, no letter
      {CodeKey(1), CodeKey(1)},        // Ctrl-A is no letter
      {kLeft, kLeft},
      {Key{KeyName::Alt, 'x'}, Key{KeyName::Alt, 'x'}},
  };
  for (const Case& c : cases) EXPECT_EQ(WithCapsLock(c.key), c.with_caps_lock) << int(c.key.code);
}

// A pseudo-terminal in raw mode, whose far end the test types into.
class TypedTerminal : public ::testing::Test {
 protected:
  TypedTerminal() {
    far_end_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(far_end_);
    unlockpt(far_end_);
    descriptor_ = open(ptsname(far_end_), O_RDWR | O_NOCTTY);
    termios modes{};
    tcgetattr(descriptor_, &modes);
    cfmakeraw(&modes);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    tcsetattr(descriptor_, TCSANOW, &modes);
  }
  ~TypedTerminal() override {
    if (far_end_ >= 0) close(far_end_);
    close(descriptor_);
  }
  void Type(std::string_view bytes) { ASSERT_EQ(write(far_end_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
  void HangUp() {
    close(far_end_);
    far_end_ = -1;
  }
  // Waits until `count` keys have come (or the terminal hung up).
  static std::vector<Key> KeysOf(TerminalKeyboard& keyboard, std::size_t count) {
    std::vector<Key> keys;
    while (!keyboard.TakeKeys(16, keys) || keys.size() < count) {
      if (keys.size() >= count || !keyboard.Wait()) break;
    }
    return keys;
  }

  int far_end_ = -1;
  int descriptor_ = -1;
};

TEST_F(TypedTerminal, TypedKeysComeDecodedWithCapsLock) {
  TerminalKeyboard keyboard(descriptor_, false);
  keyboard.SetCapsLock(true);
  Type("aB1\x1b[D");
  EXPECT_EQ(KeysOf(keyboard, 4), (std::vector<Key>{CodeKey('A'), CodeKey('b'), CodeKey('1'), kLeft}));
  keyboard.SetCapsLock(false);
  Type("aB");
  EXPECT_EQ(KeysOf(keyboard, 2), (std::vector<Key>{CodeKey('a'), CodeKey('B')}));
}

TEST_F(TypedTerminal, TheCursorReportIsTheAnswerAndKeysTypedMeanwhileStayKeys) {
  TerminalKeyboard keyboard(descriptor_, false);
  Type("x\x1b[12;40Ry");
  EXPECT_EQ(keyboard.WaitForCursorReport(10'000), (CursorReport{12, 40}));
  EXPECT_EQ(KeysOf(keyboard, 2), (std::vector<Key>{CodeKey('x'), CodeKey('y')}));
}

TEST_F(TypedTerminal, WithoutAnAnswerInTimeAReportLaterIsAKey) {
  TerminalKeyboard keyboard(descriptor_, false);
  EXPECT_FALSE(keyboard.WaitForCursorReport(20));
  Type("\x1b[12;40R");
  EXPECT_EQ(KeysOf(keyboard, 1), std::vector<Key>{kUnknown});
}

TEST_F(TypedTerminal, DiscardThrowsAwayTheKeysTypedAhead) {
  TerminalKeyboard keyboard(descriptor_, false);
  Type("ab");
  ASSERT_TRUE(keyboard.Wait());
  keyboard.Discard();
  Type("c");
  EXPECT_EQ(KeysOf(keyboard, 1), std::vector<Key>{CodeKey('c')});
}

TEST_F(TypedTerminal, AHungUpTerminalEndsTheWait) {
  TerminalKeyboard keyboard(descriptor_, false);
  HangUp();
  EXPECT_FALSE(keyboard.Wait());
  EXPECT_FALSE(keyboard.WaitForCursorReport(10'000));
}

}  // namespace
}  // namespace velmarik
