/*
 * Checks how a failure becomes one short text record in a file, and how that record is later taken
 * exactly once. The formatting, cutting and naming helpers are called directly. The fatal paths
 * end the process, so those tests run a body through in_child, judge the wait status and then read
 * what the child left on disk. Parent and child share only the path of that file, and watch is
 * called in the child alone, so the test runner itself is never being watched.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

#include "shell/crash.h"
#include "test_dir.h"

namespace {

namespace fs = std::filesystem;
using tovalune::shell::crash_record;
using tovalune::shell::kCrashRecordLimit;
using tovalune::shell::take_crash_record;

void write_file(const fs::path& path, const std::string& text) {
  // An ofstream does not create missing directories and would fail without a word, so the parent
  // comes first.
  fs::create_directories(path.parent_path());
  // The unnamed stream is closed at the end of this statement, so the bytes can be read back as
  // soon as the function returns.
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CrashRecord, FormatsAndCuts) {
  const std::string long_ascii(700, 'x');
  // "é" is two bytes; placed so that its first byte is byte 599 of the record.
  const std::string straddling = std::string(599, 'a') + "\xC3\xA9" + "tail";
  struct Case {
    std::string message, file;
    unsigned line;
    std::string thread, expected;
  };
  // The file is cut to its last component at either kind of slash, and an empty message still
  // leaves the space before the bracket. The limit covers the whole record, so a message of 700
  // bytes pushes the location out entirely. In the last row a cut at 600 would keep half of the
  // two-byte character, so the record ends at 599.
  const std::vector<Case> cases = {
      {"boom", "/src/native/F.cpp", 12, "main", "boom (F.cpp:12, main)"},
      {"", "F", 3, "a thread", " (F:3, a thread)"},
      {"boom", "C:\\dir\\F.cpp", 7, "worker", "boom (F.cpp:7, worker)"},
      {long_ascii, "F", 1, "main", std::string(600, 'x')},
      {straddling, "F", 1, "main", std::string(599, 'a')},
  };
  for (const auto& c : cases) {
    auto record = crash_record(c.message, c.file, c.line, c.thread);
    EXPECT_EQ(record, c.expected) << c.message.substr(0, 20);
    EXPECT_LE(record.size(), kCrashRecordLimit);
  }
}

TEST(CrashRecord, CutKeepsWholeCharacters) {
  // Three-byte characters: 600 is not a multiple of three's boundary after one ASCII byte.
  std::string text = "a";
  for (int i = 0; i < 300; ++i) text += "\xE2\x82\xAC";  // €
  // The result is a byte count, not a character count. One more character would end at byte 601,
  // past the limit.
  auto n = tovalune::shell::utf8_cut(text.data(), text.size(), 600);
  EXPECT_EQ(n, 598u);  // 1 + 199 * 3
  // Text shorter than the limit keeps its full length.
  EXPECT_EQ(tovalune::shell::utf8_cut(text.data(), 10, 600), 10u);
}

TEST(CrashRecord, TextOfNamesTheFailure) {
  using tovalune::shell::text_of;
  EXPECT_EQ(text_of(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
  EXPECT_EQ(text_of(std::make_exception_ptr(std::string("plain"))), "plain");
  // A thrown value that is neither an exception nor a string has no text to show, so a fixed
  // phrase stands in. A null pointer gets the same phrase; rethrowing it to find out more would be
  // undefined behaviour.
  EXPECT_EQ(text_of(std::make_exception_ptr(42)), "an unknown failure");
  EXPECT_EQ(text_of(nullptr), "an unknown failure");
}

TEST(CrashTake, ReadsOnceThenNothing) {
  auto file = tovalune::testing::fresh_test_dir("crash") / "last-failure.txt";
  // A missing file is the normal case of no earlier failure, so it gives nullopt and does not
  // throw.
  EXPECT_EQ(take_crash_record(file), std::nullopt);
  write_file(file, "boom (F:12, main)");
  EXPECT_EQ(take_crash_record(file), "boom (F:12, main)");
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(take_crash_record(file), std::nullopt);
}

TEST(CrashTake, BlankRecordIsNoneAndDeleted) {
  auto file = tovalune::testing::fresh_test_dir("crash") / "last-failure.txt";
  for (const std::string blank : {"", "  \n\t\r\n "}) {
    write_file(file, blank);
    EXPECT_EQ(take_crash_record(file), std::nullopt);
    EXPECT_FALSE(fs::exists(file));
  }
  // Not trimmed when there is text.
  write_file(file, " boom\n");
  EXPECT_EQ(take_crash_record(file), " boom\n");
}

// Runs body in a child process and gives its wait status. An exception leaving body is not
// caught by the test framework there: it ends the child through terminate, as in the app.
template <typename Body>
int in_child(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // The noexcept lambda turns an escaping exception into std::terminate. Without it the
    // exception would unwind into the test framework's copy in the child. The _exit after it ends
    // a body that returned, without running the parent's exit handlers a second time.
    [&]() noexcept { body(); }();
    ::_exit(0);
  }
  // Waiting here also means that the child's file is complete before the caller looks at it.
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(CrashWatch, NothingWatchedGivesNull) {
  auto file = tovalune::testing::fresh_test_dir("crash") / "last-failure.txt";
  write_file(file, "boom (F:1, main)");
  // A fresh process that never called watch: crash_take answers null and leaves files alone.
  int status = in_child([] { ::_exit(tovalune::shell::crash_take().has_value() ? 1 : 0); });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(fs::exists(file));
}

TEST(CrashWatch, UncaughtFailureLeavesRecordAndAborts) {
  auto dir = tovalune::testing::fresh_test_dir("crash");
  // Nothing in this test creates the nested directory, so a record can appear there only if the
  // watched process makes it.
  auto file = dir / "nested" / "last-failure.txt";
  int status = in_child([&] {
    tovalune::shell::watch(file);
    tovalune::shell::watch(dir / "other.txt");  // the first path stays
    throw std::runtime_error("boom");
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  // std::terminate ends in abort, so the parent must still see SIGABRT after the record was
  // written.
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  // A plain exception has no throw site: the record names the point where the process gave up.
  auto record = take_crash_record(file);
  ASSERT_TRUE(record.has_value());
  // rfind with position 0 matches only at the start, so this is a prefix test that leaves the line
  // number in crash.cpp open.
  EXPECT_EQ(record->rfind("boom (crash.cpp:", 0), 0u) << *record;
  EXPECT_TRUE(record->ends_with(", main)")) << *record;
  EXPECT_FALSE(fs::exists(dir / "other.txt"));
}

TEST(CrashWatch, RecordsTheThrowSiteOfOurFailure) {
  auto file = tovalune::testing::fresh_test_dir("crash") / "last-failure.txt";
  // Must equal the line of the fail call, three lines below this one. Adding or removing a line in
  // between, even a comment, breaks the expected text. The exception leaves the thread's function
  // uncaught, which ends the process before join returns.
  const unsigned line = __LINE__ + 3;
  int status = in_child([&] {
    tovalune::shell::watch(file);
    std::thread([] { tovalune::shell::fail("from a worker"); }).join();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(take_crash_record(file),
            "from a worker (shell_crash_test.cpp:" + std::to_string(line) + ", a thread)");
}

TEST(CrashWatch, ForeignExceptionHasEmptyMessage) {
  auto file = tovalune::testing::fresh_test_dir("crash") / "last-failure.txt";
  int status = in_child([&] {
    tovalune::shell::watch(file);
    // An int carries no text. The record then starts with the space before the bracket, unlike
    // text_of, which gives a phrase for the same value.
    throw 42;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  auto record = take_crash_record(file);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->rfind(" (crash.cpp:", 0), 0u) << *record;
}

TEST(CrashWatch, FatalSignalLeavesRecordAndStillKills) {
  auto file = tovalune::testing::fresh_test_dir("crash") / "last-failure.txt";
  int status = in_child([&] {
    tovalune::shell::watch(file);
    // volatile keeps the compiler from dropping the store through a null pointer, so the fault
    // really happens.
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  // Recording must not swallow the signal: the parent has to see SIGSEGV itself, not a normal exit
  // or another signal.
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  auto record = take_crash_record(file);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->rfind("SIGSEGV (crash.cpp:", 0), 0u) << *record;
  EXPECT_TRUE(record->ends_with(", main)")) << *record;
}

TEST(CrashWatch, NamedThreadIsNamed) {
  auto file = tovalune::testing::fresh_test_dir("crash") / "last-failure.txt";
  int status = in_child([&] {
    tovalune::shell::watch(file);
    std::thread([] {
      ::pthread_setname_np(::pthread_self(), "reader");
      // raise signals the calling thread, so the failure belongs to the thread named just above
      // and not to main.
      std::raise(SIGFPE);
    }).join();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGFPE);
  auto record = take_crash_record(file);
  ASSERT_TRUE(record.has_value());
  EXPECT_TRUE(record->starts_with("SIGFPE (")) << *record;
  EXPECT_TRUE(record->ends_with(", reader)")) << *record;
}

TEST(CrashWatch, NewerFailureReplacesRecord) {
  auto file = tovalune::testing::fresh_test_dir("crash") / "last-failure.txt";
  // The old text is longer than a new record may be. If it were kept or appended to, the file
  // would still begin with its letters.
  write_file(file, std::string(900, 'o'));
  int status = in_child([&] {
    tovalune::shell::watch(file);
    std::abort();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  auto record = read_file(file);
  EXPECT_TRUE(record.starts_with("SIGABRT (")) << record;
}

}  // namespace
