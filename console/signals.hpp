// SIGTERM and SIGHUP end the program cleanly; SIGWINCH asks for a redraw. The
// handlers only note the signal and wake the key wait through a pipe; the waits
// check the notes and end the program by unwinding.
#pragma once

namespace velmarik {

void InstallSignalHandlers();
// A descriptor that becomes readable when a signal has arrived (for poll).
int SignalWakeDescriptor();
// True once SIGTERM or SIGHUP has arrived.
bool StopRequested();
// True once after each SIGWINCH; the call clears it.
bool TakeResizeRequest();
// Drains the wake pipe after a wake-up.
void DrainSignalWake();
// Stops the program (SignalStop) when SIGTERM or SIGHUP has arrived.
void CheckStopRequest();

}  // namespace velmarik
