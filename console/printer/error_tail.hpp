// The end of a spool command's error output, kept so that a failed job can tell the
// user what the spooler said ("lp: The printer or class does not exist."), on one line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmarik {

// How much of a command's error output is kept: its last 4 KiB.
inline constexpr std::size_t kErrorTailSize = 4096;

class ErrorTail {
 public:
  void Append(std::string_view bytes);
  void Clear();
  // The kept bytes, with earlier ones dropped once there were more than kErrorTailSize.
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The text as one line: each line end (LF, CR LF or CR) and each run of them becomes
// "; ", none stands at the start or the end; a tab becomes a blank, and other control
// codes show as "?" (ShownOnOneLine), so the line cannot move the terminal's cursor
// or change its modes.
std::string FoldLineEnds(std::string_view text);

}  // namespace velmarik
