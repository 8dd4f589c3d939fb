// The program's error number for a failed call of the host: one table of the errno
// values that mean something, with the number each gives for each kind of call, and
// one function per kind of call that reads it. The same errno can mean different
// things: ENOSPC is "Too many files" when a file is created, "Disk full" on a write
// and "Out of paper" on the printer. An errno the table does not name gives what its
// last row says.
#pragma once

namespace velmarik {

// Opening or creating a file or a folder: a database file and its folder, a folder
// to list, a temporary file.
int OpenErrorNumber(int error);
// Opening a file that must exist and is never created (a CSV file to read): a
// missing file is "File not found", otherwise as OpenErrorNumber.
int OpenExistingErrorNumber(int error);
// A read or a write of a file's bytes (the database file, a temporary file, a CSV
// file, standard output). EBADF is a write to a file opened read-only or a read of
// one opened write-only, a missing permission (75).
int ReadWriteErrorNumber(int error);
// The fdatasync that makes a written record durable; 0 when there is nothing to
// report: a file that cannot be synchronised (EINVAL, EROFS) is already as durable
// as it gets.
int SyncErrorNumber(int error);
// The fsync of a folder after a new entry; 0 unless the disk is failing: a file
// system that cannot sync a folder keeps it as well as it can.
int FolderSyncErrorNumber(int error);
// A look at a file or folder already found: fstat, statvfs, readdir.
int InspectErrorNumber(int error);
// A write to the printer. `fd` is asked for the port's status when the error is EIO
// (PortStatusErrorNumber); a descriptor that has no port status gives 57.
int PrinterWriteErrorNumber(int error, int fd);
// The error number for the status byte of a parallel port that reported EIO: paper
// out 27, off line 24, the error line 25, else 57.
int PortStatusErrorNumber(int status);
// The start of a program (the command interpreter): no memory or process slot (7),
// else a file that cannot be run (5).
int SpawnErrorNumber(int error);

}  // namespace velmarik
