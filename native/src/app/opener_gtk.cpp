/*
 * Opens an address through the desktop's default handler and falls back to the xdg-open and gio
 * programs, in that order, when GLib can't launch one. Both public ways in pass the address
 * through the same check before anything is launched. They differ in the fallback: open is content
 * once a program has started, while open_and_wait blocks until it ends and judges its exit status.
 */
#include "app/opener_gtk.h"

#include <gio/gio.h>

#include <optional>
#include <stdexcept>
#include <utility>

#include "shell/url_policy.h"

namespace tovalune::app {

namespace {

// Runs a program with the address as its own argument (no shell, no command string).
bool spawn(const char* program, const char* subcommand, const std::string& url) {
  // The last slot stays null in both forms, as the spawn call needs to find the end: {"xdg-open",
  // url, null, null} or {"gio", "open", url, null}.
  const gchar* argv[4] = {program, subcommand, nullptr, nullptr};
  if (subcommand == nullptr) {
    argv[1] = url.c_str();
  } else {
    argv[2] = url.c_str();
  }
  // True means only that the program was found on the PATH and started; how it ends is not seen
  // here.
  return g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                       nullptr, nullptr, nullptr);
}

// Runs a program with the address as its own argument to its end; nullopt when it exited with
// success, the reason otherwise.
std::optional<std::string> run_to_end(const char* program, const char* subcommand,
                                      const std::string& url) {
  const gchar* argv[4] = {program, subcommand, nullptr, nullptr};
  if (subcommand == nullptr) {
    argv[1] = url.c_str();
  } else {
    argv[2] = url.c_str();
  }
  GError* error = nullptr;
  gint status = 0;
  // False here means the program never ran to a status, for instance because it isn't installed.
  // Its output is discarded, so the reason comes from GLib.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                G_SPAWN_STDERR_TO_DEV_NULL),
                    nullptr, nullptr, nullptr, nullptr, &status, &error)) {
    std::string reason = error->message;
    g_error_free(error);
    return reason;
  }
  // A non-zero exit or a death by signal sets the error, whose text gets the program's name in
  // front.
  if (g_spawn_check_wait_status(status, &error)) return std::nullopt;
  std::string reason = std::string(program) + ": " + error->message;
  g_error_free(error);
  return reason;
}

}  // namespace

void UrlOpener::check(const std::string& url) const {
  // The length is tested first, so an oversized address is turned down before the policy looks at
  // it.
  if (url.size() > shell::kMaxUrlBytes) {
    throw std::runtime_error("opener: the address is longer than " +
                             std::to_string(shell::kMaxUrlBytes) + " bytes");
  }
  if (!shell::may_open(url, account_url_)) {
    throw std::runtime_error(
        "opener: only http, https, mailto and tel addresses without hidden characters can be "
        "opened");
  }
}

void UrlOpener::open(const std::string& url) const {
  check(url);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return;
  // The text is copied before the error is freed, because it is still needed if both fallbacks
  // fail.
  std::string reason = error ? error->message : "no handler";
  g_clear_error(&error);
  if (spawn("xdg-open", nullptr, url) || spawn("gio", "open", url)) return;
  throw std::runtime_error("opener: could not open " + shell::shortened(url, 200) + ": " + reason);
}

void UrlOpener::open_and_wait(const std::string& url) const {
  check(url);
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return;
  std::string reason = error ? error->message : "no handler";
  g_clear_error(&error);
  for (auto [program, subcommand] : {std::pair<const char*, const char*>{"xdg-open", nullptr},
                                     std::pair<const char*, const char*>{"gio", "open"}}) {
    auto failed = run_to_end(program, subcommand, url);
    if (!failed) return;
    // Each failure replaces the one before, so if gio also fails its reason is the one thrown, not
    // GLib's or xdg-open's.
    reason = *failed;
  }
  throw std::runtime_error(reason);
}

}  // namespace tovalune::app
