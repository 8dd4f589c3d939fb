// File names between the program and the file system. The program's text is code
// page 437; the file system's names are in the locale's encoding. When the host uses
// UTF-8 (HostUsesUtf8) the accented letters and symbols (codes 128 to 255) are
// converted, so that a name typed as "café" is the file other programs show as
// "café"; in any other locale the bytes pass unchanged.
#pragma once

#include <string>
#include <string_view>

#include "console/host/locale_text.hpp"

namespace velmarik {

// A name in code page 437 as the file system names it.
std::string HostFileName(std::string_view name);
// A name as the file system gives it, in code page 437 for the screen; a character
// that code page 437 lacks, or a malformed sequence, shows as "?".
std::string ProgramFileName(std::string_view host_name);

}  // namespace velmarik
