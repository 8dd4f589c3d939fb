// Standard input, output and error as the program was started with them. A program
// started with one of them closed (`velmarik <&-`) would otherwise hand its number to
// the next descriptor it opens, and then read its keys from its own signal pipe or
// write its error report into it.
#pragma once

namespace velmarik {

// Which of them the program was started with closed.
struct ClosedStandardDescriptors {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed: a closed input
// then reads as an empty file, a closed output takes and drops what is written.
// Runs first thing at start-up, before anything else opens a descriptor. Returns
// which were closed, so that a form whose whole work is to write standard output
// can fail instead of writing into /dev/null.
ClosedStandardDescriptors OpenClosedStandardDescriptors();

}  // namespace velmarik
