// Shared pieces for the fuzz targets: a stop that names what went wrong, and the
// clean-up that keeps one run's typed keys out of the next.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "console/console.hpp"
#include "console/keys.hpp"
#include "console/program_stop.hpp"
#include "console/prompted_input.hpp"
#include "tests/unit/test_support.hpp"

namespace velmarik::fuzzing {

// A broken expectation: libFuzzer keeps the input that got here as a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline void Expect(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// Line entry keeps keys that were read with an Enter but typed after it for the next
// entry of the same key source. The runs of a fuzzer make many sources, one after
// the other, and a new one may take the address of the last; an entry on a source
// with a fixed address that is never used otherwise drops whatever was kept.
inline void ForgetTypeAhead() {
  static velmarik::testing::HeadlessConsole idle;
  std::string ignored;
  try {
    PromptedInput(idle.console, "", &ignored);
  } catch (const ProgramStop&) {
    // It has no keys: the entry ends at once with the end of input.
  }
}

}  // namespace velmarik::fuzzing
