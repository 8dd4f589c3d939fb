#include "db/server_name.hpp"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "console/host/host_text.hpp"
#include "db/file_selection.hpp"
#include "db/server_library.hpp"

namespace velmarik {

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

std::string_view SchemeOf(std::string_view uri) {
  for (std::string_view scheme : kSchemes) {
    if (uri.substr(0, scheme.size()) == scheme) return scheme;
  }
  return {};
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A setting's name as libpq reads it, percent-decoded; none when libpq could not
// decode it (it then refuses the URI).
std::optional<std::string> DecodedName(std::string_view name) {
  std::string decoded;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') {
      decoded += name[i];
      continue;
    }
    if (i + 2 >= name.size()) return std::nullopt;
    const int high = HexDigit(name[i + 1]);
    const int low = HexDigit(name[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    decoded += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return decoded;
}

// A setting that names the password, in any percent-encoding and any case of its name.
bool NamesPassword(std::string_view setting) {
  const std::optional<std::string> name = DecodedName(setting.substr(0, setting.find('=')));
  if (!name || name->size() != 8) return false;
  std::string folded = *name;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return folded == "password";
}

// A URI cut where libpq reads a password. libpq ends the user part at the first "@"
// before any "/" (a "?" does not end it), and its password runs from the first ":"
// to that "@"; the cut runs to the last "@" before the "/", so a password with an
// "@" that was not encoded is cut whole too. The settings follow the first "?" after
// the user part, split at "&", each with its name percent-decoded as libpq decodes
// it. Every piece is a view into the URI.
struct UriPieces {
  std::string_view scheme;
  std::optional<std::string_view> user;  // with the "@" that ends it
  std::optional<std::string_view> user_password;
  std::string_view location;  // host, port and database
  std::vector<std::string_view> settings;
};

UriPieces CutUri(std::string_view uri) {
  UriPieces pieces;
  pieces.scheme = SchemeOf(uri);
  std::string_view rest = uri.substr(pieces.scheme.size());
  const std::size_t at = rest.substr(0, rest.find('/')).rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user = rest.substr(0, at);
    const std::size_t colon = user.find(':');
    pieces.user = user.substr(0, colon);
    if (colon != std::string_view::npos) pieces.user_password = user.substr(colon + 1);
    rest.remove_prefix(at + 1);
  }
  const std::size_t question = rest.find('?');
  pieces.location = rest.substr(0, question);
  if (question == std::string_view::npos) return pieces;
  std::string_view settings = rest.substr(question + 1);
  while (true) {
    const std::size_t amp = settings.find('&');
    pieces.settings.push_back(settings.substr(0, amp));
    if (amp == std::string_view::npos) break;
    settings.remove_prefix(amp + 1);
  }
  return pieces;
}

std::string ShownWithoutPassword(std::string_view uri) {
  const UriPieces pieces = CutUri(uri);
  std::string shown(pieces.scheme);
  if (pieces.user) shown += std::string(*pieces.user) + "@";
  shown += pieces.location;
  std::string kept;
  for (std::string_view setting : pieces.settings) {
    if (setting.empty() || NamesPassword(setting)) continue;
    kept += kept.empty() ? "" : "&";
    kept += setting;
  }
  if (!kept.empty()) shown += "?" + kept;
  return shown;
}

// Where "#TABLE" begins: at the first "#", unless that "#" stands in the password of
// a user part ("clerk:se#cret@host", not encoded as %23), which libpq reads whole:
// then at the first "#" after the user part.
std::size_t TableMark(std::string_view database) {
  const std::size_t first = database.find('#');
  if (first == std::string_view::npos) return first;
  const std::size_t start = SchemeOf(database).size();
  const std::string_view before = database.substr(start, first - start);
  if (before.find(':') == std::string_view::npos || before.find_first_of("@/?") != std::string_view::npos) {
    return first;
  }
  const std::string_view after = database.substr(first);
  const std::size_t at = after.substr(0, after.find_first_of("/?")).rfind('@');
  if (at == std::string_view::npos) return first;
  return database.find('#', first + at);
}

}  // namespace

bool NamesServer(std::string_view database) { return !SchemeOf(database).empty(); }

StoreName ServerStoreName(std::string_view database) {
  const std::size_t mark = TableMark(database);
  std::string uri(database.substr(0, mark));
  std::string table(kDefaultDatabaseName);
  if (mark != std::string_view::npos && mark + 1 < database.size()) {
    table = ProgramFileName(database.substr(mark + 1));
  }
  return StoreName(std::move(uri), std::move(table));
}

std::string ServerUriProblem(const std::string& uri) {
  // Naming a server is what loads libpq; without it no server can be reached.
  if (const std::string& problem = ServerLibraryProblem(); !problem.empty()) return problem;
  char* error = nullptr;
  PQconninfoOption* options = Libpq().PQconninfoParse(uri.c_str(), &error);
  if (options != nullptr) {
    Libpq().PQconninfoFree(options);
    return {};
  }
  std::string problem = error != nullptr ? error : "out of memory";
  Libpq().PQfreemem(error);
  while (!problem.empty() && (problem.back() == '\n' || problem.back() == ' ')) problem.pop_back();
  // libpq quotes the part it could not read, which may be a piece of the password:
  // a URI that holds one has its quoted parts left out.
  const bool has_password = UriWithoutPassword(uri) != uri;
  std::string shown;
  bool quoted = false;
  for (char c : problem) {
    if (c == '"' && has_password) {
      shown += quoted ? "\"" : "\"...";
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    auto code = static_cast<unsigned char>(c);
    shown += (code < 32 || code == 127) ? ' ' : c;
  }
  return shown;
}

std::string UriWithoutPassword(std::string_view uri) {
  // Without libpq there is no telling what it would read as a password.
  if (!ServerLibraryProblem().empty()) return std::string(SchemeOf(uri)) + "...";
  std::string shown = ShownWithoutPassword(uri);
  // Whatever libpq reads as a password from the text shown means that text is not
  // shown at all.
  if (char* error = nullptr; PQconninfoOption* options = Libpq().PQconninfoParse(shown.c_str(), &error)) {
    bool has_password = false;
    for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
      if (option->val != nullptr && *option->val != '\0' && std::strcmp(option->keyword, "password") == 0) {
        has_password = true;
      }
    }
    Libpq().PQconninfoFree(options);
    if (has_password) shown = std::string(SchemeOf(uri)) + "...";
  } else {
    Libpq().PQfreemem(error);
  }
  return shown;
}

std::vector<TextSpan> PasswordSpans(std::string_view uri) {
  const UriPieces pieces = CutUri(uri);
  std::vector<TextSpan> spans;
  const auto span_of = [uri](std::string_view piece) {
    return TextSpan{static_cast<std::size_t>(piece.data() - uri.data()), piece.size()};
  };
  if (pieces.user_password && !pieces.user_password->empty()) spans.push_back(span_of(*pieces.user_password));
  for (std::string_view setting : pieces.settings) {
    const std::size_t equals = setting.find('=');
    if (equals == std::string_view::npos || !NamesPassword(setting)) continue;
    if (equals + 1 < setting.size()) spans.push_back(span_of(setting.substr(equals + 1)));
  }
  return spans;
}

}  // namespace velmarik
