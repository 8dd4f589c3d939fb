// The report's lines of one citation, and the page end after every fifth, as the
// bytes the printer receives for them, built in one pass: for a printer that takes
// the report in large writes, where working each line out item by item would cost
// more than writing it. Each line is a print statement that starts at column 0 and
// ends with its line end; the bytes are those its print items give on the printer
// (the report's byte tests hold the two ways equal).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmarik {

struct CitationRecord;

// Room for the eight lines of any citation (at most 328 bytes) and for a page end;
// the builder stores whole fields and words, a little past the end of its bytes.
inline constexpr std::size_t kReportLinesRoom = 384;

// Writes the eight lines of `record` at `out`, which has kReportLinesRoom bytes;
// returns their length. A printed field that holds a control byte (codes 0 to 31)
// moves the printer's column in ways that only the print items follow: then nothing
// is written and the result is 0.
std::size_t CitationLineBytes(const CitationRecord& record, char* out);

// Writes the page end at `out` (kReportLinesRoom bytes): "PAGE " with the page number
// as a number item, a form feed line and two empty lines; returns the length.
std::size_t PageEndBytes(std::int64_t page_number, char* out);

}  // namespace velmarik
