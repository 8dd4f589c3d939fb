#include "console/keys.hpp"

#include "console/program_stop.hpp"

namespace velmarik {

void ScriptedKeys::AddText(const char* text) {
  for (; *text != '\0'; ++text) {
    auto code = static_cast<std::uint8_t>(*text);
    keys_.push_back(CodeKey(code == '\n' ? kEnterCode : code));
  }
}

std::vector<Key> ScriptedKeys::ReadKeys(std::size_t max) {
  if (next_ >= keys_.size()) RunTimeError(62);
  std::vector<Key> batch;
  while (next_ < keys_.size() && batch.size() < max) batch.push_back(keys_[next_++]);
  return batch;
}

}  // namespace velmarik
