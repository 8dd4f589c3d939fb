#include "console/host/host_errors.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace velmarik {
namespace {

enum class Call { Open, OpenExisting, ReadWrite, Sync, FolderSync, Inspect, PrinterWrite, Spawn };

const char* NameOf(Call call) {
  switch (call) {
    case Call::Open: return "open or create";
    case Call::OpenExisting: return "open of a file that must exist";
    case Call::ReadWrite: return "read or write";
    case Call::Sync: return "sync of a record";
    case Call::FolderSync: return "sync of a folder";
    case Call::Inspect: return "look at a file";
    case Call::PrinterWrite: return "printer write";
    case Call::Spawn: return "start of the interpreter";
  }
  return "?";
}

int NumberOf(Call call, int error) {
  switch (call) {
    case Call::Open: return OpenErrorNumber(error);
    case Call::OpenExisting: return OpenExistingErrorNumber(error);
    case Call::ReadWrite: return ReadWriteErrorNumber(error);
    case Call::Sync: return SyncErrorNumber(error);
    case Call::FolderSync: return FolderSyncErrorNumber(error);
    case Call::Inspect: return InspectErrorNumber(error);
    // No descriptor, so EIO has no port status to ask.
    case Call::PrinterWrite: return PrinterWriteErrorNumber(error, -1);
    case Call::Spawn: return SpawnErrorNumber(error);
  }
  return -1;
}

// The rules by kind of call. EXDEV and ELOOP stand for an errno no rule names.
TEST(HostErrors, ErrorNumberByKindOfCall) {
  struct Case {
    Call call;
    int error;
    int number;
  } cases[] = {
      // A folder of the path is missing; a name too long; a refusal; a read-only
      // medium, a lock, a program file in use; no room for a new entry or no
      // descriptor left; a failing disk; the rest.
      {Call::Open, ENOENT, 76},       {Call::Open, ENOTDIR, 76},    {Call::Open, ENAMETOOLONG, 64},
      {Call::Open, EACCES, 75},       {Call::Open, EPERM, 75},      {Call::Open, EISDIR, 75},
      {Call::Open, EROFS, 70},        {Call::Open, EAGAIN, 70},     {Call::Open, ETXTBSY, 70},
      {Call::Open, ENOSPC, 67},       {Call::Open, EDQUOT, 67},     {Call::Open, EMFILE, 67},
      {Call::Open, ENFILE, 67},       {Call::Open, EIO, 57},        {Call::Open, EXDEV, 75},
      {Call::Open, ELOOP, 75},        {Call::Open, EINVAL, 75},
      // A file that must exist: missing, "File not found"; the rest as an open.
      {Call::OpenExisting, ENOENT, 53}, {Call::OpenExisting, ENOTDIR, 76},
      {Call::OpenExisting, EACCES, 75}, {Call::OpenExisting, EIO, 57},
      {Call::OpenExisting, EXDEV, 75},
      // Bytes that find no room, also past the file-size limit; a failing disk; a
      // read-only medium or a lock; a descriptor opened the other way round, and
      // the rest.
      {Call::ReadWrite, ENOSPC, 61},  {Call::ReadWrite, EDQUOT, 61}, {Call::ReadWrite, EFBIG, 61},
      {Call::ReadWrite, EIO, 57},     {Call::ReadWrite, EROFS, 70},  {Call::ReadWrite, EAGAIN, 70},
      {Call::ReadWrite, EBADF, 75},   {Call::ReadWrite, EACCES, 75}, {Call::ReadWrite, ENOENT, 75},
      {Call::ReadWrite, EPIPE, 75},   {Call::ReadWrite, EXDEV, 75},
      // The bytes were taken: no room is a full disk, a file that cannot be
      // synchronised is no failure, anything else a device error.
      {Call::Sync, ENOSPC, 61},       {Call::Sync, EDQUOT, 61},      {Call::Sync, EIO, 57},
      {Call::Sync, EBADF, 57},        {Call::Sync, EXDEV, 57},       {Call::Sync, EINVAL, 0},
      {Call::Sync, EROFS, 0},
      // Only a failing disk counts.
      {Call::FolderSync, EIO, 57},    {Call::FolderSync, EINVAL, 0}, {Call::FolderSync, EROFS, 0},
      {Call::FolderSync, ENOSPC, 0},  {Call::FolderSync, EBADF, 0},  {Call::FolderSync, EXDEV, 0},
      {Call::Inspect, EIO, 57},       {Call::Inspect, EACCES, 75},   {Call::Inspect, ENOENT, 75},
      {Call::Inspect, ENOSPC, 75},    {Call::Inspect, EOVERFLOW, 75},
      // Out of paper, not ready, a port without status, and a printer or command
      // that is gone.
      {Call::PrinterWrite, ENOSPC, 27}, {Call::PrinterWrite, EDQUOT, 27},
      {Call::PrinterWrite, EAGAIN, 24}, {Call::PrinterWrite, EBUSY, 24},
      {Call::PrinterWrite, ETIMEDOUT, 24}, {Call::PrinterWrite, EIO, 57},
      {Call::PrinterWrite, EPIPE, 68}, {Call::PrinterWrite, ENXIO, 68},
      {Call::PrinterWrite, EBADF, 68}, {Call::PrinterWrite, EFBIG, 68},
      {Call::PrinterWrite, EXDEV, 68},
      // No memory or process slot; a file that cannot be run.
      {Call::Spawn, ENOMEM, 7},       {Call::Spawn, EAGAIN, 7},      {Call::Spawn, ENOENT, 5},
      {Call::Spawn, EACCES, 5},       {Call::Spawn, ENOEXEC, 5},     {Call::Spawn, EISDIR, 5},
      {Call::Spawn, EXDEV, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberOf(c.call, c.error), c.number) << NameOf(c.call) << ": " << std::strerror(c.error);
  }
}

}  // namespace
}  // namespace velmarik
