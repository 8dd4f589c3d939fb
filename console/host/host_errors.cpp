#include "console/host/host_errors.hpp"

#include <linux/lp.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstddef>

namespace velmarik {

namespace {

// In the printer's column: the port's status decides (PortStatusErrorNumber).
constexpr int kByPortStatus = -1;

// What one errno gives for each kind of call. In the sync columns, 0 is nothing to
// report.
struct HostErrorRow {
  int error;  // the errno; 0 in the last row, which stands for every other
  int open;
  int open_existing;
  int read_write;
  int sync;
  int folder_sync;
  int inspect;
  int printer_write;
  int spawn;
};

// The numbers: 5 Illegal function call, 7 Out of memory, 24 Device timeout, 25
// Device fault, 27 Out of paper, 53 File not found, 57 Device I/O error, 61 Disk
// full, 64 Bad file name, 67 Too many files, 68 Device unavailable, 70 Permission
// denied (a write-protected disk, a lock), 75 Path/File access error, 76 Path not
// found.
constexpr HostErrorRow kHostErrors[] = {
    // errno        open existing read/write sync folder inspect printer spawn
    // A folder of the path is missing; a file that must exist is not found.
    {ENOENT,        76,  53,      75,        57,  0,     75,     68,     5},
    {ENOTDIR,       76,  76,      75,        57,  0,     75,     68,     5},
    {ENAMETOOLONG,  64,  64,      75,        57,  0,     75,     68,     5},
    // A missing permission, and a write to a file opened read-only (EBADF).
    {EACCES,        75,  75,      75,        57,  0,     75,     68,     5},
    {EPERM,         75,  75,      75,        57,  0,     75,     68,     5},
    {EISDIR,        75,  75,      75,        57,  0,     75,     68,     5},
    {EBADF,         75,  75,      75,        57,  0,     75,     68,     5},
    // A read-only medium refuses as a write-protected disk; a file on one that
    // cannot be synchronised needs no sync. A program file being run refuses
    // writing the same way.
    {EROFS,         70,  70,      70,        0,   0,     75,     68,     5},
    {ETXTBSY,       70,  70,      75,        57,  0,     75,     68,     5},
    // A lock conflict on a file; the printer not ready; no process slot.
    {EAGAIN,        70,  70,      70,        57,  0,     75,     24,     7},
    {EBUSY,         75,  75,      75,        57,  0,     75,     24,     5},
    {ETIMEDOUT,     75,  75,      75,        57,  0,     75,     24,     5},
    // No room: for a new entry "Too many files", for bytes "Disk full", on the
    // printer "Out of paper". A write past the file-size limit is a full disk too.
    {ENOSPC,        67,  67,      61,        61,  0,     75,     27,     5},
    {EDQUOT,        67,  67,      61,        61,  0,     75,     27,     5},
    {EFBIG,         75,  75,      61,        57,  0,     75,     68,     5},
    // No descriptor left.
    {EMFILE,        67,  67,      75,        57,  0,     75,     68,     5},
    {ENFILE,        67,  67,      75,        57,  0,     75,     68,     5},
    // A failing disk, or a printer port whose status says more.
    {EIO,           57,  57,      57,        57,  57,    57,     kByPortStatus, 5},
    // A file that cannot be synchronised; a printer command that went away.
    {EINVAL,        75,  75,      75,        0,   0,     75,     68,     5},
    {EPIPE,         75,  75,      75,        57,  0,     75,     68,     5},
    {ENOMEM,        75,  75,      75,        57,  0,     75,     68,     7},
    // Every other errno.
    {0,             75,  75,      75,        57,  0,     75,     68,     5},
};

// Each errno has one row, and the last row is the one for every other.
constexpr bool EachErrorOnce() {
  constexpr std::size_t kRows = sizeof kHostErrors / sizeof kHostErrors[0];
  if (kHostErrors[kRows - 1].error != 0) return false;
  for (std::size_t i = 0; i + 1 < kRows; ++i) {
    if (kHostErrors[i].error == 0) return false;
    for (std::size_t j = i + 1; j + 1 < kRows; ++j) {
      if (kHostErrors[i].error == kHostErrors[j].error) return false;
    }
  }
  return true;
}
static_assert(EachErrorOnce());

const HostErrorRow& RowOf(int error) {
  for (const HostErrorRow& row : kHostErrors) {
    if (row.error == error || row.error == 0) return row;
  }
  return kHostErrors[0];  // not reached: the last row matches every errno
}

}  // namespace

int OpenErrorNumber(int error) { return RowOf(error).open; }

int OpenExistingErrorNumber(int error) { return RowOf(error).open_existing; }

int ReadWriteErrorNumber(int error) { return RowOf(error).read_write; }

int SyncErrorNumber(int error) { return RowOf(error).sync; }

int FolderSyncErrorNumber(int error) { return RowOf(error).folder_sync; }

int InspectErrorNumber(int error) { return RowOf(error).inspect; }

int PrinterWriteErrorNumber(int error, int fd) {
  const int number = RowOf(error).printer_write;
  if (number != kByPortStatus) return number;
  int status = 0;
  if (ioctl(fd, LPGETSTATUS, &status) != 0) return 57;
  return PortStatusErrorNumber(status);
}

int PortStatusErrorNumber(int status) {
  if ((status & LP_POUTPA) != 0) return 27;
  if ((status & LP_PSELECD) == 0) return 24;  // off line
  if ((status & LP_PERRORP) == 0) return 25;  // the error line is active low
  return 57;
}

int SpawnErrorNumber(int error) { return RowOf(error).spawn; }

}  // namespace velmarik
