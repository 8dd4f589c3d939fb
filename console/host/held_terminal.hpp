// The terminal the program holds, as the signal handlers of job control and of
// faults see it: the descriptor, the line modes as found and raw, and the bytes that
// give the terminal back and take it again, published in async-signal-safe form by
// the terminal's modes (TerminalModes::PublishForSignalHandlers) while the program holds the terminal.
// A stop by job control and a crash give it back in a signal handler, and a continue
// takes it again, from this copy.
#pragma once

#include <termios.h>

#include <string_view>

namespace velmarik {

// Publishes the terminal for the handlers: `give_back` puts the screen and the
// terminal's settings back as found, `take_back` makes the program's changes again.
// Published again whenever they change.
void PublishHeldTerminal(int descriptor, const termios& found, const termios& raw, std::string_view give_back,
                         std::string_view take_back);
// The program gives up the terminal (the hand-over, the end): the handlers leave it
// alone from now on.
void WithdrawHeldTerminal();

// For the signal handlers of job control and of faults; async-signal-safe. Each
// acts only while a terminal is published and the program's process group has the
// terminal: a program stopped or continued in the background leaves the terminal
// to whoever has it.
//
// Gives the published terminal back, before a stop or a crash.
void GiveBackHeldTerminal();
// Takes the published terminal again after a continue; true when it did, so the
// screen must be repainted. Continued in the background, the program does not hold
// the terminal until a later continue in the foreground.
bool TakeBackHeldTerminal();
// Gives the published terminal back for good, before the program dies of a fault:
// no continue takes it again.
void ReleaseHeldTerminal();
// True from a give-back (or a continue in the background) until the terminal is
// taken again: meanwhile the program writes nothing to it.
bool HeldTerminalSuspended();

}  // namespace velmarik
