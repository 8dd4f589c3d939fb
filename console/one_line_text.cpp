/*
 * Copies a text byte by byte, testing each as unsigned so that bytes from 128 up never pass for
 * control codes.
 */
#include "console/one_line_text.hpp"

namespace velmarik {

std::string ShownOnOneLine(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    shown += code < 32 || code == 127 ? '?' : c;
  }
  return shown;
}

}  // namespace velmarik
