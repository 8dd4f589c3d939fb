// The message that stands on a terminal too small for the 80x25 grid: the window's
// size, what to do about it and how to quit, word-wrapped to the window so that no
// word is broken across two rows (unless it is wider than the window).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmarik {

// The words of `text` in lines of at most `width` columns, one blank between words.
// A word wider than the window is cut into pieces of its width.
std::vector<std::string> WrapWords(std::string_view text, int width);

// The message for a window of `columns` by `rows`, its lines ended by CR LF for a
// terminal in raw mode.
std::string SizeMessage(int columns, int rows);

}  // namespace velmarik
