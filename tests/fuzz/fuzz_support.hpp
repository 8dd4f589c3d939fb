// Shared pieces for the fuzz targets: a stop that names what went wrong.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velmarik::fuzzing {

// A broken expectation: libFuzzer keeps the input that got here as a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Expect(bool condition, const char* what) {
  if (!condition) Fail(what);
}

}  // namespace velmarik::fuzzing
