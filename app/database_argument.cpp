/*
 * Turns an optional DATABASE into a store name, a text for messages and a problem text, and
 * separately masks passwords in argv; both paths recognise a URI with NamesServer and take its
 * server part from ServerStoreName.
 */
#include "app/database_argument.hpp"

#include <algorithm>
#include <string_view>

#include "console/host/host_text.hpp"
#include "console/one_line_text.hpp"
#include "db/file_selection.hpp"
#include "db/server_name.hpp"

namespace velmarik {

DatabaseArgument ReadDatabaseArgument(const std::optional<std::string>& database) {
  if (!database) {
    return {StoreName(std::string(kDefaultDatabaseName)), std::string(kDefaultDatabaseName), {}};
  }
  if (!NamesServer(*database)) return {StoreName(ProgramFileName(*database)), ShownOnOneLine(*database), {}};
  StoreName store = ServerStoreName(*database);
  std::string shown = UriWithoutPassword(store.server);
  // Puts back what follows the server part, such as "#TABLE"; this needs store.server to be an
  // unaltered beginning of the argument.
  shown += database->substr(store.server.size());
  std::string problem = ServerUriProblem(store.server);
  return {std::move(store), ShownOnOneLine(shown), std::move(problem)};
}

void HidePasswordsInArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // A URI stands alone, after an option's "=", or after a short option's letter.
    std::size_t start = argument.find("postgres");
    while (start != std::string_view::npos && !NamesServer(argument.substr(start))) {
      start = argument.find("postgres", start + 1);
    }
    if (start == std::string_view::npos) continue;
    const std::string uri = ServerStoreName(argument.substr(start)).server;
    // Span offsets count from the URI, so `start` is added: 13 after "--import-csv=". Overwriting
    // in place keeps the argument's length.
    for (const TextSpan& span : PasswordSpans(uri)) std::fill_n(argv[i] + start + span.offset, span.size, '*');
  }
}

}  // namespace velmarik
