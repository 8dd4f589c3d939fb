// One run of a program with its standard input and output redirected to files, timed
// from its start to its end, and when asked its peak memory as GNU time reports it
// (the rusage of a child spawned by the bench itself would also count the bench's
// own size at the spawn).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace velmarik::bench {

struct TimedRun {
  // The program's path and its arguments.
  std::vector<std::string> arguments;
  std::string directory = ".";
  std::string stdin_file = "/dev/null";
  std::string stdout_file = "/dev/null";
  std::string stderr_file = "/dev/null";
  // Added to (or replacing entries of) the bench's own environment.
  std::map<std::string, std::string> environment;
  // Run under /usr/bin/time, which writes the peak memory into this file.
  std::string peak_memory_file;
};

struct TimedResult {
  // The exit status, 128 + the signal's number for a killed program, -1 when it
  // could not be started.
  int status = -1;
  double milliseconds = 0;
  // The maximum resident set in kilobytes, when `peak_memory_file` was given.
  long peak_kilobytes = 0;
};

TimedResult RunTimed(const TimedRun& run);

// Started without waiting, for programs that run side by side; Finish waits for it.
struct StartedRun {
  int pid = -1;
  double start_milliseconds = 0;
  std::string peak_memory_file;
};
StartedRun StartTimed(const TimedRun& run);
TimedResult FinishTimed(const StartedRun& started);

}  // namespace velmarik::bench
