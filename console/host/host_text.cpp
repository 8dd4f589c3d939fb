#include "console/host/host_text.hpp"

#include <optional>

#include "console/cp437.hpp"

namespace velmarik {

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
