#include "db/file_selection.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <memory>

#include "console/ascii_case.hpp"
#include "console/console.hpp"
#include "console/host/host_errors.hpp"
#include "console/host/host_text.hpp"
#include "console/program_stop.hpp"
#include "console/prompted_input.hpp"
#include "console/work_area.hpp"
#include "db/citation_store.hpp"
#include "db/database_file.hpp"
#include "db/server_store.hpp"

namespace velmarik {

namespace {

constexpr int kEntryWidth = 18;

// Prints a text from the file system as an item. A file name may hold codes that
// would move the cursor or clear the screen; they are stored as their glyphs, like
// every other character, so the listing keeps its grid.
void PrintName(Console& console, std::string_view text, ItemEnd end) {
  console.Screen().PrintGlyphs(text, end);
}

// The absolute path of the listed directory, as the heading shows it.
std::string HeadingPath(const std::string& directory) {
  char* resolved = directory == "." ? getcwd(nullptr, 0) : realpath(directory.c_str(), nullptr);
  if (resolved == nullptr) return directory;  // a directory removed under the program
  std::string path(resolved);
  std::free(resolved);
  return path;
}

// The free space of the file system that holds `directory`, for an ordinary user.
std::int64_t FreeBytes(const std::string& directory) {
  struct statvfs status {};
  if (statvfs(directory.c_str(), &status) != 0) RunTimeError(InspectErrorNumber(errno));
  unsigned long long blocks = status.f_bavail;
  unsigned long long block_size = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
  constexpr auto kMost = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
  if (block_size != 0 && blocks > kMost / block_size) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(blocks * block_size);
}

bool IsDirectoryEntry(int directory_fd, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  // A link to a directory can be used as one, so it is listed as one.
  struct stat status {};
  return fstatat(directory_fd, entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// Names beginning with a dot are hidden, except the directory itself and its parent.
bool IsHidden(std::string_view name) { return name.front() == '.' && name != "." && name != ".."; }

bool MatchFrom(std::string_view pattern, std::string_view name) {
  // Iterative matching with one remembered star, so no pattern takes more than
  // pattern length times name length steps.
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || UpperAscii(pattern[p]) == UpperAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

}  // namespace

std::string CleanedFileName(std::string_view answer) {
  std::string name = UpperAscii(answer);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  std::size_t first = 0;
  while (first < name.size() && name[first] == ' ') ++first;
  return name.substr(first);
}

std::string ListingEntry(std::string_view name, bool is_directory) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::string entry;
  if (base.size() > 8) {
    entry.append(base.substr(0, 7));
    entry += '~';
  } else {
    entry.append(base);
    entry.append(8 - base.size(), ' ');
  }
  extension = extension.substr(0, 4);
  entry.append(extension);
  entry.append(4 - extension.size(), ' ');
  entry.append(is_directory ? "<DIR> " : "      ");
  return entry;
}

bool MatchesFilePattern(std::string_view pattern, std::string_view name) {
  if (MatchFrom(pattern, name)) return true;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    return MatchFrom(pattern.substr(0, pattern.size() - 2), name);
  }
  return false;
}

void ListDirectory(Console& console, std::string_view pattern) {
  std::string directory = ".";
  std::string_view file_pattern = pattern;
  if (auto slash = pattern.rfind('/'); slash != std::string_view::npos) {
    directory = slash == 0 ? std::string("/") : std::string(pattern.substr(0, slash));
    file_pattern = pattern.substr(slash + 1);
  }

  // The heading comes before any entry is looked up.
  PrintName(console, ProgramFileName(HeadingPath(directory)), ItemEnd::NewLine);

  std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.c_str()));
  if (listing == nullptr) RunTimeError(OpenErrorNumber(errno));
  fcntl(dirfd(listing.get()), F_SETFD, FD_CLOEXEC);
  std::int64_t listed = 0;
  while (true) {
    errno = 0;
    dirent* entry = readdir(listing.get());
    if (entry == nullptr) {
      // ENOENT: the directory was removed; it has no entries left to list.
      if (errno == 0 || errno == ENOENT) break;
      RunTimeError(InspectErrorNumber(errno));
    }
    std::string_view name(entry->d_name);
    if (IsHidden(name) || !MatchesFilePattern(file_pattern, name)) continue;
    PrintName(console,
              ListingEntry(ProgramFileName(name), IsDirectoryEntry(dirfd(listing.get()), *entry)),
              ItemEnd::Stay);
    ++listed;
    if (console.Screen().CursorColumn() - 1 + kEntryWidth >= kScreenColumns) {
      console.PrintString("", ItemEnd::NewLine);
    }
  }
  listing.reset();
  if (listed == 0) RunTimeError(53);
  console.PrintString("", ItemEnd::NewLine);

  console.PrintWholeNumber(FreeBytes(directory), ItemEnd::Stay);
  console.PrintString("Bytes free", ItemEnd::NewLine);
}

void ListCitationTables(Console& console, const std::string& server_uri) {
  const CitationTableListing listing = ListCitationTables(server_uri);
  PrintName(console, listing.location, ItemEnd::NewLine);
  for (const std::string& table : listing.tables) {
    PrintName(console, ListingEntry(table, false), ItemEnd::Stay);
    if (console.Screen().CursorColumn() - 1 + kEntryWidth >= kScreenColumns) {
      console.PrintString("", ItemEnd::NewLine);
    }
  }
  console.PrintString("", ItemEnd::NewLine);
  console.PrintWholeNumber(listing.bytes_used, ItemEnd::Stay);
  console.PrintString("Bytes used", ItemEnd::NewLine);
}

void ChangeDatabaseFile(Console& console, std::string& database_file_name, const std::string& server_uri) {
  StartWorkArea(console, "Specify new parking database filename...", 5);

  console.PrintString("", ItemEnd::NewLine);
  console.PrintString("Use this option create a new parking database file or open", ItemEnd::Stay);
  console.PrintString(" an existing one.", ItemEnd::NewLine);
  console.PrintString("", ItemEnd::NewLine);
  console.PrintString("The current directory contains the following files:", ItemEnd::NewLine);
  console.PrintString("", ItemEnd::NewLine);

  if (server_uri.empty()) {
    ListDirectory(console, "*.*");
  } else {
    ListCitationTables(console, server_uri);
  }

  console.PrintString("", ItemEnd::NewLine);
  console.PrintString("What parking data file would you like to work with?", ItemEnd::NewLine);
  console.PrintString("(Press Enter for default database file Velmarik)", ItemEnd::NewLine);
  console.PrintString("", ItemEnd::NewLine);

  PromptedInput(console, "Filename:  ", &database_file_name);
  if (database_file_name.empty()) {
    database_file_name = kDefaultDatabaseName;
  } else {
    database_file_name = CleanedFileName(database_file_name);
  }
  // A quoted answer of blanks only is now empty, which the open refuses (52).
  TouchCitationStore(StoreName(server_uri, database_file_name), StoreAccess::Append);
}

}  // namespace velmarik
