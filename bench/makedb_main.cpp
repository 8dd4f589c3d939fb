// velmarik-makedb <file> <records> [--tail N] [--seed S]: writes a database file of
// generated citations.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/make_database.hpp"

namespace {

// Takes only a whole decimal number within the limits. strtoll reports overflow through errno,
// which must be cleared first, and `end` shows whether there were digits and whether anything
// follows them: "12" passes, "12x" and an empty text do not. The value is written even when the
// result is false.
bool ParseWhole(const char* text, long long minimum, long long maximum, long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value >= minimum && value <= maximum;
}

// Returns the exit code for wrong arguments, 2, apart from the 1 for a file that could not be
// written.
int Usage() {
  std::fprintf(stderr, "usage: velmarik-makedb <file> <records> [--tail N] [--seed S]\n"
                       "  --tail N  add N bytes (0-117) of a partial record at the end\n"
                       "  --seed S  the generator's seed (default 1)\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  velmarik::DatabaseShape shape;
  long long value = 0;
  if (!ParseWhole(argv[2], 0, 1LL << 40, value)) return Usage();
  shape.records = value;
  for (int i = 3; i < argc; ++i) {
    std::string_view option = argv[i];
    // Both options need a value, so an option in last place is an error. The test also keeps the
    // ++i below inside argv.
    if (i + 1 >= argc) return Usage();
    if (option == "--tail") {
      if (!ParseWhole(argv[++i], 0, 117, value)) return Usage();
      shape.tail_bytes = static_cast<std::size_t>(value);
    } else if (option == "--seed") {
      if (!ParseWhole(argv[++i], 0, (1LL << 62), value)) return Usage();
      shape.seed = static_cast<std::uint64_t>(value);
    } else {
      return Usage();
    }
  }
  std::string error;
  if (!velmarik::MakeDatabase(argv[1], shape, &error)) {
    std::fprintf(stderr, "velmarik-makedb: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
