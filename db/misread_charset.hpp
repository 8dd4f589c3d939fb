// Text that went through a spreadsheet which read a UTF-8 CSV as Windows-1252 (or
// Latin-1) and saved it as UTF-8 again: each accented letter became two or three
// characters, "ü" as "Ã¼". The import tells the clerk so instead of only naming the
// strange character.
#pragma once

#include <string_view>

namespace velmarik {

// True when the UTF-8 `text`, each character taken back to its Windows-1252 (else
// Latin-1) byte, is UTF-8 with a character beyond ASCII: the text was UTF-8 read in
// a single-byte character set.
bool LooksReadAsSingleByteCharset(std::string_view text);

}  // namespace velmarik
