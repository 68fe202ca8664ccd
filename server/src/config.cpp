/*
 * Builds the server's configuration from the environment and the command line, checks it, and
 * describes it for display. parse_config() reads the environment first and the flags second, so a
 * flag replaces the variable's value, except that origins add up. Checks that join several options
 * run only after all flags are read, which makes the order of flags free. A bad value throws
 * std::invalid_argument with a message naming the option. Text meant for display goes through
 * helpers that remove user names and passwords from URLs.
 */
#include "config.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "accounts/platform.h"
#include "common/text.h"

namespace tovalune::server {

// The defaults and limits in this text are written by hand, so a change to them in the code must
// be repeated here.
const char* const kUsage =
    "usage: tovalune-server [options]\n"
    "  --listen HOST:PORT     address to listen on (TOVALUNE_LISTEN, default 127.0.0.1:8787)\n"
    "  --data DIR             data folder (TOVALUNE_DATA, default "
    "$XDG_DATA_HOME/tovalune-server)\n"
    "  --speaker espeak|off   speech engine (TOVALUNE_SPEAKER)\n"
    "  --listener pocketsphinx|upstream|off  transcription engine (TOVALUNE_LISTENER)\n"
    "  --listener-url URL     transcription API root for upstream (TOVALUNE_LISTENER_URL)\n"
    "  --listener-model NAME  its model (TOVALUNE_LISTENER_MODEL, default whisper-1)\n"
    "  --sphinx-model DIR     PocketSphinx model folder (TOVALUNE_SPHINX_MODEL)\n"
    "  --course-sentences FILE  the course's sentences, one a line, for the recogniser\n"
    "                         (TOVALUNE_COURSE_SENTENCES, default the build's)\n"
    "  --listeners N          transcriptions at once (TOVALUNE_LISTENERS, default one per\n"
    "                         core, at most 8)\n"
    "  --prompt-weight N      how many course sentences the expected one weighs\n"
    "                         (TOVALUNE_PROMPT_WEIGHT)\n"
    "  --coach auto|offline|upstream|off  coach (TOVALUNE_COACH; auto: upstream when a URL "
    "is set)\n"
    "  --coach-url URL        chat-completions API root (TOVALUNE_COACH_URL)\n"
    "  --coach-model NAME     model name (TOVALUNE_COACH_MODEL, default gpt-4o-mini)\n"
    "                         the key is read from TOVALUNE_COACH_KEY only\n"
    "  --allow-origin ORIGIN  another web origin that may call the API (repeatable;\n"
    "                         TOVALUNE_ALLOWED_ORIGINS, comma-separated)\n"
    "  --workers N            speaker processes and decoders each (TOVALUNE_WORKERS, 1 to 64;\n"
    "                         default one per core, 2 to 16)\n"
    "  --new-token            add a bearer token to the data folder, print it, and exit\n"
    "  --accounts on|off      serve the account platform (TOVALUNE_ACCOUNTS, default off)\n"
    "  --database URL         postgresql://... for the platform's store and sync\n"
    "                         (TOVALUNE_DATABASE; default SQLite files in the data folder;\n"
    "                         no password in the flag)\n"
    "  --accounts-url URL     public origin of the sign-in site (TOVALUNE_ACCOUNTS_URL)\n"
    "  --new-instance         register an app instance, print its keys, and exit\n"
    "  --redirect-uri URI     a redirect URI of that instance (repeatable; default\n"
    "                         tovalune://auth and http://127.0.0.1:47823/auth)\n"
    "  --site DIR             serve the built front end (build/web) as the web page app\n"
    "  --site-key KEY         the publishable key its sign-in uses (TOVALUNE_SITE_KEY)\n"
    "  --help                 this text\n";

namespace {

// Returns quietly on an exact match, case included. Otherwise the message lists all the choices,
// so a new choice only has to be added at the call.
void check_choice(const std::string& flag, const std::string& value,
                  std::initializer_list<const char*> choices) {
  for (const char* c : choices) {
    if (value == c) return;
  }
  std::string list;
  for (const char* c : choices) list += (list.empty() ? "" : ", ") + std::string(c);
  throw std::invalid_argument(flag + " must be one of " + list + ", not \"" + value + "\"");
}

// A flag's whole number within its bounds, or 0 when it was not given.
int whole_number(const std::string& flag, const std::optional<std::string>& given, int low,
                 int high) {
  // 0 can mean "not given" because callers pass a lower bound of 1, so no accepted number is 0.
  if (!given) return 0;
  const std::string& text = *given;
  size_t used = 0;
  // Starts just below the range so that a failed conversion is refused below. This matters for an
  // empty text, where the used length and the size are both 0 and only the range test catches it.
  int n = low - 1;
  try {
    n = std::stoi(text, &used);
  } catch (const std::exception&) {
  }
  // The used length must cover the whole text, otherwise "8x" would pass as 8. A number too large
  // for an int makes stoi throw and ends here too.
  if (used != text.size() || n < low || n > high) {
    throw std::invalid_argument(flag + " must be a whole number from " + std::to_string(low) +
                                " to " + std::to_string(high) + ", not \"" + text + "\"");
  }
  return n;
}

}  // namespace

std::string database_without_secrets(const std::string& url) {
  // Only the host part is shown: user names, passwords and options stay out of the logs.
  size_t scheme = url.find("://");
  // Without a scheme there is no telling which part is the host, so nothing is shown.
  if (scheme == std::string::npos) return "";
  std::string rest = url.substr(scheme + 3);
  size_t at = rest.rfind('@');
  if (at != std::string::npos) rest = rest.substr(at + 1);
  return url.substr(0, scheme + 3) + rest.substr(0, rest.find_first_of("/?"));
}

// Settles "auto" by whether a URL is given. The checks and the description use this result, so
// they agree on the mode.
std::string Config::coach_mode() const {
  if (coach != "auto") return coach;
  return coach_url.empty() ? "offline" : "upstream";
}

Config parse_config(const std::vector<std::string>& args, const EnvLookup& env) {
  Config c;
  // The field's type is left open so that one helper fills plain texts and optional ones. A
  // variable set to an empty text counts as not set and leaves the default.
  auto from_env = [&](const char* name, auto& field) {
    const char* v = env(name);
    if (v != nullptr && *v != '\0') field = v;
  };
  // Kept apart from the configuration so that the fallback folders are looked up only when neither
  // the variable nor the flag names one.
  std::string data;
  from_env("TOVALUNE_LISTEN", c.listen);
  from_env("TOVALUNE_DATA", data);
  from_env("TOVALUNE_SPEAKER", c.speaker);
  from_env("TOVALUNE_LISTENER", c.listener);
  from_env("TOVALUNE_SPHINX_MODEL", c.sphinx_model);
  from_env("TOVALUNE_COURSE_SENTENCES", c.course_sentences);
  // Optional, so that "not given" differs from a given but empty text, which whole_number()
  // refuses.
  std::optional<std::string> listeners, prompt_weight;
  from_env("TOVALUNE_LISTENERS", listeners);
  from_env("TOVALUNE_PROMPT_WEIGHT", prompt_weight);
  from_env("TOVALUNE_COACH", c.coach);
  from_env("TOVALUNE_COACH_URL", c.coach_url);
  from_env("TOVALUNE_COACH_MODEL", c.coach_model);
  from_env("TOVALUNE_COACH_KEY", c.coach_key);
  from_env("TOVALUNE_LISTENER_URL", c.listener_url);
  from_env("TOVALUNE_LISTENER_MODEL", c.listener_model);
  from_env("TOVALUNE_LISTENER_KEY", c.listener_key);
  std::string accounts = "off";
  from_env("TOVALUNE_ACCOUNTS", accounts);
  from_env("TOVALUNE_DATABASE", c.database);
  from_env("TOVALUNE_ACCOUNTS_URL", c.accounts_url);
  from_env("TOVALUNE_SITE_KEY", c.site_key);
  // Held apart from the variable's value because only a URL given as a flag is checked for a
  // password.
  std::string database_flag;
  std::string origins, workers;
  from_env("TOVALUNE_ALLOWED_ORIGINS", origins);
  from_env("TOVALUNE_WORKERS", workers);
  // Done before the flags are read, so each --allow-origin adds to the variable's origins and does
  // not replace them.
  c.allowed_origins = split_trimmed(origins, ",");

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    // Takes the next argument and moves the loop past it, so it must be called once at most for
    // each flag. The argument is taken whatever it looks like, even when it begins with "--".
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw std::invalid_argument(flag + " needs a value");
      return args[++i];
    };
    if (flag == "--listen")
      c.listen = value();
    else if (flag == "--data")
      data = value();
    else if (flag == "--speaker")
      c.speaker = value();
    else if (flag == "--listener")
      c.listener = value();
    else if (flag == "--listener-url")
      c.listener_url = value();
    else if (flag == "--listener-model")
      c.listener_model = value();
    else if (flag == "--sphinx-model")
      c.sphinx_model = value();
    else if (flag == "--course-sentences")
      c.course_sentences = value();
    else if (flag == "--listeners")
      listeners = value();
    else if (flag == "--prompt-weight")
      prompt_weight = value();
    else if (flag == "--coach")
      c.coach = value();
    else if (flag == "--coach-url")
      c.coach_url = value();
    else if (flag == "--coach-model")
      c.coach_model = value();
    else if (flag == "--allow-origin")
      c.allowed_origins.push_back(value());
    else if (flag == "--workers")
      workers = value();
    else if (flag == "--new-token")
      c.new_token = true;
    else if (flag == "--accounts")
      accounts = value();
    else if (flag == "--database")
      database_flag = value();
    else if (flag == "--accounts-url")
      c.accounts_url = value();
    else if (flag == "--new-instance")
      c.new_instance = true;
    else if (flag == "--redirect-uri")
      c.redirect_uris.push_back(value());
    else if (flag == "--site")
      c.site = value();
    else if (flag == "--site-key")
      c.site_key = value();
    else if (flag == "--help" || flag == "-h")
      c.help = true;
    else
      throw std::invalid_argument("unknown option \"" + flag + "\" (see --help)");
  }
  if (!workers.empty()) {
    // At most two digits reach stoul, so it can neither throw nor overflow. Other input, such as
    // "100" or "-1", becomes 0 and is refused by the range test, as is "0" itself.
    bool digits = workers.size() <= 2 && std::all_of(workers.begin(), workers.end(), [](char ch) {
                    return std::isdigit(static_cast<unsigned char>(ch));
                  });
    c.workers = digits ? std::stoul(workers) : 0;
    if (c.workers < 1 || c.workers > 64) {
      throw std::invalid_argument("--workers must be a number from 1 to 64, not \"" + workers +
                                  "\"");
    }
  }
  check_choice("--speaker", c.speaker, {"espeak", "off"});
  check_choice("--listener", c.listener, {"pocketsphinx", "upstream", "off"});
  // The URL may come from the variable or the flag, so this can be judged only now.
  if (c.listener == "upstream" && c.listener_url.empty()) {
    throw std::invalid_argument("--listener upstream needs --listener-url");
  }
  c.listeners = whole_number("--listeners", listeners, 1, 64);
  c.prompt_weight = whole_number("--prompt-weight", prompt_weight, 1, 10000);
  check_choice("--coach", c.coach, {"auto", "offline", "upstream", "off"});
  check_choice("--accounts", accounts, {"on", "off"});
  c.accounts = accounts == "on";
  if (!database_flag.empty()) {
    // A flag shows in every process list: a password belongs in the environment.
    size_t at = database_flag.find('@');
    size_t scheme = database_flag.find("://");
    if (at != std::string::npos && scheme != std::string::npos &&
        database_flag.substr(scheme + 3, at - scheme - 3).find(':') != std::string::npos) {
      throw std::invalid_argument(
          "--database must not hold a password: give it in TOVALUNE_DATABASE or PGPASSFILE");
    }
    // Replaces the variable's URL only once the flag has passed the check.
    c.database = database_flag;
  }
  if (!c.site.empty() && !c.accounts) throw std::invalid_argument("--site needs --accounts on");
  if (!c.redirect_uris.empty() && !c.new_instance) {
    throw std::invalid_argument("--redirect-uri needs --new-instance");
  }
  // The same exception type is thrown again with the flag's name in front, so the user sees which
  // option was wrong.
  for (const auto& uri : c.redirect_uris) {
    try {
      accounts::check_redirect_uri(uri);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(std::string("--redirect-uri: ") + e.what());
    }
  }
  // Covers the variable's value as well as the flag's. An empty one passes, since it selects the
  // SQLite files.
  if (!c.database.empty() && !c.database.starts_with("postgresql://") &&
      !c.database.starts_with("postgres://")) {
    throw std::invalid_argument("--database must be a postgresql:// URL");
  }
  // Only an explicit "upstream" can fail here, because "auto" without a URL has already become
  // "offline".
  if (c.coach_mode() == "upstream" && c.coach_url.empty()) {
    throw std::invalid_argument("--coach upstream needs --coach-url");
  }
  // The data folder given by flag or variable comes first and is used exactly as given. The other
  // two are base folders, so the server's own name is added: a HOME of /home/ann gives
  // /home/ann/.local/share/tovalune-server.
  if (!data.empty()) {
    c.data = data;
  } else if (const char* xdg = env("XDG_DATA_HOME"); xdg != nullptr && *xdg != '\0') {
    c.data = std::filesystem::path(xdg) / "tovalune-server";
  } else if (const char* home = env("HOME"); home != nullptr && *home != '\0') {
    c.data = std::filesystem::path(home) / ".local/share/tovalune-server";
  } else {
    throw std::invalid_argument("no data folder: give --data");
  }
  return c;
}

std::string url_for_display(const std::string& url) {
  size_t scheme_end = url.find("://");
  size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  // The host part ends at the first of these marks, so an "@" later in the path or query is not
  // mistaken for the end of a user name.
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
  size_t at = authority.rfind('@');
  if (at == std::string::npos) return url;
  return url.substr(0, start) + "***@" + authority.substr(at + 1) +
         (end == std::string::npos ? "" : url.substr(end));
}

// Shows the settings in force, with the coach's mode already settled. A new setting that holds a
// secret must be shown as the coach's key is, by whether it is set and not by its value.
std::string describe(const Config& c) {
  std::ostringstream out;
  out << "listen " << c.listen << "\n"
      << "data " << c.data.string() << "\n"
      << "speaker " << c.speaker << "\n"
      << "listener " << c.listener << (c.sphinx_model.empty() ? "" : " (" + c.sphinx_model + ")")
      << "\n"
      << "workers " << (c.workers == 0 ? "one per core" : std::to_string(c.workers)) << "\n"
      << "coach " << c.coach_mode();
  if (c.coach_mode() == "upstream") {
    out << " " << url_for_display(c.coach_url) << " model " << c.coach_model << ", key "
        << (c.coach_key.empty() ? "not set" : "set");
  }
  out << "\n";
  // The store and the extra origins get a line only when they apply, so a plain setup prints
  // neither.
  if (c.accounts) {
    out << "accounts on, store "
        << (c.database.empty() ? "sqlite"
                               : "postgresql (" + database_without_secrets(c.database) + ")")
        << "\n";
  }
  if (!c.allowed_origins.empty()) {
    out << "extra origins";
    for (const auto& o : c.allowed_origins) out << " " << o;
    out << "\n";
  }
  return out.str();
}

}  // namespace tovalune::server
