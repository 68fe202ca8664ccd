// The per-user directories of the application, resolved from the XDG base directories.
// Nothing is created here: each user of a directory creates it when it first needs it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tovalune::shell {

// Reads an environment variable; returns nullopt when it is unset.
using EnvLookup = std::optional<std::string> (*)(const char* name);

std::optional<std::string> process_env(const char* name);

// $XDG_CONFIG_HOME/in.zarvo.tovalune, else $HOME/.config/in.zarvo.tovalune. An empty or
// relative XDG_CONFIG_HOME is ignored, as the XDG rules say. nullopt when neither resolves.
std::optional<std::filesystem::path> config_dir(EnvLookup env = process_env);

// $XDG_CACHE_HOME/in.zarvo.tovalune, else $HOME/.cache/in.zarvo.tovalune.
std::optional<std::filesystem::path> cache_dir(EnvLookup env = process_env);

}  // namespace tovalune::shell
