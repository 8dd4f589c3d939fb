// The CHANGE operation: the listing of the current directory, the question for a
// database file name, and the creation of that file when it does not exist.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmarik {

class Console;

// The name the program starts with, and the one an empty answer selects.
inline constexpr std::string_view kDefaultDatabaseName = "Velmarik";

// Lists the current directory, asks for a file name, stores the cleaned answer in
// `database_file_name` (the default for an empty answer) and makes sure the file
// exists and can be written. Leaves the scroll area at rows 5 to 23. With a server,
// the same for the citation tables of its database: the names are tables' names.
void ChangeDatabaseFile(Console& console, std::string& database_file_name, const std::string& server_uri = "");

// The listing of a server database in the form of a directory's: the heading
// host:port/dbname, the citation tables' names in 18-column form in byte order, and
// the database's size as " N Bytes used".
void ListCitationTables(Console& console, const std::string& server_uri);

// Prints the heading (the listed directory's absolute path), the entries that match
// `pattern` in 18-column form, four to a line, and the free space. A pattern may
// name a directory before its last "/"; "*.*" matches every entry. No matching
// entry stops the program with error 53 after the heading.
void ListDirectory(Console& console, std::string_view pattern);

// The cleaned form of a typed name: a to z upper-cased, then trailing and leading
// blanks removed (code 32 only).
std::string CleanedFileName(std::string_view answer);

// One entry of the listing, 18 characters: the name part in 8, the dot and the
// extension in 4, "<DIR> " or six blanks. A name part longer than 8 shows its first
// 7 characters and "~"; an extension longer than 3 shows its first 3.
std::string ListingEntry(std::string_view name, bool is_directory);

// Whether `name` matches a pattern of "*" (any run of characters) and "?" (any one
// character), the letters a to z matching either case. A pattern ending in ".*"
// also matches a name without a dot, so "*.*" matches every name.
bool MatchesFilePattern(std::string_view pattern, std::string_view name);

}  // namespace velmarik
