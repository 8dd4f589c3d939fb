/*
 * Prepares the argument and environment arrays in the constructor, so that Exec, run in the forked
 * child, allocates nothing.
 */
#include "child_command.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace velmarik::e2e {

ChildCommand::ChildCommand(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
  arguments_.push_back(program);
  arguments_.insert(arguments_.end(), arguments.begin(), arguments.end());
  for (const auto& [name, value] : environment) entries_.push_back(name + "=" + value);
  // Pointers are taken only once arguments_ is complete, since a later push_back could move the
  // strings and leave them dangling.
  for (auto& argument : arguments_) argv_.push_back(argument.data());
  argv_.push_back(nullptr);
  for (auto& entry : entries_) envp_.push_back(entry.data());
  envp_.push_back(nullptr);
}

void ChildCommand::Exec(const std::string& working_directory, std::optional<long> file_size_limit) const {
  if (chdir(working_directory.c_str()) != 0) _exit(126);
  if (file_size_limit) {
    const rlimit limit{static_cast<rlim_t>(*file_size_limit), static_cast<rlim_t>(*file_size_limit)};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // No PATH search is made, and a relative program path is resolved from the new working
  // directory.
  execve(argv_.front(), argv_.data(), envp_.data());
  _exit(127);
}

}  // namespace velmarik::e2e
