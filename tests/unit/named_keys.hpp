// The keys that the tests of line entry type, by name: the editing keys as the key
// decoder gives them, and Enter, Backspace, Esc and Ctrl-Break as their codes.
#pragma once

#include "console/keys.hpp"

namespace velmarik::testing::named_keys {

inline constexpr Key kLeft{KeyName::Left, 0};
inline constexpr Key kRight{KeyName::Right, 0};
inline constexpr Key kUp{KeyName::Up, 0};
inline constexpr Key kHome{KeyName::Home, 0};
inline constexpr Key kEnd{KeyName::End, 0};
inline constexpr Key kInsert{KeyName::Insert, 0};
inline constexpr Key kDelete{KeyName::Delete, 0};
inline constexpr Key kCtrlLeft{KeyName::CtrlLeft, 0};
inline constexpr Key kCtrlRight{KeyName::CtrlRight, 0};
inline constexpr Key kCtrlEnd{KeyName::CtrlEnd, 0};
inline constexpr Key kEnter = CodeKey(kEnterCode);
inline constexpr Key kBackspace = CodeKey(8);
inline constexpr Key kEsc = CodeKey(27);
inline constexpr Key kBreak = CodeKey(kBreakCode);

}  // namespace velmarik::testing::named_keys
