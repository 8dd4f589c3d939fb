#include "db/case_rule.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "console/ascii_case.hpp"

namespace velmarik {

namespace {

// Whether the path names an entry of any kind, a dangling link included.
bool EntryExists(const std::string& path) {
  struct stat status {};
  return fstatat(AT_FDCWD, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

struct FolderCloser {
  void operator()(DIR* folder) const { closedir(folder); }
};

// The entry of `folder` (a path ending in "/", or empty for the current folder)
// that differs from `part` only in case, the smallest by byte order; with
// `folders_only`, only an entry that can be used as a folder. Empty when there is
// none or the folder cannot be read.
std::string OtherCase(const std::string& folder, std::string_view part, bool folders_only) {
  std::unique_ptr<DIR, FolderCloser> listing(opendir(folder.empty() ? "." : folder.c_str()));
  if (!listing) return {};
  // The folder's descriptor is kept from the command interpreter, like every other.
  fcntl(dirfd(listing.get()), F_SETFD, FD_CLOEXEC);
  std::string best;
  while (dirent* entry = readdir(listing.get())) {
    std::string_view entry_name(entry->d_name);
    if (!SameIgnoringAsciiCase(entry_name, part)) continue;
    if (!best.empty() && entry_name >= best) continue;
    if (folders_only && !IsFolder(folder + std::string(entry_name))) continue;
    best = entry_name;
  }
  return best;
}

// "." and ".." name the same in every case, and an empty part (of "a//b") names the
// folder before it.
bool NeedsNoMatch(std::string_view part) { return part.empty() || part == "." || part == ".."; }

}  // namespace

CaseRuleMatch MatchByCaseRule(const std::string& name) {
  // The path as matched so far: the folders, each followed by its slash.
  std::string matched;
  std::size_t start = 0;
  for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
    std::string_view part(name.data() + start, slash - start);
    start = slash + 1;
    if (!NeedsNoMatch(part) && !EntryExists(matched + std::string(part))) {
      std::string found = OtherCase(matched, part, /*folders_only=*/true);
      if (found.empty()) return {CaseRuleMatch::Outcome::FolderMissing, name};
      matched += found;
    } else {
      matched += part;
    }
    matched += '/';
  }
  const std::string last = name.substr(start);
  if (NeedsNoMatch(last) || EntryExists(matched + last)) {
    return {CaseRuleMatch::Outcome::Found, matched + last};
  }
  std::string found = OtherCase(matched, last, /*folders_only=*/false);
  if (found.empty()) return {CaseRuleMatch::Outcome::Absent, matched + last};
  return {CaseRuleMatch::Outcome::Found, matched + found};
}

}  // namespace velmarik
