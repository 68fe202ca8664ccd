/*
 * Builds the per-user configuration and cache folders from one shared search, which tries the XDG
 * variable first and HOME second. Variables are read through the lookup the caller passes, so a
 * test can supply its own environment.
 */
#include "shell/user_dirs.h"

#include <cstdlib>

#include "shell/identity.h"

namespace tovalune::shell {

namespace {

std::optional<std::filesystem::path> resolve(EnvLookup env, const char* xdg_var,
                                             const char* home_fallback) {
  if (auto xdg = env(xdg_var); xdg && !xdg->empty() && xdg->front() == '/') {
    return std::filesystem::path(*xdg) / kIdentifier;
  }
  if (auto home = env("HOME"); home && !home->empty() && home->front() == '/') {
    return std::filesystem::path(*home) / home_fallback / kIdentifier;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
  // getenv's pointer can go stale when the environment changes, so the text is copied.
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> config_dir(EnvLookup env) {
  return resolve(env, "XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> cache_dir(EnvLookup env) {
  return resolve(env, "XDG_CACHE_HOME", ".cache");
}

}  // namespace tovalune::shell
