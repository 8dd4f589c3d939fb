// Where a CSV can be cut into pieces that are read apart: after a LF that lies
// outside quotes. Counting quotes from a row's start tells which LF that is in a
// well-formed CSV: each quoted field holds an even number of quotes (its own two and
// each inner one doubled), and a field without quotes holds none. In a malformed one
// the count can be wrong, which the reader of the piece then notices (it does not
// end at the start of a row: CsvReader::AtRowStart).
#pragma once

#include <cstddef>
#include <string_view>

namespace velmarik {

// The bytes up to and including the last LF of `bytes` with an even number of
// quotes before it, where `bytes` begins at the start of a row; 0 when no LF is.
std::size_t CsvSplitPoint(std::string_view bytes);

}  // namespace velmarik
