// The end of a run of bytes in a CSV field without quotes: the first comma, double
// quote, CR or LF. A field without quotes ends at a comma or a line end and may hold
// no quote, so the reader takes all bytes before that at once.
#pragma once

namespace velmarik {

// The first comma, double quote, CR or LF in [begin, end), else `end`. Looks at
// sixteen bytes at a time where the processor compares them at once, and never
// reads outside [begin, end).
const char* FindUnquotedRunEnd(const char* begin, const char* end);

// FindUnquotedRunEnd one byte at a time; the same answer for every input.
const char* FindUnquotedRunEndByByte(const char* begin, const char* end);

}  // namespace velmarik
