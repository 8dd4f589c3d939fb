/*
 * Builds and throws the ProgramStop for each kind of ending, and turns a caught one back into an
 * exit status. An error stop carries its number and a location worked out from the call site, but
 * not the message text, which ErrorMessage looks up separately. Nothing here keeps state between
 * calls.
 */
#include "console/program_stop.hpp"

#include <cstdio>
#include <string_view>

namespace velmarik {

namespace {

struct MessageEntry {
  int number;
  const char* text;
};

constexpr MessageEntry kMessages[] = {
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {13, "Type mismatch"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};

// FNV-1a over the file's base name, so the text does not depend on the build directory.
std::uint32_t HashName(std::string_view path) {
  // A path without a slash is hashed whole.
  auto slash = path.find_last_of('/');
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : path) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace

std::string ErrorMessage(int number) {
  for (const auto& entry : kMessages) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

std::string ErrorLocation(const std::source_location& where) {
  std::uint32_t hash = HashName(where.file_name());
  // Folds the upper half of the hash into the lower: 0x12345678 gives 0x1234 ^ 0x5678 = 0x444C.
  unsigned segment = (hash ^ (hash >> 16)) & 0xFFFFu;
  unsigned offset = (where.line() * 16u + (where.column() & 15u)) & 0xFFFFu;
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", segment, offset);
  return text;
}

void RunTimeError(int number, std::source_location where) {
  throw ProgramStop{StopKind::Error, number, ErrorLocation(where)};
}

void RunTimeError(int number, std::string note, std::source_location where) {
  throw ProgramStop{StopKind::Error, number, ErrorLocation(where), 0, std::move(note)};
}

void BreakStop() { throw ProgramStop{StopKind::Break, 0, {}}; }

void ProgramEnd() { throw ProgramStop{StopKind::Normal, 0, {}}; }

void SignalStop(int signal_number) { throw ProgramStop{StopKind::Signal, 0, {}, signal_number}; }

int ExitStatus(const ProgramStop& stop) {
  constexpr int kBreakStatus = 128 + 2;  // the status of a command ended by Ctrl-C
  switch (stop.kind) {
    case StopKind::Normal:
      return 0;
    case StopKind::Error:
      return stop.error_number;
    case StopKind::Break:
      return kBreakStatus;
    case StopKind::Signal:
      return 128 + stop.signal_number;
  }
  // Reached only when kind holds a value outside the enumeration.
  return 0;
}

}  // namespace velmarik
