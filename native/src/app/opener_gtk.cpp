#include "app/opener_gtk.h"

#include <gio/gio.h>

#include <stdexcept>

#include "shell/url_policy.h"

namespace tovalune::app {

namespace {

// Runs a program with the address as its own argument (no shell, no command string).
bool spawn(const char* program, const char* subcommand, const std::string& url) {
  const gchar* argv[4] = {program, subcommand, nullptr, nullptr};
  if (subcommand == nullptr) {
    argv[1] = url.c_str();
  } else {
    argv[2] = url.c_str();
  }
  return g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                       nullptr, nullptr, nullptr);
}

}  // namespace

void UrlOpener::open(const std::string& url) const {
  if (url.size() > shell::kMaxUrlBytes) {
    throw std::runtime_error("opener: the address is longer than " +
                             std::to_string(shell::kMaxUrlBytes) + " bytes");
  }
  if (!shell::may_open(url, account_url_)) {
    throw std::runtime_error(
        "opener: only http, https, mailto and tel addresses without hidden characters can be "
        "opened");
  }
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return;
  std::string reason = error ? error->message : "no handler";
  g_clear_error(&error);
  if (spawn("xdg-open", nullptr, url) || spawn("gio", "open", url)) return;
  throw std::runtime_error("opener: could not open " + shell::shortened(url, 200) + ": " + reason);
}

}  // namespace tovalune::app
