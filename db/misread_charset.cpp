#include "db/misread_charset.hpp"

#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string>

#include "console/cp437.hpp"

namespace velmarik {

namespace {

// The bytes of `text` in `charset`, or nothing when a character has none there.
std::optional<std::string> ConvertedTo(const char* charset, std::string_view text) {
  iconv_t conversion = iconv_open(charset, "UTF-8");
  if (conversion == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string input(text);
  std::string output(text.size(), '\0');  // a single-byte character set is never longer
  char* in = input.data();
  std::size_t in_left = input.size();
  char* out = output.data();
  std::size_t out_left = output.size();
  const std::size_t converted = iconv(conversion, &in, &in_left, &out, &out_left);
  iconv_close(conversion);
  if (converted == static_cast<std::size_t>(-1)) return std::nullopt;
  output.resize(output.size() - out_left);
  return output;
}

// Whether `bytes` is well-formed UTF-8 with at least one character beyond ASCII.
bool IsUtf8BeyondAscii(std::string_view bytes) {
  bool beyond_ascii = false;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = Utf8SequenceLength(lead);
    if (length == 0 || i + length > bytes.size() || !DecodeUtf8(bytes.substr(i, length))) return false;
    beyond_ascii = true;
    i += length;
  }
  return beyond_ascii;
}

}  // namespace

bool LooksReadAsSingleByteCharset(std::string_view text) {
  // Windows-1252 first, as spreadsheets offer it; it lacks five of the bytes 128-159,
  // which Latin-1 reads as control characters.
  for (const char* charset : {"WINDOWS-1252", "ISO-8859-1"}) {
    if (std::optional<std::string> bytes = ConvertedTo(charset, text)) return IsUtf8BeyondAscii(*bytes);
  }
  return false;
}

}  // namespace velmarik
