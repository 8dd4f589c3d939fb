#include "db/server_name.hpp"

#include <libpq-fe.h>

#include <algorithm>

#include "console/host/host_text.hpp"
#include "db/file_selection.hpp"

namespace velmarik {

namespace {

constexpr std::string_view kSchemes[] = {"postgresql://", "postgres://"};

}  // namespace

bool NamesServer(std::string_view database) {
  for (std::string_view scheme : kSchemes) {
    if (database.substr(0, scheme.size()) == scheme) return true;
  }
  return false;
}

StoreName ServerStoreName(std::string_view database) {
  const std::size_t mark = database.find('#');
  std::string uri(database.substr(0, mark));
  std::string table(kDefaultDatabaseName);
  if (mark != std::string_view::npos && mark + 1 < database.size()) {
    table = ProgramFileName(database.substr(mark + 1));
  }
  return StoreName(std::move(uri), std::move(table));
}

std::string ServerUriProblem(const std::string& uri) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  if (options != nullptr) {
    PQconninfoFree(options);
    return {};
  }
  std::string problem = error != nullptr ? error : "out of memory";
  PQfreemem(error);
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
  std::string shown;
  std::size_t start = 0;
  for (std::string_view scheme : kSchemes) {
    if (uri.substr(0, scheme.size()) == scheme) start = scheme.size();
  }
  shown = std::string(uri.substr(0, start));
  std::string_view rest = uri.substr(start);
  // The user part ends at the last "@" before the path or the settings.
  const std::size_t authority_end = std::min(rest.find_first_of("/?"), rest.size());
  const std::string_view authority = rest.substr(0, authority_end);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    shown += user.substr(0, user.find(':'));
    shown += authority.substr(at);
  } else {
    shown += authority;
  }
  rest.remove_prefix(authority_end);
  const std::size_t question = rest.find('?');
  shown += rest.substr(0, question);
  if (question == std::string_view::npos) return shown;
  // The settings without password=...
  std::string_view settings = rest.substr(question + 1);
  std::string kept;
  while (true) {
    const std::size_t amp = settings.find('&');
    const std::string_view setting = settings.substr(0, amp);
    if (setting.substr(0, 9) != "password=" && !setting.empty()) {
      kept += kept.empty() ? "" : "&";
      kept += setting;
    }
    if (amp == std::string_view::npos) break;
    settings.remove_prefix(amp + 1);
  }
  if (!kept.empty()) shown += "?" + kept;
  return shown;
}

}  // namespace velmarik
