// A fresh directory per test, removed with everything in it at the end, so that tests
// run in parallel never share the program's files.
#pragma once

#include <filesystem>
#include <string>

namespace velmarik::e2e {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes a file with the given bytes (and mode bits, for scripts).
  void WriteFile(const std::string& name, const std::string& bytes,
                 std::filesystem::perms permissions = std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::owner_write) const;
  // The whole content of a file, or an empty string when it cannot be read.
  std::string ReadFile(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace velmarik::e2e
