/*
 * Resolves libpq's functions by name on first use and stores either the complete table or the
 * reason it failed; both public functions read that one stored outcome, so a failed load is not
 * tried again.
 */
#include "db/server_library.hpp"

#include <dlfcn.h>

#include "console/program_stop.hpp"

namespace velmarik {

namespace {

struct LoadedLibrary {
  ServerLibrary functions;
  std::string problem;
};

// Call it straight after the failing dlopen or dlsym: dlerror reports the latest failure and
// clears it.
std::string LoaderMessage() {
  const char* message = dlerror();
  return message != nullptr ? message : std::string(kServerLibraryName) + ": cannot be loaded";
}

LoadedLibrary Load() {
  LoadedLibrary loaded;
  // The library stays loaded until the program ends.
  void* handle = dlopen(kServerLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    loaded.problem = LoaderMessage();
    return loaded;
  }
// The first missing function sets the problem, which skips the lookups after it and leaves their
// pointers null.
#define VELMARIK_LIBPQ_LOAD(name)                                                            \
  if (loaded.problem.empty()) {                                                              \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name));        \
    if (loaded.functions.name == nullptr) loaded.problem = LoaderMessage();                   \
  }
  VELMARIK_LIBPQ_FUNCTIONS(VELMARIK_LIBPQ_LOAD)
#undef VELMARIK_LIBPQ_LOAD
  return loaded;
}

const LoadedLibrary& Loaded() {
  // Initialised once, even if several threads arrive together; the others wait for it.
  static const LoadedLibrary loaded = Load();
  return loaded;
}

}  // namespace

const std::string& ServerLibraryProblem() { return Loaded().problem; }

const ServerLibrary& Libpq() {
  const LoadedLibrary& loaded = Loaded();
  if (!loaded.problem.empty()) RunTimeError(71, "server: " + loaded.problem);
  return loaded.functions;
}

}  // namespace velmarik
