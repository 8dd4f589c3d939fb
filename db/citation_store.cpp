/*
 * Sends each call to a server table or a file, by whether the name carries a server.
 */
#include "db/citation_store.hpp"

#include "db/file_store.hpp"
#include "db/server_store.hpp"

namespace velmarik {

std::unique_ptr<CitationStore> OpenCitationStore(const StoreName& name, StoreAccess access) {
  if (name.OnServer()) return std::make_unique<ServerStore>(name, access);
  return std::make_unique<FileStore>(name.name, access);
}

void TouchCitationStore(const StoreName& name, StoreAccess access) {
  if (name.OnServer()) {
    // Constructing the store has to do all the work, since just Close follows.
    ServerStore(name, access).Close();
    return;
  }
  TouchDatabaseFile(name.name, FileAccessFor(access));
}

}  // namespace velmarik
