/*
 * Fetches terminfo strings without their padding and fills in their parameters; lookups need the
 * terminal's description loaded into the library first.
 */
#include "console/terminal/terminfo.hpp"

#include <term.h>

#include <cctype>

namespace velmarik {

std::string WithoutPadding(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      std::size_t end = i + 2;
      while (end < text.size() &&
             (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
              text[end] == '*' || text[end] == '/')) {
        ++end;
      }
      // In "a$<5>b" `end` stops at 4 and copying resumes at 5, giving "ab"; an empty "$<>" or an
      // unclosed mark stays as text.
      if (end < text.size() && text[end] == '>' && end > i + 2) {
        i = end + 1;
        continue;
      }
    }
    result += text[i++];
  }
  return result;
}

std::string TerminfoCapability(const char* name, const char* fallback) {
  const char* value = tigetstr(name);
  // tigetstr returns -1 for a name that is no string capability, null for an absent one.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return fallback;
  return WithoutPadding(value);
}

std::string ExpandCapability(const std::string& format, int first, int second) {
  if (format.empty()) return {};
  const char* expanded = tiparm(format.c_str(), first, second);
  return expanded != nullptr ? std::string(expanded) : std::string();
}

}  // namespace velmarik
