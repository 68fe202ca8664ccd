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
  std::string listener = "pocketsphinx";  // "pocketsphinx", "upstream" or "off"
  std::string listener_url;
  std::string listener_model = "whisper-1";
  std::string listener_key;
  std::string coach = "auto";  // "auto", "offline", "upstream" or "off"
  std::string coach_url;
  std::string coach_model = "gpt-4o-mini";
  std::string coach_key;
  std::string sphinx_model;
  std::string course_sentences;  // "" for the one the build made
  int listeners = 0;             // decoders at once; 0 for one per core, at most 8
  int prompt_weight = 0;         // 0 for the recogniser's own
  std::vector<std::string> allowed_origins;
  size_t workers = 0;  // speaker processes and decoders each; 0 is one per core (2 to 16)
  bool new_token = false;
  // The account platform: off unless asked for; its store is SQLite in the data folder
  // unless a PostgreSQL URL is given (without a password in a flag: use the environment
  // or libpq's password file).
  bool accounts = false;
  std::string database;      // "postgresql://..." or empty for <data>/accounts.db
  std::string accounts_url;  // the sign-in site's public origin; empty: the listen address
  bool new_instance = false;
  // The redirect URIs --new-instance registers; empty for the desktop app's own.
  std::vector<std::string> redirect_uris;
  std::string site;      // folder of the built front end to serve as the web page variant
  std::string site_key;  // publishable key of the instance the web page variant signs in to
  bool help = false;

  // The coach that "auto" means: upstream when a service URL is set.
  std::string coach_mode() const;
};

using EnvLookup = std::function<const char*(const char*)>;

// Reads the flags (without the program name) and the environment; throws
// std::invalid_argument with a sentence for the learner's shell.
Config parse_config(const std::vector<std::string>& args, const EnvLookup& env);

// A PostgreSQL URL reduced to its scheme and host, for logs.
std::string database_without_secrets(const std::string& url);

// The settings as printed at start: everything but the key, of which only its presence.
std::string describe(const Config& config);

// The URL with any user name and password replaced by "***", for printing.
std::string url_for_display(const std::string& url);

extern const char* const kUsage;

}  // namespace tovalune::server
