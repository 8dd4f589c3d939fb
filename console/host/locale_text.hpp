// The character set of the text the program shares with the host: the glyphs and
// keys of the terminal, the names of files, a report for a spool command. The user's
// locale decides it, as LC_ALL, LC_CTYPE or LANG name it.
#pragma once

#include <string_view>

namespace velmarik {

// Takes the user's locale at start-up: all of it, else (when some part of it is not
// installed) its character set alone. A character set locale that is not installed
// leaves the C library's own, and HostUsesUtf8 goes by its name.
void UseUserLocale();

// True when the program's text to and from the host is UTF-8: when the C library's
// locale has that character set (nl_langinfo(CODESET) is "UTF-8"), or when the user's
// locale was not installed and its name mentions UTF-8, since a terminal set up for
// "en_US.UTF-8" sends UTF-8 even on a host that never installed that locale.
bool HostUsesUtf8();

// True when a locale's name mentions UTF-8, in any case and with or without the
// hyphen: "en_US.UTF-8", "C.utf8", "UTF-8".
bool LocaleNameMentionsUtf8(std::string_view name);

}  // namespace velmarik
