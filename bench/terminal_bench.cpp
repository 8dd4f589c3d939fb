// The whole program in an 80x25 pseudo-terminal read by a terminal emulator:
// a long search listing against the same lines written by cat, the start-up to the
// introduction prompt against echo writing that prompt, the bytes and draws of a
// 255-character paste into a prompt, and with `--search-directory DIR` a search that
// matches nothing in DIR's large database, beside `cat` of the file, with the
// program's peak memory. Each figure is the median of several runs, anchor and
// program alternating.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cat_anchor.hpp"
#include "bench/expected_report.hpp"
#include "bench/make_database.hpp"
#include "bench/pty_screen.hpp"

namespace velmarik::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kListingRecords = 20'000;
constexpr std::size_t kPasteLength = 255;
constexpr std::size_t kKeyBatch = 16;

std::string program = VELMARIK_BINARY;
std::filesystem::path directory;

std::map<std::string, std::string> Environment() {
  return {{"PATH", "/usr/bin:/bin"},
          {"HOME", directory.string()},
          {"TERM", "xterm-256color"},
          {"LANG", "C.UTF-8"},
          {"LC_ALL", "C.UTF-8"},
          {"VELMARIK_PRINTER", "/dev/null"}};
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Types `keys` once `text` shows anywhere on the screen.
bool Answer(PtyScreen& screen, const std::string& text, const std::string& keys) {
  if (!screen.WaitUntil([&] { return screen.ScreenContains(text); }, 20s)) {
    std::fprintf(stderr, "no \"%s\" on the screen; it shows:\n", text.c_str());
    for (int row = 1; row <= 25; ++row) std::fprintf(stderr, "%2d|%s\n", row, screen.Row(row).c_str());
    return false;
  }
  screen.Type(keys);
  return true;
}

// Quits from the main menu and waits for the end.
bool Quit(PtyScreen& screen) {
  if (!Answer(screen, "Choice (1-7):", "7\r")) return false;
  return screen.WaitForExit(20s) == 0;
}

bool StartProgram(PtyScreen& screen, const std::vector<std::string>& prefix = {},
                  const std::string& where = directory.string()) {
  std::vector<std::string> arguments = prefix;
  arguments.push_back(program);
  return screen.Start(arguments, where, Environment(), false);
}

struct Listing {
  double milliseconds = 0;
  std::size_t bytes = 0;
  // How the screen moved: line feeds (a scroll at the region's bottom), scroll
  // region settings and whole-screen clears.
  std::size_t line_feeds = 0;
  std::size_t region_settings = 0;
  std::size_t clears = 0;
  // The processor time of the program's whole run (user and system), which the
  // wall time through the terminal can hide.
  double cpu_milliseconds = 0;
};

double CpuMilliseconds(const rusage& usage) {
  auto ms = [](const timeval& time) { return time.tv_sec * 1e3 + time.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Counts what the terminal was told to do in `bytes`.
void CountMoves(const std::string& bytes, Listing& listing) {
  listing.line_feeds = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
  for (std::size_t at = bytes.find("\x1b["); at != std::string::npos; at = bytes.find("\x1b[", at + 2)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && ((bytes[end] >= '0' && bytes[end] <= '9') || bytes[end] == ';')) ++end;
    if (end >= bytes.size()) break;
    if (bytes[end] == 'r') ++listing.region_settings;
    if (bytes[end] == 'J' && bytes.compare(at + 2, end - at - 2, "2") == 0) ++listing.clears;
  }
}

// SEARCH by name with the empty text: every record's seven lines scroll through
// the area, timed from the Enter that starts it to the final prompt on screen.
bool ProgramListing(Listing& listing) {
  PtyScreen screen;
  if (!StartProgram(screen)) return false;
  if (!Answer(screen, "press enter to continue", "\r") || !Answer(screen, "Choice (1-7):", "4\r") ||
      !Answer(screen, "Category (1-2):", "2\r") ||
      !screen.WaitUntil([&] { return screen.ScreenContains("Enter string to be searched for:"); }, 20s)) {
    return false;
  }
  screen.WaitQuiet(50ms, 2s);
  std::size_t bytes_before = screen.BytesReceived();
  Clock::time_point start = Clock::now();
  screen.StartRecording();
  screen.Type("\r");
  if (!screen.WaitUntil([&] { return screen.Row(25).find("Press Enter to return") != std::string::npos; },
                        120s)) {
    return false;
  }
  listing.milliseconds = Milliseconds(Clock::now() - start);
  listing.bytes = screen.BytesReceived() - bytes_before;
  CountMoves(screen.Recorded(), listing);
  screen.Type("\r");
  if (!Quit(screen)) return false;
  listing.cpu_milliseconds = CpuMilliseconds(screen.Usage());
  return true;
}

// The same lines written by cat into a terminal in raw mode, as the program has it.
bool AnchorListing(const std::string& lines_file, Listing& listing) {
  PtyScreen screen;
  Clock::time_point start = Clock::now();
  if (!screen.Start({"/bin/cat", lines_file}, directory.string(), Environment(), true)) return false;
  if (screen.WaitForExit(120s) != 0) return false;
  listing.milliseconds = Milliseconds(screen.LastByteTime() - start);
  listing.bytes = screen.BytesReceived();
  return true;
}

struct LargeSearch {
  double milliseconds = 0;
  double peak_kilobytes = 0;
};

// SEARCH by plate for "#", which no generated plate holds, over the database of
// `where`: timed from the Enter of the search text to the final prompt, and the
// peak memory of the whole run up to it.
bool ProgramLargeSearch(const std::string& where, LargeSearch& figure) {
  PtyScreen screen;
  if (!StartProgram(screen, {}, where)) return false;
  if (!Answer(screen, "press enter to continue", "\r") || !Answer(screen, "Choice (1-7):", "4\r") ||
      !Answer(screen, "Category (1-2):", "1\r") ||
      !screen.WaitUntil([&] { return screen.ScreenContains("Enter string to be searched for:"); }, 20s)) {
    return false;
  }
  screen.WaitQuiet(50ms, 2s);
  Clock::time_point start = Clock::now();
  screen.Type("#\r");
  if (!screen.WaitUntil([&] { return screen.Row(25).find("Press Enter to return") != std::string::npos; },
                        300s)) {
    return false;
  }
  figure.milliseconds = Milliseconds(Clock::now() - start);
  figure.peak_kilobytes = static_cast<double>(screen.PeakMemoryKilobytes());
  screen.Type("\r");
  return Quit(screen) && figure.peak_kilobytes > 0;
}

struct StartUp {
  double milliseconds = 0;
  double peak_kilobytes = 0;
};

bool ProgramStartUp(StartUp& figure) {
  PtyScreen screen;
  Clock::time_point start = Clock::now();
  if (!StartProgram(screen)) return false;
  if (!screen.WaitUntil([&] { return screen.ScreenContains("press enter to continue"); }, 20s)) {
    return false;
  }
  figure.milliseconds = Milliseconds(Clock::now() - start);
  figure.peak_kilobytes = static_cast<double>(screen.PeakMemoryKilobytes());
  screen.Type("\r");
  return Quit(screen) && figure.peak_kilobytes > 0;
}

bool AnchorStartUp(StartUp& figure) {
  PtyScreen screen;
  Clock::time_point start = Clock::now();
  if (!screen.Start({"/bin/echo", "press enter to continue"}, directory.string(), Environment(), true)) {
    return false;
  }
  if (!screen.WaitUntil([&] { return screen.ScreenContains("press enter to continue"); }, 20s)) {
    return false;
  }
  figure.milliseconds = Milliseconds(Clock::now() - start);
  screen.WaitForExit(20s);
  return true;
}

// The memory of a small program that waits at its terminal: cat, reading it.
bool AnchorMemory(double& peak_kilobytes) {
  PtyScreen screen;
  if (!screen.Start({"/bin/cat"}, directory.string(), Environment(), true)) return false;
  // Once cat echoes a line back, it has started and waits for the next one.
  screen.Type("ready\r");
  if (!screen.WaitUntil([&] { return screen.ScreenContains("ready"); }, 20s)) return false;
  peak_kilobytes = static_cast<double>(screen.PeakMemoryKilobytes());
  return peak_kilobytes > 0;
}

double RealTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Paste {
  std::size_t bytes = 0;   // written to the terminal for the paste
  std::size_t draws = 0;   // write calls that carried them
  bool shown = false;      // the whole text stood on the screen afterwards
};

// Pastes 255 characters into the search text prompt of a program run under strace,
// which records each write to the terminal with its time.
bool ProgramPaste(Paste& paste) {
  std::string trace = (directory / "paste.trace").string();
  PtyScreen screen;
  if (!StartProgram(screen, {"/usr/bin/strace", "-f", "-qq", "-ttt", "-e", "trace=write", "-e",
                             "signal=none", "-o", trace})) {
    return false;
  }
  if (!Answer(screen, "press enter to continue", "\r") || !Answer(screen, "Choice (1-7):", "4\r") ||
      !Answer(screen, "Category (1-2):", "2\r") ||
      !screen.WaitUntil([&] { return screen.ScreenContains("Enter string to be searched for:"); }, 20s)) {
    return false;
  }
  screen.WaitQuiet(200ms, 5s);
  std::string text;
  const std::string words = "Paste test of a long line with no commas 0123456789 ";
  while (text.size() < kPasteLength) text += words;
  text.resize(kPasteLength);
  double from = RealTimeNow();
  std::size_t bytes_before = screen.BytesReceived();
  screen.Type(text);
  screen.WaitQuiet(500ms, 10s);
  double to = RealTimeNow();
  paste.bytes = screen.BytesReceived() - bytes_before;
  // The last characters must be on the screen (Caps Lock may have turned the case).
  std::string tail = "0123456789";
  std::string all;
  for (int row = 1; row <= 25; ++row) all += screen.Row(row) + "\n";
  paste.shown = all.find(tail) != std::string::npos;
  screen.Type("\r");
  if (!Answer(screen, "Press Enter to return", "\r") || !Quit(screen)) return false;

  std::ifstream in(trace);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    long pid = 0;
    double when = 0;
    fields >> pid >> when;
    if (when < from || when > to || line.find(" write(") == std::string::npos) continue;
    ++paste.draws;
  }
  return true;
}

void PrintRatio(const char* figure, double measured, const char* unit, const char* anchor_name,
                double anchor, double target) {
  double ratio = anchor > 0 ? measured / anchor : 0.0;
  std::printf("%-34s %12.1f %-2s  %-22s %12.1f %-2s  %6.2fx  (target <= %.1fx) %s\n", figure,
              measured, unit, anchor_name, anchor, unit, ratio, target,
              ratio <= target ? "met" : "MISSED");
}

}  // namespace
}  // namespace velmarik::bench

int main(int argc, char** argv) {
  using namespace velmarik::bench;
  int runs = 5;
  std::string search_directory;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--program" && i + 1 < argc) {
      program = argv[++i];
    } else if (argument == "--search-directory" && i + 1 < argc) {
      search_directory = argv[++i];
    } else {
      std::fprintf(stderr, "usage: velmarik-termbench [--runs N] [--program PATH] [--search-directory DIR]\n");
      return 2;
    }
  }
  char pattern[] = "/tmp/velmarik-termbench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  directory = pattern;
  std::string error;
  if (!velmarik::MakeDatabase((directory / "Velmarik").string(),
                              velmarik::DatabaseShape{kListingRecords, 0, 5}, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::string lines_file = (directory / "listing.txt").string();
  std::size_t line_count = 0;
  {
    std::ofstream out(lines_file, std::ios::binary);
    for (const velmarik::CitationRecord& record : ReadRecords((directory / "Velmarik").string())) {
      for (const std::string& line : ListingLines(record, false)) {
        out << line << "\r\n";
        ++line_count;
      }
    }
  }

  bool ok = true;
  std::vector<double> program_ms, program_cpu_ms, program_bytes, anchor_ms, anchor_bytes;
  std::vector<double> start_ms, start_kb, echo_ms, echo_kb;
  Listing moves;
  for (int run = 0; run < runs && ok; ++run) {
    Listing mine, theirs;
    StartUp start, echo;
    double cat_kilobytes = 0;
    ok = AnchorListing(lines_file, theirs) && ProgramListing(mine) && AnchorStartUp(echo) &&
         ProgramStartUp(start) && AnchorMemory(cat_kilobytes);
    echo.peak_kilobytes = cat_kilobytes;
    moves = mine;
    program_ms.push_back(mine.milliseconds);
    program_cpu_ms.push_back(mine.cpu_milliseconds);
    program_bytes.push_back(static_cast<double>(mine.bytes));
    anchor_ms.push_back(theirs.milliseconds);
    anchor_bytes.push_back(static_cast<double>(theirs.bytes));
    start_ms.push_back(start.milliseconds);
    start_kb.push_back(start.peak_kilobytes);
    echo_ms.push_back(echo.milliseconds);
    echo_kb.push_back(echo.peak_kilobytes);
  }
  Paste paste;
  bool paste_ok = ok && ProgramPaste(paste);

  // The large search, beside cat of the same file, once the file is in the page cache.
  std::vector<double> large_ms, large_kb, large_cat_ms;
  const std::string large_file = search_directory.empty() ? "" : search_directory + "/Velmarik";
  bool large_ok = !large_file.empty() && CatMilliseconds(large_file) >= 0;
  for (int run = 0; run < runs && large_ok; ++run) {
    LargeSearch figure;
    double cat_ms = CatMilliseconds(large_file);
    large_ok = cat_ms >= 0 && ProgramLargeSearch(search_directory, figure);
    large_ms.push_back(figure.milliseconds);
    large_kb.push_back(figure.peak_kilobytes);
    large_cat_ms.push_back(cat_ms);
  }

  std::printf("\nThrough an 80x25 pseudo-terminal and emulator (median of %d):\n", runs);
  if (!ok) {
    std::printf("a run failed; no figures\n");
  } else {
    std::printf("Listing: %lld records, %zu lines\n", static_cast<long long>(kListingRecords), line_count);
    PrintRatio("SEARCH listing, time", Median(program_ms), "ms", "cat of the lines", Median(anchor_ms), 1.1);
    PrintRatio("SEARCH listing, bytes", Median(program_bytes), "B", "cat of the lines",
               Median(anchor_bytes), 2.0);
    std::printf("%-34s %12.1f ms  (the whole run: start, listing, quit)\n", "SEARCH listing, program CPU time",
                Median(program_cpu_ms));
    std::printf("%-34s %zu line feeds, %zu scroll region settings, %zu screen clears\n",
                "SEARCH listing, how it scrolls", moves.line_feeds, moves.region_settings, moves.clears);
    double start = Median(start_ms), peak = Median(start_kb) / 1024.0;
    std::printf("%-34s %12.1f ms  %-22s %12.1f ms  (target < 20 ms) %s\n", "Start-up to introduction prompt",
                start, "echo of the prompt", Median(echo_ms), start < 20.0 ? "met" : "MISSED");
    std::printf("%-34s %12.1f MB  %-22s %12.1f MB  (target < 8 MB) %s\n", "Peak memory at the prompt", peak,
                "cat waiting for input", Median(echo_kb) / 1024.0, peak < 8.0 ? "met" : "MISSED");
  }
  if (paste_ok) {
    std::size_t bound = (kPasteLength + kKeyBatch - 1) / kKeyBatch;
    std::printf("%-34s %12zu B   %-22s %12zu B\n", "Paste of 255 characters, bytes", paste.bytes,
                "the characters", kPasteLength);
    std::printf("%-34s %12zu     %-22s %12zu     (target <= bound) %s%s\n", "Paste of 255 characters, draws",
                paste.draws, "batches of 16 keys", bound, paste.draws <= bound ? "met" : "MISSED",
                paste.shown ? "" : "  (text not seen on screen)");
  } else {
    std::printf("the paste run failed\n");
  }
  if (large_ok) {
    std::error_code size_error;
    auto records = static_cast<long long>(std::filesystem::file_size(large_file, size_error) / 118);
    std::printf("Large search: %lld records in %s\n", records, large_file.c_str());
    PrintRatio("SEARCH in the program, no match", Median(large_ms), "ms", "cat FILE >/dev/null",
               Median(large_cat_ms), 3.0);
    double peak = Median(large_kb) / 1024.0;
    std::printf("%-34s %12.1f MB  (target < 8 MB) %s\n", "Peak memory during that search", peak,
                peak < 8.0 ? "met" : "MISSED");
  } else if (!search_directory.empty()) {
    std::printf("the large search run failed\n");
  }
  std::error_code ignored;
  std::filesystem::remove_all(directory, ignored);
  return ok && paste_ok && (search_directory.empty() || large_ok) ? 0 : 1;
}
