/*
 * Finds a printer destination when none is named: one step probes the machine for a printer device
 * and an lp command, and another turns those facts alone into a destination string, the device
 * winning over the spooler.
 */
#include "console/printer/default_printer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace velmarik {

namespace {

bool IsCharacterDevice(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The search path of a shell started with no PATH.
std::string SystemDefaultPath() {
  std::size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/usr/bin:/bin";
  std::string path(size, '\0');
  confstr(_CS_PATH, path.data(), size);
  // confstr counts the terminating null in its size; left in the string, it would become part of
  // the last folder's name.
  path.resize(size - 1);
  return path;
}

}  // namespace

std::string DefaultPrinterDestination(const PrinterHostFacts& facts) {
  if (facts.parallel_printer) return kParallelPrinterPath;
  if (facts.spooler_command) return kSpoolerDestination;
  return {};
}

bool CommandOnPath(std::string_view name, const char* path) {
  const std::string search = path != nullptr ? std::string(path) : SystemDefaultPath();
  std::string_view rest = search;
  // For "/bin::/opt" and "lp" the candidates are "/bin/lp", "./lp" and "/opt/lp"; a trailing colon
  // gives one last empty entry, tried as "./lp" before the search fails.
  for (;;) {
    const std::size_t end = rest.find(':');
    const std::string_view folder = rest.substr(0, end);
    std::string candidate(folder.empty() ? std::string_view(".") : folder);
    candidate += '/';
    candidate += name;
    if (IsExecutableFile(candidate)) return true;
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

PrinterHostFacts LookUpPrinterHostFacts() {
  return {IsCharacterDevice(kParallelPrinterPath), CommandOnPath("lp", std::getenv("PATH"))};
}

}  // namespace velmarik
