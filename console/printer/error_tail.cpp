#include "console/printer/error_tail.hpp"

#include "console/one_line_text.hpp"

namespace velmarik {

void ErrorTail::Append(std::string_view bytes) {
  bytes_.append(bytes);
  if (bytes_.size() <= kErrorTailSize) return;
  bytes_.erase(0, bytes_.size() - kErrorTailSize);
  // The cut may split a UTF-8 character; its remaining continuation bytes go too.
  std::size_t start = 0;
  while (start < bytes_.size() && start < 3 &&
         (static_cast<unsigned char>(bytes_[start]) & 0xC0) == 0x80) {
    ++start;
  }
  bytes_.erase(0, start);
}

void ErrorTail::Clear() { bytes_.clear(); }

std::string FoldLineEnds(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  bool line_end_pending = false;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      line_end_pending = !line.empty();
      continue;
    }
    if (line_end_pending) {
      line += "; ";
      line_end_pending = false;
    }
    // A tab lines up the command's words: a blank here.
    line += c == '\t' ? ' ' : c;
  }
  return ShownOnOneLine(line);
}

}  // namespace velmarik
