/*
 * Creates a uniquely named directory under the system's temporary path and moves whole files in
 * and out of it as raw bytes.
 */
#include "scratch_directory.hpp"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace velmarik::e2e {

ScratchDirectory::ScratchDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmarik-e2e-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "cannot create a scratch directory from " << pattern;
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // Errors go into a code because an exception leaving a destructor would terminate the test
  // program.
  std::error_code ignored;
  // A test may have taken away permissions; give them back so that removal works.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::WriteFile(const std::string& name, const std::string& bytes,
                                 std::filesystem::perms permissions) const {
  const auto file = path_ / name;
  {
    // The inner block closes the stream on leaving, so a script is no longer open for writing when
    // a test runs it.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << file;
  }
  std::filesystem::permissions(file, permissions);
}

std::string ScratchDirectory::ReadFile(const std::string& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace velmarik::e2e
