// Standard input, output and error as the program was started with them. A program
// started with one of them closed (`velmarik <&-`) would otherwise hand its number to
// the next descriptor it opens, and then read its keys from its own signal pipe or
// write its error report into it.
#pragma once

namespace velmarik {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed: a closed input
// then reads as an empty file, a closed output takes and drops what is written.
// Runs first thing at start-up, before anything else opens a descriptor.
void OpenClosedStandardDescriptors();

}  // namespace velmarik
