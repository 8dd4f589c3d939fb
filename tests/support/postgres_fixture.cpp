// The shared server of a ctest run: "start FILE" makes and starts a server and writes
// its folder into FILE; "stop FILE" stops the server that FILE names, by its pid, and
// removes its folder and FILE. A server left behind by an interrupted run is stopped
// by the next start.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "postgres_server.hpp"

namespace {

using velmarik::testing::PostgresServer;

// Stops and removes the server that `file` names, when there is one.
void StopRecorded(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string folder;
  if (!std::getline(in, folder) || folder.empty()) return;
  if (std::filesystem::exists(std::filesystem::path(folder) / "data" / "postmaster.pid")) {
    PostgresServer server = PostgresServer::Attach(folder);
    if (server.Running()) server.Stop();
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::remove(file, ignored);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string action = argc == 3 ? argv[1] : "";
  if (action != "start" && action != "stop") {
    std::fprintf(stderr, "usage: postgres_fixture start|stop FILE\n");
    return 2;
  }
  const std::filesystem::path file = argv[2];
  try {
    StopRecorded(file);
    if (action == "stop") return 0;
    PostgresServer server = PostgresServer::Create();
    std::ofstream out(file, std::ios::trunc);
    out << server.SocketFolder() << '\n';
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
    server.Release();
    std::printf("server %d in %s\n", static_cast<int>(server.Pid()), server.SocketFolder().c_str());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "postgres_fixture %s: %s\n", action.c_str(), failure.what());
    return 1;
  }
  return 0;
}
