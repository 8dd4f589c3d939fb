// The text the program shares with the host, and its character set. The character
// set of the glyphs and keys of the terminal, the names of files and a report for a
// spool command is the user's locale's, as LC_ALL, LC_CTYPE or LANG name it. The
// program's text is code page 437; the file system's names are in the locale's
// encoding. When the host uses UTF-8 (HostUsesUtf8) the accented letters and symbols
// (codes 128 to 255) of a file name are converted, so that a name typed as "café" is
// the file other programs show as "café"; in any other locale the bytes pass
// unchanged.
#pragma once

#include <string>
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

// A name in code page 437 as the file system names it.
std::string HostFileName(std::string_view name);
// A name as the file system gives it, in code page 437 for the screen; a character
// that code page 437 lacks, or a malformed sequence, shows as "?".
std::string ProgramFileName(std::string_view host_name);

}  // namespace velmarik
