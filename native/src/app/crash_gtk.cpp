#include "app/crash_gtk.h"

#include <glib.h>

#include <csignal>

#include "shell/crash.h"
#include "shell/user_dirs.h"

namespace tovalune::app {

namespace {

// An exception that leaves a noexcept function ends the process through the terminate hook,
// exactly as an uncaught failure in the shell would.
void fail_uncaught() noexcept { shell::fail("forced failure for a driven test"); }

gboolean crash_with_exception(gpointer) {
  fail_uncaught();
  return G_SOURCE_REMOVE;
}

gboolean crash_with_signal(gpointer) {
  std::raise(SIGSEGV);
  return G_SOURCE_REMOVE;
}

}  // namespace

void start_crash_watch() {
  if (auto dir = shell::config_dir()) shell::watch(*dir / "last-failure.txt");
}

void register_crash_commands(shell::CommandSet& commands) {
  commands.handle("crash_take", [](const nlohmann::json&) -> shell::Reply {
    auto record = shell::crash_take();
    if (!record) return nullptr;
    return *record;
  });
}

void register_crash_test(shell::CommandSet& commands) {
  commands.handle("crash_test", [](const nlohmann::json& args) -> shell::Reply {
    const auto kind = args.at("kind").get<std::string>();
    // A moment later, so that the reply reaches the page first.
    constexpr guint kDelayMs = 300;
    if (kind == "exception")
      g_timeout_add(kDelayMs, crash_with_exception, nullptr);
    else if (kind == "signal")
      g_timeout_add(kDelayMs, crash_with_signal, nullptr);
    else
      throw std::runtime_error("crash_test: kind must be \"exception\" or \"signal\"");
    return nullptr;
  });
}

}  // namespace tovalune::app
