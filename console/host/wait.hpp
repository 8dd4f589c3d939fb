// The program's one wait: for a descriptor to become readable or writable, for a
// signal, or for a time limit, whichever comes first. Every signal the program
// catches wakes it (its handler writes to a pipe that the wait watches beside the
// descriptor, so a signal that arrives just before the wait still ends it), and the
// wait is that pipe's only reader. What the signal asked for stays noted in
// console/host/signals.hpp until the program looks: after Woken, StopRequested()
// tells an ending signal (SIGTERM, SIGINT, SIGHUP ...), and CheckStopRequest() ends
// the program for it.
#pragma once

namespace velmarik {

enum class WaitResult {
  Ready,     // the descriptor is ready, or has hung up or failed: the next call tells which
  Woken,     // a signal arrived (it may also be ready; wait again to see)
  TimedOut,  // the time limit passed with neither
  Failed,    // the wait itself failed (errno tells), or the descriptor is not open
};

enum class Readiness { Readable, Writable };

// Waits up to `timeout_ms` milliseconds (-1: no limit) for `descriptor` to become
// `readiness`, or for a signal. A negative descriptor waits for a signal or the time
// limit alone.
WaitResult WaitForDescriptor(int descriptor, Readiness readiness, int timeout_ms);
// Waits up to `timeout_ms` milliseconds for a signal.
WaitResult WaitForWake(int timeout_ms);

// Makes the pipe the signal handlers wake the wait through; InstallSignalHandlers
// does it once, before any handler is set. Without it, a signal still ends a wait
// that it interrupts.
void OpenWakePipe();
// Wakes the wait; async-signal-safe, for the signal handlers.
void WakeTheWait();

}  // namespace velmarik
