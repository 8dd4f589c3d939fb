#include "console/host/host_text.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/ascii_case.hpp"
#include "console/cp437.hpp"

namespace velmarik {

namespace {

// The user's locale named UTF-8 but could not be loaded (UseUserLocale).
bool g_missing_locale_is_utf8 = false;

// The name of the user's character set locale: the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty.
const char* UserLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* name = std::getenv(variable);
    if (name != nullptr && *name != '\0') return name;
  }
  return nullptr;
}

}  // namespace

void UseUserLocale() {
  g_missing_locale_is_utf8 = false;
  if (std::setlocale(LC_ALL, "") != nullptr) return;
  // A part of the locale that is missing (say LC_TIME) does not cost the character set.
  if (std::setlocale(LC_CTYPE, "") != nullptr) return;
  const char* name = UserLocaleName();
  g_missing_locale_is_utf8 = name != nullptr && LocaleNameMentionsUtf8(name);
}

bool HostUsesUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return g_missing_locale_is_utf8 || (codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0);
}

bool LocaleNameMentionsUtf8(std::string_view name) {
  const std::string lower = LowerAscii(name);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

std::string HostFileName(std::string_view name) {
  if (!HostUsesUtf8()) return std::string(name);
  std::string host;
  host.reserve(name.size());
  for (char byte : name) {
    auto code = static_cast<unsigned char>(byte);
    if (code < 128) {
      host += byte;
    } else {
      host += Cp437Utf8(code);
    }
  }
  return host;
}

std::string ProgramFileName(std::string_view host_name) {
  if (!HostUsesUtf8()) return std::string(host_name);
  std::string name;
  name.reserve(host_name.size());
  std::size_t i = 0;
  while (i < host_name.size()) {
    auto lead = static_cast<unsigned char>(host_name[i]);
    if (lead < 128) {
      name += host_name[i++];
      continue;
    }
    std::size_t length = Utf8SequenceLength(lead);
    std::optional<char32_t> character;
    if (length > 0 && i + length <= host_name.size()) {
      character = DecodeUtf8(host_name.substr(i, length));
    }
    if (!character) {
      name += '?';
      ++i;
      continue;
    }
    std::optional<std::uint8_t> code = UnicodeToCp437(*character);
    name += (code && *code >= 128) ? static_cast<char>(*code) : '?';
    i += length;
  }
  return name;
}

}  // namespace velmarik
