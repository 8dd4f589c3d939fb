// PrinterControl: what the program asks of its printer: the print items of a
// statement routed to it, the end of a report's job, and the close at the end. The
// console holds one (Console::Printer): the printer channel of the run
// (console/printer/printer_channel.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/screen.hpp"

namespace velmarik {

class PrinterControl {
 public:
  virtual ~PrinterControl() = default;

  // A print item on the printer's line; number items come through the console
  // (Console::PrintSingle and its kin).
  virtual void PrintString(std::string_view text, ItemEnd end) = 0;
  // True when the printer gathers whole statements into large writes (a file, a
  // spool job) rather than sending each as it ends (a device, whose pace and errors
  // belong to each statement); known once the printer is open.
  virtual bool GathersStatements() const = 0;
  // Room for whole print statements that the caller writes as the printer's bytes:
  // from column 0, each ending with its line end, the bytes their print items would
  // give. TakeStatementBytes then keeps the first `size` bytes of the room as those
  // statements (none for 0). For a printer that gathers statements, which holds
  // them with the others for its next large write.
  virtual char* StatementRoom(std::size_t room) = 0;
  virtual void TakeStatementBytes(std::size_t size) = 0;
  // Names the jobs that follow, for a spooler that shows a title ("VELMARIK
  // Velmarik"); a device or a file has no use for it.
  virtual void NameJob(std::string_view title) = 0;
  // After a report's last line: a spool job is handed over so it prints at once.
  virtual void FinishJob() = 0;
  // Sends the whole statements that a file or a spool job holds back for a large
  // write, as the program stops with an error: the report's text up to the error is
  // then out as it would be with a write per statement. Never stops the program.
  virtual void SendHeldBytes() = 0;
  // Closes the printer if it is open. It adds no bytes of its own (the bytes of an
  // unfinished statement still go out) and never stops the program.
  virtual void Close() = 0;
  // One line for standard error after a failed job, when the printer has more to
  // say than the error's number (a spool command's own message); empty otherwise.
  virtual std::string FailureNote() const = 0;
};

}  // namespace velmarik
