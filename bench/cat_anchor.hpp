// The anchor of the record scans: `cat FILE >/dev/null`, the same bytes read by the
// system's own tool, timed from its start to its end.
#pragma once

#include <string>

namespace velmarik::bench {

// Runs /bin/cat on `path` with its output to /dev/null; the milliseconds it took,
// or -1 when it could not be run or failed.
double CatMilliseconds(const std::string& path);

}  // namespace velmarik::bench
