#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tovalune::server {

// How the server runs. Flags win over the environment; the coach's key comes from the
// environment only, so it never shows in a process list.
struct Config {
  std::string listen = "127.0.0.1:8787";
  std::filesystem::path data;
  std::string speaker = "espeak";         // "espeak" or "off"
  std::string listener = "pocketsphinx";  // "pocketsphinx" or "off"
  std::string coach = "auto";             // "auto", "offline", "upstream" or "off"
  std::string coach_url;
  std::string coach_model = "gpt-4o-mini";
  std::string coach_key;
  std::string sphinx_model;
  std::string course_sentences;  // "" for the one the build made
  int listeners = 0;             // decoders at once; 0 for one per core, at most 8
  int prompt_weight = 0;         // 0 for the recogniser's own
  std::vector<std::string> allowed_origins;
  bool new_token = false;
  bool help = false;

  // The coach that "auto" means: upstream when a service URL is set.
  std::string coach_mode() const;
};

using EnvLookup = std::function<const char*(const char*)>;

// Reads the flags (without the program name) and the environment; throws
// std::invalid_argument with a sentence for the learner's shell.
Config parse_config(const std::vector<std::string>& args, const EnvLookup& env);

// The settings as printed at start: everything but the key, of which only its presence.
std::string describe(const Config& config);

extern const char* const kUsage;

}  // namespace tovalune::server
