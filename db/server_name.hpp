// A DATABASE that names a server: a libpq connection URI (postgresql://... or
// postgres://...) with an optional "#TABLE", the citation table, Velmarik when none
// is given. The URI takes everything libpq takes (host lists, port, sslmode,
// target_session_attrs, service) and libpq's PG* variables and ~/.pgpass apply.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/citation_store.hpp"

namespace velmarik {

// True when `database` begins with postgresql:// or postgres://.
bool NamesServer(std::string_view database);

// The server and the table that `database` names; the table's name is taken from
// the locale's text into the program's code page 437, as a file's name is.
StoreName ServerStoreName(std::string_view database);

// What libpq finds wrong with the URI, with no password in it; empty when libpq
// takes it.
std::string ServerUriProblem(const std::string& uri);

// The URI as messages show it: without the password of its user part or of a
// password setting, however its name is percent-encoded or cased (libpq decodes
// the names of settings too); only its scheme and "..." when libpq would still
// read a password from what is left.
std::string UriWithoutPassword(std::string_view uri);

// Where in `uri` (a URI without its "#TABLE") the text of each password stands, the
// user part's and each password setting's value: what must not stay readable where
// the URI stays, as in the program's own command line.
struct TextSpan {
  std::size_t offset;
  std::size_t size;
};
std::vector<TextSpan> PasswordSpans(std::string_view uri);

}  // namespace velmarik
