// The anchor of the record scans: `cat FILE >/dev/null`, the same bytes read by the
// system's own tool, timed from its start to its end; and of a report to a file,
// `cat REPORT >FILE`.
#pragma once

#include <string>

namespace velmarik::bench {

// Runs /bin/cat on `path` with its output to `output` (/dev/null, or a file it
// creates or empties); the milliseconds it took, or -1 when it could not be run or
// failed.
double CatMilliseconds(const std::string& path, const std::string& output = "/dev/null");

}  // namespace velmarik::bench
