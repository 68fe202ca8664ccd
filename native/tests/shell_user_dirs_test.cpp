/*
 * Runs config_dir and cache_dir against a table of made-up environments, so the real one never
 * matters. Each case loads its variables into g_env, which fake_env reads when the functions under
 * test call it.
 */
#include <gtest/gtest.h>

#include <map>

#include "shell/user_dirs.h"

namespace {

using tovalune::shell::cache_dir;
using tovalune::shell::config_dir;

std::map<std::string, std::string> g_env;

// An unset name gives nullopt while a variable set to "" gives "", so the table can tell the two
// apart.
std::optional<std::string> fake_env(const char* name) {
  auto it = g_env.find(name);
  if (it == g_env.end()) return std::nullopt;
  return it->second;
}

TEST(UserDirs, FollowXdgThenHome) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> config;
    std::optional<std::string> cache;
  };
  const std::vector<Case> cases = {
      {{{"XDG_CONFIG_HOME", "/x/conf"}, {"XDG_CACHE_HOME", "/x/cache"}, {"HOME", "/home/a"}},
       "/x/conf/in.zarvo.tovalune",
       "/x/cache/in.zarvo.tovalune"},
      {{{"HOME", "/home/a"}},
       "/home/a/.config/in.zarvo.tovalune",
       "/home/a/.cache/in.zarvo.tovalune"},
      // Empty and relative XDG values are ignored.
      {{{"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", "rel/cache"}, {"HOME", "/home/b"}},
       "/home/b/.config/in.zarvo.tovalune",
       "/home/b/.cache/in.zarvo.tovalune"},
      {{}, std::nullopt, std::nullopt},
      {{{"HOME", "relative"}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Replaces the whole map, so no variable of the previous case survives into this one.
    g_env = c.env;
    auto conf = config_dir(fake_env);
    auto cache = cache_dir(fake_env);
    EXPECT_EQ(conf ? std::optional<std::string>(conf->string()) : std::nullopt, c.config);
    EXPECT_EQ(cache ? std::optional<std::string>(cache->string()) : std::nullopt, c.cache);
  }
}

}  // namespace
