/*
 * Builds the notice for a window below the grid's size by composing one text and passing it
 * through a greedy word wrapper at the window's own width.
 */
#include "console/terminal/size_message.hpp"

#include <algorithm>

#include "console/screen.hpp"

namespace velmarik {

std::vector<std::string> WrapWords(std::string_view text, int width) {
  // At least 1, because with 0 the cutting loop below would remove nothing and never end.
  const std::size_t most = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  std::size_t start = 0;
  while (start < text.size()) {
    if (text[start] == ' ') {
      ++start;
      continue;
    }
    const std::size_t end = std::min(text.find(' ', start), text.size());
    std::string_view word = text.substr(start, end - start);
    start = end;
    if (!line.empty() && line.size() + 1 + word.size() > most) {
      lines.push_back(std::move(line));
      line.clear();
    }
    // A word this long has already pushed out any pending line, so the pieces keep their order. At
    // width 5, a 12-letter word gives two full lines and leaves 2 letters, which the next word may
    // join.
    while (word.size() > most) {
      lines.emplace_back(word.substr(0, most));
      word.remove_prefix(most);
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::string SizeMessage(int columns, int rows) {
  const std::string text = "This window has " + std::to_string(columns) + " columns and " + std::to_string(rows) +
                           " rows. Make the window at least " + std::to_string(kScreenColumns) + " columns by " +
                           std::to_string(kScreenRows) + " rows, or press Ctrl-C to quit.";
  std::string message;
  for (const std::string& line : WrapWords(text, columns)) {
    if (!message.empty()) message += "\r\n";
    message += line;
  }
  return message;
}

}  // namespace velmarik
