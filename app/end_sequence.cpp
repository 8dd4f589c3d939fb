#include "app/end_sequence.hpp"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "console/console.hpp"

namespace velmarik {

namespace {

constexpr const char* kModuleName = "VELMARIK";

// The report goes to standard output, a failed job's note to standard error; their
// writes cannot fail in a way worth telling. Each short text is one write, which
// puts it out whole unless the output takes nothing; a write cut short by an ending
// signal (the ending signals restart no call) is not tried again, so that an output
// whose reader has stopped never keeps the program from ending.
void WriteOut(std::string_view text, int fd = STDOUT_FILENO) {
  if (text.empty()) return;
  [[maybe_unused]] ssize_t written = write(fd, text.data(), text.size());
}

void ShortPause() {
  timespec pause{0, 300'000'000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::string StopReport(const ProgramStop& stop) {
  switch (stop.kind) {
    case StopKind::Error:
      return "\r\n" + ErrorMessage(stop.error_number) + " in module " + kModuleName +
             " at address " + stop.location + "\r\n";
    case StopKind::Break:
      return "*Break*";
    case StopKind::Normal:
    case StopKind::Signal:
      break;
  }
  return {};
}

void RunEndSequence(const ProgramStop& stop, Console& console, bool console_io) {
  // A report that stops with an error has its text up to the error out first.
  if (stop.kind == StopKind::Error) console.Printer().SendHeldBytes();
  console.DropPrinterRouting();
  bool reported = stop.kind == StopKind::Error || stop.kind == StopKind::Break;
  TerminalControl& terminal = console.Terminal();
  terminal.SyncCursor();
  WriteOut(StopReport(stop));
  console.Printer().Close();

  if (reported && console_io) {
    WriteOut("\r\nHit any key to return to system");
    ShortPause();
    try {
      console.Keys().DiscardWaiting();
      terminal.WaitAnyKey();
    } catch (const ProgramStop&) {
      // A hang-up or SIGTERM during the key wait ends the wait.
    }
    WriteOut("\r\n");
  }
  // After a report the cursor stays below it; after a normal end it stands where
  // the program's cursor stood.
  terminal.Restore(/*move_to_program_cursor=*/!reported);
  // A failed spool job's own message follows, once the terminal is the shell's again,
  // and so does the message of a database server that failed.
  WriteOut(console.Printer().FailureNote(), STDERR_FILENO);
  if (stop.kind == StopKind::Error && !stop.note.empty()) WriteOut("velmarik: " + stop.note + "\n", STDERR_FILENO);
}

}  // namespace velmarik
