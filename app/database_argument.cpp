#include "app/database_argument.hpp"

#include "console/host/host_text.hpp"
#include "db/file_selection.hpp"
#include "db/server_name.hpp"

namespace velmarik {

std::string ShownText(std::string_view text) {
  std::string shown;
  for (char c : text) {
    auto code = static_cast<unsigned char>(c);
    shown += (code < 32 || code == 127) ? '?' : c;
  }
  return shown;
}

DatabaseArgument ReadDatabaseArgument(const std::optional<std::string>& database) {
  if (!database) {
    return {StoreName(std::string(kDefaultDatabaseName)), std::string(kDefaultDatabaseName), {}};
  }
  if (!NamesServer(*database)) return {StoreName(ProgramFileName(*database)), ShownText(*database), {}};
  StoreName store = ServerStoreName(*database);
  std::string shown = UriWithoutPassword(store.server);
  if (const std::size_t mark = database->find('#'); mark != std::string::npos) shown += database->substr(mark);
  std::string problem = ServerUriProblem(store.server);
  return {std::move(store), ShownText(shown), std::move(problem)};
}

}  // namespace velmarik
