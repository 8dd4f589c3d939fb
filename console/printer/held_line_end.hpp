// The line end that follows a form feed, held back on its way to a spool command. The
// report ends on a form feed and its line end; a spooler's text filter starts a new
// page for any byte after a form feed, so that line end would print a blank last page.
// It is held until more bytes come, which then take it along, and is dropped when the
// job ends: a spool job ends on its last form feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velmarik {

class HeldLineEnd {
 public:
  // Appends to `out` the bytes that can go now, holding back a CR LF (or the CR of one)
  // that follows a form feed.
  void Take(const std::uint8_t* data, std::size_t size, std::string& out);
  // The job ends: a held CR LF is dropped, while a carriage return that no line feed
  // followed was no line end and is appended to `out`. The next job starts afresh.
  void FinishJob(std::string& out);

 private:
  enum class State {
    Plain,           // nothing held
    AfterFormFeed,   // the last byte was a form feed
    HeldReturn,      // a form feed, then a carriage return, which is held
    HeldLineEnd,     // a form feed, then CR LF, both held
  };
  void Release(std::string& out);

  State state_ = State::Plain;
};

}  // namespace velmarik
