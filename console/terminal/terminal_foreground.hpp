// The terminal's foreground process group when the program takes its terminal back
// from the command interpreter.
#pragma once

namespace velmarik {

// Makes the program's process group the foreground of the terminal open on
// `descriptor` again when the group that had it is gone: an interpreter with job
// control of its own that was killed never gave it back. A group that still lives
// (a shell's job control took the terminal) keeps it.
void ReclaimTerminalForeground(int descriptor);

}  // namespace velmarik
