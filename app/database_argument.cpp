#include "app/database_argument.hpp"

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
  if (const std::size_t mark = database->find('#'); mark != std::string::npos) shown += database->substr(mark);
  std::string problem = ServerUriProblem(store.server);
  return {std::move(store), ShownOnOneLine(shown), std::move(problem)};
}

}  // namespace velmarik
