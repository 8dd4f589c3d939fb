#include "db/citation_store.hpp"

#include "db/file_store.hpp"

namespace velmarik {

std::unique_ptr<CitationStore> OpenCitationStore(const StoreName& name, StoreAccess access) {
  return std::make_unique<FileStore>(name.name, access);
}

void TouchCitationStore(const StoreName& name, StoreAccess access) {
  TouchDatabaseFile(name.name, FileAccessFor(access));
}

}  // namespace velmarik
