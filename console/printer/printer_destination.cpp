#include "console/printer/printer_destination.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "console/ascii_case.hpp"
#include "console/cp437.hpp"
#include "console/host/host_text.hpp"
#include "console/host/retrying_io.hpp"
#include "console/host/signals.hpp"
#include "console/host/wait.hpp"
#include "console/one_line_text.hpp"
#include "console/printer/spool_command.hpp"
#include "console/program_stop.hpp"

namespace velmarik {

namespace {

// What a regular file's thread takes at a time: the large writes of the channel
// gathered further, so that the thread is woken seldom.
constexpr std::size_t kFileBlock = 512 * 1024;

bool IsCharacterDevice(const char* path) {
  struct stat status {};
  return stat(path, &status) == 0 && S_ISCHR(status.st_mode);
}

bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

// The search path of a shell started with no PATH.
std::string SystemDefaultPath() {
  std::size_t size = confstr(_CS_PATH, nullptr, 0);
  if (size == 0) return "/usr/bin:/bin";
  std::string path(size, '\0');
  confstr(_CS_PATH, path.data(), size);
  path.resize(size - 1);
  return path;
}

}  // namespace

std::string DefaultPrinterDestination(const PrinterHostFacts& facts) {
  if (facts.parallel_printer) return kParallelPrinterPath;
  if (facts.spooler_command) return kSpoolerDestination;
  return {};
}

bool CommandOnPath(std::string_view name, const char* path) {
  const std::string search = path != nullptr ? std::string(path) : SystemDefaultPath();
  std::string_view rest = search;
  for (;;) {
    const std::size_t end = rest.find(':');
    const std::string_view folder = rest.substr(0, end);
    std::string candidate(folder.empty() ? std::string_view(".") : folder);
    candidate += '/';
    candidate += name;
    if (IsExecutableFile(candidate)) return true;
    if (end == std::string_view::npos) return false;
    rest.remove_prefix(end + 1);
  }
}

PrinterHostFacts LookUpPrinterHostFacts() {
  return {IsCharacterDevice(kParallelPrinterPath), CommandOnPath("lp", std::getenv("PATH"))};
}

namespace {

constexpr const char* kSettingName = "VELMARIK_PRINTER_CHARSET";

}  // namespace

PrinterCharsetSetting ReadPrinterCharsetSetting(const char* value) {
  std::string_view text = value == nullptr ? std::string_view() : value;
  if (text.empty()) return {};
  if (SameIgnoringAsciiCase(text, "CP437")) return {PrinterCharset::Cp437, {}};
  if (SameIgnoringAsciiCase(text, "UTF-8")) return {PrinterCharset::Utf8, {}};
  return {std::nullopt, std::string("velmarik: ") + kSettingName + " must be CP437 or UTF-8, not \"" +
                            ShownOnOneLine(text) + "\""};
}

PrinterCharset ChoosePrinterCharset(std::optional<PrinterCharset> setting, bool is_command,
                                    bool locale_is_utf8) {
  if (setting) return *setting;
  return is_command && locale_is_utf8 ? PrinterCharset::Utf8 : PrinterCharset::Cp437;
}

void AppendInCharset(PrinterCharset charset, const std::uint8_t* data, std::size_t size,
                     std::string& out) {
  if (charset == PrinterCharset::Cp437) {
    out.append(reinterpret_cast<const char*>(data), size);
    return;
  }
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 128) {
      out += static_cast<char>(data[i]);
    } else {
      out += Cp437Utf8(data[i]);
    }
  }
}

void WriteToPrinter(int fd, const std::uint8_t* data, std::size_t size, std::chrono::milliseconds time_limit,
                    const std::function<void()>& between_waits) {
  using Clock = std::chrono::steady_clock;
  // A reader that has gone makes the write fail with EPIPE, which is reported as an
  // error: the program ignores SIGPIPE (InstallSignalHandlers).
  Clock::time_point deadline = Clock::now() + time_limit;
  bool poll_said_ready = false;
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
      deadline = Clock::now() + time_limit;
      poll_said_ready = false;
      continue;
    }
    int error = written < 0 ? errno : EAGAIN;
    if (error == EINTR) {
      CheckStopRequest();
      continue;
    }
    if (error != EAGAIN && error != EWOULDBLOCK && error != EBUSY) {
      RunTimeError(PrinterWriteErrorNumber(error, fd));
    }
    // A stop asked for while the write waits is honoured at once.
    CheckStopRequest();
    Clock::time_point now = Clock::now();
    if (now >= deadline) RunTimeError(kDeviceTimeout);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    int wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, 50));
    if (poll_said_ready) {
      // Some printer drivers report a device as always ready to poll; a short
      // sleep keeps the retries from spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait_ms, 10)));
      poll_said_ready = false;
      continue;
    }
    // At every round, at most 50 ms apart: a command that says much while it does
    // not read has its error output drained, so that it never stalls on it.
    if (between_waits) between_waits();
    // The program's one wait, which an ending signal ends at once.
    const WaitResult waited = WaitForDescriptor(fd, Readiness::Writable, wait_ms);
    if (waited == WaitResult::Woken) continue;
    poll_said_ready = waited == WaitResult::Ready;
  }
}

// PathPrinter.

PathPrinter::PathPrinter(std::string path, std::chrono::milliseconds time_limit,
                         PrinterCharset charset)
    : path_(std::move(path)), time_limit_(time_limit), charset_(charset) {}

PathPrinter::~PathPrinter() { Close(); }

void PathPrinter::Open() {
  if (fd_ >= 0) return;
  int flags = O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // A missing device under /dev/ means there is no printer; creating a plain
  // file there would hide that.
  if (!std::string_view(path_).starts_with("/dev/")) flags |= O_CREAT;
  int fd = OpenRetrying(path_.c_str(), flags, 0666);
  if (fd < 0) RunTimeError(kDeviceUnavailable);
  struct stat status {};
  if (fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
    close(fd);
    RunTimeError(kDeviceUnavailable);
  }
  fd_ = fd;
  regular_file_ = S_ISREG(status.st_mode);
  if (regular_file_) {
    writer_ = std::make_unique<BackgroundWriter>(fd_, time_limit_, kFileBlock);
    // No thread to be had: the writes are made as they come.
    if (!writer_->Running()) writer_.reset();
  }
}

void PathPrinter::Write(const std::uint8_t* data, std::size_t size) {
  Open();
  if (writer_) {
    std::string& block = writer_->NextBlock();
    AppendInCharset(charset_, data, size, block);
    if (block.size() >= kFileBlock) writer_->Hand();
    return;
  }
  if (charset_ == PrinterCharset::Cp437) {
    WriteToPrinter(fd_, data, size, time_limit_);
    return;
  }
  encoded_.clear();
  AppendInCharset(charset_, data, size, encoded_);
  WriteToPrinter(fd_, reinterpret_cast<const std::uint8_t*>(encoded_.data()), encoded_.size(),
           time_limit_);
}

void PathPrinter::Drain() {
  if (writer_) {
    writer_->Hand();
    writer_->Wait();
  }
}

void PathPrinter::Close() {
  if (fd_ < 0) return;
  // What the thread has in hand still goes to the file; the program is ending, so
  // a failure of it is not reported.
  if (writer_) {
    try {
      writer_->Hand();
    } catch (const ProgramStop&) {
    }
  }
  writer_.reset();
  close(fd_);
  fd_ = -1;
}

// NoPrinter.

void NoPrinter::Open() { RunTimeError(kDeviceUnavailable); }

// The destination of VELMARIK_PRINTER.

std::unique_ptr<PrinterDevice> MakePrinterDevice(const char* destination,
                                                 std::optional<PrinterCharset> charset) {
  std::string value = destination == nullptr ? std::string() : std::string(destination);
  if (value.empty()) value = DefaultPrinterDestination(LookUpPrinterHostFacts());
  if (value.empty()) return std::make_unique<NoPrinter>();
  const bool is_command = value.front() == '|';
  const PrinterCharset chosen = ChoosePrinterCharset(charset, is_command, HostUsesUtf8());
  if (is_command) {
    return std::make_unique<CommandPrinter>(value.substr(1), kPrinterTimeLimit, chosen);
  }
  return std::make_unique<PathPrinter>(value, kPrinterTimeLimit, chosen);
}

}  // namespace velmarik
