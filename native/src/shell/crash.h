// The crash record: a one-line account of a native failure, written at the moment it happens
// to a file in the configuration folder and read (once) by the pages at the next start.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovalune::shell {

// The record never exceeds this many bytes.
inline constexpr std::size_t kCrashRecordLimit = 600;

// The one exception type for internal failures: it carries where it was raised, so the crash
// record names the throw site rather than the point where the process gave up.
class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message,
                   std::source_location where = std::source_location::current())
      : std::runtime_error(message), where_(where) {}
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] inline void fail(const std::string& message,
                              std::source_location where = std::source_location::current()) {
  throw Failure(message, where);
}

// The length of the longest prefix of text[0, size) that fits in limit bytes and does not split
// a UTF-8 sequence. Safe to call from a signal handler.
std::size_t utf8_cut(const char* text, std::size_t size, std::size_t limit) noexcept;

// message + " (" + file name + ":" + line + ", " + thread + ")", cut to kCrashRecordLimit bytes.
// Only the last component of file is used.
std::string crash_record(std::string_view message, std::string_view file, unsigned line,
                         std::string_view thread);

// The failure's message, or "an unknown failure" when it carries no text.
std::string text_of(std::exception_ptr failure);

// Installs the crash hook (uncaught exceptions and the fatal signals) writing to path. The first
// call's path is kept; the hooks installed before run after the record is written.
void watch(const std::filesystem::path& path);

// The record's text, or nullopt; the file is deleted once read. A blank record counts as none.
std::optional<std::string> take_crash_record(const std::filesystem::path& path);

// take_crash_record on the watched path; nullopt while nothing is watched.
std::optional<std::string> crash_take();

}  // namespace tovalune::shell
