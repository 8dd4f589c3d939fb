// TerminalModes: every change the program makes to its terminal while it holds it,
// as one list of pairs, the bytes that make a change and the bytes that undo it,
// beside the line discipline (raw for the program, as found at the start for
// everyone else). Taking the terminal applies the pairs in order; giving it back
// undoes them in reverse. The normal ending and the hand-over to the command
// interpreter give the terminal back from the list itself; a stop by job control
// and a crash give it back in a signal handler, and a continue takes it again,
// from a copy of the list published beforehand (console/host/held_terminal.hpp).
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmarik {

class TerminalModes {
 public:
  // `found`: the line modes of the terminal at the program's start.
  TerminalModes(int descriptor, const termios& found);

  // Adds a change at the end of the list; returns its place in the list.
  std::size_t Add(std::string apply, std::string undo);
  // Sets the undo of a change added before (a cursor style sent later needs its
  // reset only from then on).
  void SetUndo(std::size_t place, std::string undo);

  // The bytes that make every change, in order, and those that undo them, in
  // reverse order.
  std::string ApplyBytes() const;
  std::string UndoBytes() const;
  // The line discipline: raw for the program, or as the program found it.
  void SetRawLine() const;
  void SetFoundLine() const;

  // Publishes the list for the signal handlers while the program holds the
  // terminal: a handler gives it back with `release` (what puts the screen itself in
  // a known state: scroll region, colours, cursor) and the undos, then the line as
  // found, and takes it again with the raw line and the changes. Published again
  // whenever the list or the release changes.
  void PublishForSignalHandlers(std::string_view release) const;
  // The program gives up the terminal (the hand-over, the end): the handlers leave
  // it alone from now on.
  static void Withdraw();

 private:
  int descriptor_;
  termios found_;
  termios raw_;
  std::vector<std::pair<std::string, std::string>> changes_;
};

}  // namespace velmarik
