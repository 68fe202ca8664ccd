#include "shell/crash.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tovalune::shell {

namespace {

constexpr std::array kFatalSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything the signal handler needs is prepared here by watch(): it may not allocate.
std::atomic<bool> g_watching{false};
std::filesystem::path g_file;
char g_path[4096];
char g_main_name[17];
// Set once the terminate hook has written its record, so that the abort which follows it
// does not replace the record with a plain "SIGABRT".
std::atomic<bool> g_terminate_recorded{false};
std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous_actions[NSIG];
// Room for the handler when the failure is a stack overflow.
alignas(16) char g_signal_stack[64 * 1024];

std::size_t length_of(const char* text) noexcept {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}

// A fixed buffer for building a record without allocating.
struct RecordBuffer {
  char data[1024];
  std::size_t size = 0;
  void add(const char* text, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n && size < sizeof data; ++i) data[size++] = text[i];
  }
  void add(const char* text) noexcept { add(text, length_of(text)); }
  void add_number(unsigned value) noexcept {
    char digits[12];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) add(&digits[--n], 1);
  }
};

const char* base_name(const char* file) noexcept {
  const char* last = file;
  for (const char* p = file; *p != '\0'; ++p)
    if (*p == '/' || *p == '\\') last = p + 1;
  return last;
}

// The failing thread's name: "main" for the main thread; a thread never named carries the
// process's own name, and is "a thread".
void thread_name(char (&out)[17]) noexcept {
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) {
    std::memcpy(out, "main", 5);
    return;
  }
  char name[17] = {};
  if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == '\0' ||
      std::strcmp(name, g_main_name) == 0) {
    std::memcpy(out, "a thread", 9);
    return;
  }
  std::memcpy(out, name, sizeof name);
}

void build_record(RecordBuffer& buffer, const char* message, std::size_t message_size,
                  const char* file, unsigned line, const char* thread) noexcept {
  buffer.add(message, message_size);
  buffer.add(" (");
  buffer.add(base_name(file));
  buffer.add(":");
  buffer.add_number(line);
  buffer.add(", ");
  buffer.add(thread);
  buffer.add(")");
}

// Creates the record's folder and replaces the file's content; every failure is ignored.
// Only async-signal-safe calls.
void write_record(const char* text, std::size_t size) noexcept {
  char folder[sizeof g_path];
  std::size_t n = length_of(g_path);
  for (std::size_t i = 1; i < n; ++i) {
    if (g_path[i] != '/') continue;
    std::memcpy(folder, g_path, i);
    folder[i] = '\0';
    ::mkdir(folder, 0700);
  }
  int fd = ::open(g_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < size) {
    ssize_t wrote = ::write(fd, text + done, size - done);
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  ::close(fd);
}

std::optional<std::string> message_of(const std::exception_ptr& failure) {
  if (!failure) return std::nullopt;
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    if (text != nullptr) return std::string(text);
  } catch (...) {
  }
  return std::nullopt;
}

void on_terminate() noexcept {
  if (g_watching.load()) {
    // Where the process gave up, unless our own throw helper said where the failure began.
    auto here = std::source_location::current();
    const char* file = here.file_name();
    unsigned line = here.line();
    std::string message;
    try {
      auto failure = std::current_exception();
      message = message_of(failure).value_or("");
      if (failure) {
        try {
          std::rethrow_exception(failure);
        } catch (const Failure& f) {
          file = f.where().file_name();
          line = f.where().line();
        } catch (...) {
        }
      }
      char thread[17];
      thread_name(thread);
      std::string record = crash_record(message, file, line, thread);
      write_record(record.data(), record.size());
      g_terminate_recorded.store(true);
    } catch (...) {
      // The hook never fails itself.
    }
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

const char* signal_name(int signal) noexcept {
  switch (signal) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    case SIGABRT:
      return "SIGABRT";
  }
  return "";
}

void on_signal(int signal, siginfo_t*, void*) {
  if (g_watching.load() && !(signal == SIGABRT && g_terminate_recorded.load())) {
    char thread[17];
    thread_name(thread);
    RecordBuffer buffer;
    const char* name = signal_name(signal);
    build_record(buffer, name, length_of(name), __FILE__, __LINE__, thread);
    write_record(buffer.data, utf8_cut(buffer.data, buffer.size, kCrashRecordLimit));
  }
  // The previous action (the default one: the process ends by this signal) takes over once
  // this handler returns and the re-raised signal is delivered.
  ::sigaction(signal, &g_previous_actions[signal], nullptr);
  ::raise(signal);
}

}  // namespace

std::size_t utf8_cut(const char* text, std::size_t size, std::size_t limit) noexcept {
  if (size <= limit) return size;
  std::size_t cut = limit;
  // Byte `cut` is the first one left out; it must start a character, not continue one.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

std::string crash_record(std::string_view message, std::string_view file, unsigned line,
                         std::string_view thread) {
  auto slash = file.find_last_of("/\\");
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  std::string record;
  record.reserve(message.size() + file.size() + thread.size() + 20);
  record.append(message).append(" (").append(file).append(":");
  record.append(std::to_string(line)).append(", ").append(thread).append(")");
  record.resize(utf8_cut(record.data(), record.size(), kCrashRecordLimit));
  return record;
}

std::string text_of(std::exception_ptr failure) {
  return message_of(failure).value_or("an unknown failure");
}

void watch(const std::filesystem::path& path) {
  if (!g_watching.load()) {
    const std::string text = path.string();
    if (text.empty() || text.size() >= sizeof g_path) return;
    std::memcpy(g_path, text.c_str(), text.size() + 1);
    g_file = path;
    ::prctl(PR_GET_NAME, g_main_name, 0, 0, 0);
    g_watching.store(true);
  }
  // A second call keeps the first path and does not chain the hooks onto themselves.
  static bool installed = false;
  if (installed) return;
  installed = true;

  stack_t stack{};
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
  ::sigaltstack(&stack, nullptr);

  g_previous_terminate = std::set_terminate(on_terminate);
  for (int signal : kFatalSignals) {
    struct sigaction action {};
    action.sa_sigaction = on_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, &g_previous_actions[signal]);
  }
}

std::optional<std::string> take_crash_record(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  in.close();
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  const std::string record = text.str();
  if (record.find_first_not_of(" \t\r\n\f\v") == std::string::npos) return std::nullopt;
  return record;
}

std::optional<std::string> crash_take() {
  if (!g_watching.load()) return std::nullopt;
  try {
    return take_crash_record(g_file);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tovalune::shell
