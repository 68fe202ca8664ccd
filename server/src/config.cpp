#include "config.h"

#include <optional>
#include <sstream>
#include <stdexcept>

#include "common/text.h"

namespace tovalune::server {

const char* const kUsage =
    "usage: tovalune-server [options]\n"
    "  --listen HOST:PORT     address to listen on (TOVALUNE_LISTEN, default 127.0.0.1:8787)\n"
    "  --data DIR             data folder (TOVALUNE_DATA, default "
    "$XDG_DATA_HOME/tovalune-server)\n"
    "  --speaker espeak|off   speech engine (TOVALUNE_SPEAKER)\n"
    "  --listener pocketsphinx|off  transcription engine (TOVALUNE_LISTENER)\n"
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
    "  --new-token            add a bearer token to the data folder, print it, and exit\n"
    "  --help                 this text\n";

namespace {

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
  if (!given) return 0;
  const std::string& text = *given;
  size_t used = 0;
  int n = low - 1;
  try {
    n = std::stoi(text, &used);
  } catch (const std::exception&) {
  }
  if (used != text.size() || n < low || n > high) {
    throw std::invalid_argument(flag + " must be a whole number from " + std::to_string(low) +
                                " to " + std::to_string(high) + ", not \"" + text + "\"");
  }
  return n;
}

}  // namespace

std::string Config::coach_mode() const {
  if (coach != "auto") return coach;
  return coach_url.empty() ? "offline" : "upstream";
}

Config parse_config(const std::vector<std::string>& args, const EnvLookup& env) {
  Config c;
  auto from_env = [&](const char* name, auto& field) {
    const char* v = env(name);
    if (v != nullptr && *v != '\0') field = v;
  };
  std::string data;
  from_env("TOVALUNE_LISTEN", c.listen);
  from_env("TOVALUNE_DATA", data);
  from_env("TOVALUNE_SPEAKER", c.speaker);
  from_env("TOVALUNE_LISTENER", c.listener);
  from_env("TOVALUNE_SPHINX_MODEL", c.sphinx_model);
  from_env("TOVALUNE_COURSE_SENTENCES", c.course_sentences);
  std::optional<std::string> listeners, prompt_weight;
  from_env("TOVALUNE_LISTENERS", listeners);
  from_env("TOVALUNE_PROMPT_WEIGHT", prompt_weight);
  from_env("TOVALUNE_COACH", c.coach);
  from_env("TOVALUNE_COACH_URL", c.coach_url);
  from_env("TOVALUNE_COACH_MODEL", c.coach_model);
  from_env("TOVALUNE_COACH_KEY", c.coach_key);
  std::string origins;
  from_env("TOVALUNE_ALLOWED_ORIGINS", origins);
  c.allowed_origins = split_trimmed(origins, ",");

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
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
    else if (flag == "--new-token")
      c.new_token = true;
    else if (flag == "--help" || flag == "-h")
      c.help = true;
    else
      throw std::invalid_argument("unknown option \"" + flag + "\" (see --help)");
  }
  check_choice("--speaker", c.speaker, {"espeak", "off"});
  check_choice("--listener", c.listener, {"pocketsphinx", "off"});
  c.listeners = whole_number("--listeners", listeners, 1, 64);
  c.prompt_weight = whole_number("--prompt-weight", prompt_weight, 1, 10000);
  check_choice("--coach", c.coach, {"auto", "offline", "upstream", "off"});
  if (c.coach_mode() == "upstream" && c.coach_url.empty()) {
    throw std::invalid_argument("--coach upstream needs --coach-url");
  }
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

std::string describe(const Config& c) {
  std::ostringstream out;
  out << "listen " << c.listen << "\n"
      << "data " << c.data.string() << "\n"
      << "speaker " << c.speaker << "\n"
      << "listener " << c.listener << (c.sphinx_model.empty() ? "" : " (" + c.sphinx_model + ")")
      << "\n"
      << "coach " << c.coach_mode();
  if (c.coach_mode() == "upstream") {
    out << " " << c.coach_url << " model " << c.coach_model << ", key "
        << (c.coach_key.empty() ? "not set" : "set");
  }
  out << "\n";
  if (!c.allowed_origins.empty()) {
    out << "extra origins";
    for (const auto& o : c.allowed_origins) out << " " << o;
    out << "\n";
  }
  return out.str();
}

}  // namespace tovalune::server
