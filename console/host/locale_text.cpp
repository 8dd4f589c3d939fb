#include "console/host/locale_text.hpp"

#include <langinfo.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/ascii_case.hpp"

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

}  // namespace velmarik
