/*
 * Maps each command name to its argument list and handler, and stands between a page's call and
 * the code that serves it. The static table is the source: the constructor makes one entry per row
 * with a rejecting handler, handle() swaps in a real one, and call() runs check() before that
 * handler. A command therefore fails until its subsystem has registered.
 */
#include "shell/command_set.h"

#include "shell/text.h"

namespace tovalune::shell {

namespace {

using nlohmann::json;

std::vector<CommandSpec> make_table() {
  using enum ArgType;
  // The two flags after the arguments are waits and in_order. auth_session sets the first alone,
  // while the secret_ rows set both and so also keep their calling order.
  return {
      {"ndb_open", {{"name", String}}},
      {"ndb_adopt", {{"from", String}, {"to", String}}},
      {"ndb_all", {{"sql", String}, {"params", Array}}},
      {"ndb_run", {{"sql", String}, {"params", Array}}},
      {"ndb_close", {}},
      {"audio_cache_get", {{"key", String}}},
      {"audio_cache_put", {{"key", String}, {"audio", String}}},
      // The keyring answers over the session bus: off the main thread like the sign-in.
      {"secret_get", {{"name", String}}, true, true},
      {"secret_set", {{"name", String}, {"value", String}}, true, true},
      {"secret_remove", {{"name", String}}, true, true},
      {"auth_mode", {}},
      {"auth_session", {{"url", String}, {"port", Port}}, true},
      {"auth_native", {{"url", String}, {"scheme", String}}, true},
      {"auth_cancel", {}},
      {"tray_set_title", {{"title", String}}},
      {"tray_action", {{"action", String}}},
      {"tray_height", {{"height", Number}}},
      {"crash_take", {}},
      // Driven runs only (--automation): makes the shell fail on purpose.
      {"crash_test", {{"kind", String}}},
  };
}

bool type_matches(ArgType type, const json& value) {
  switch (type) {
    case ArgType::String:
      return value.is_string();
    case ArgType::Array:
      return value.is_array();
    case ArgType::Number:
      return value.is_number();
    case ArgType::Port:
      // Parsed JSON holds a non-negative integer as unsigned, but a value built in C++ from an int
      // is signed, so both forms are range-checked at 64 bits. 65535 passes; 65536, -1 and 80.0
      // fail, the last because it is a float.
      if (value.is_number_unsigned()) return value.get<std::uint64_t>() <= 65535;
      if (value.is_number_integer()) {
        auto v = value.get<std::int64_t>();
        return v >= 0 && v <= 65535;
      }
      return false;
  }
  return false;
}

const char* type_text(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "a string";
    case ArgType::Array:
      return "an array";
    case ArgType::Number:
      return "a number";
    case ArgType::Port:
      return "an integer from 0 to 65535";
  }
  return "";
}

}  // namespace

const std::vector<CommandSpec>& command_table() {
  // Entries keep pointers into this vector, so its rows must not move or change once built.
  static const std::vector<CommandSpec> table = make_table();
  return table;
}

CommandSet::CommandSet() {
  for (const auto& spec : command_table()) {
    // The handler captures its own copy of this text because it outlives the loop iteration.
    std::string text = spec.name + ": not available in this build";
    entries_.emplace(
        spec.name, Entry{&spec, [text](const json&) -> Reply { throw std::runtime_error(text); }});
  }
}

void CommandSet::handle(std::string_view name, Handler handler) {
  auto it = entries_.find(name);
  if (it == entries_.end()) {
    throw std::invalid_argument("no command named \"" + std::string(name) + "\" in the table");
  }
  it->second.handler = std::move(handler);
}

const CommandSpec* CommandSet::find(std::string_view name) const {
  auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second.spec;
}

json CommandSet::check(std::string_view name, const json* args) const {
  const CommandSpec* spec = find(name);
  if (spec == nullptr) {
    throw CommandError("shell: unknown command " + shell::quoted(name));
  }
  const std::string& cmd = spec->name;
  const bool absent = args == nullptr || args->is_null();
  if (spec->args.empty()) {
    // An empty object carries no arguments and is accepted like none at all.
    if (absent || (args->is_object() && args->empty())) return json::object();
    throw CommandError("shell: " + cmd + " takes no arguments");
  }
  if (absent || !args->is_object()) {
    throw CommandError("shell: " + cmd + " needs an object of named arguments");
  }
  // Goes in table order, so ndb_all called with {"params": 1} reports the missing sql before the
  // wrong type of params.
  for (const auto& arg : spec->args) {
    auto it = args->find(arg.key);
    if (it == args->end()) {
      throw CommandError("shell: " + cmd + ": missing argument \"" + arg.key + "\"");
    }
    if (!type_matches(arg.type, *it)) {
      throw CommandError("shell: " + cmd + ": argument \"" + arg.key + "\" must be " +
                         type_text(arg.type));
    }
  }
  // Surplus keys are looked for last: ndb_open with {"name": "a", "x": 1} gets this far and fails
  // on x.
  for (const auto& [key, value] : args->items()) {
    bool known = false;
    for (const auto& arg : spec->args) known = known || arg.key == key;
    if (!known) throw CommandError("shell: " + cmd + ": unexpected argument " + shell::quoted(key));
  }
  return *args;
}

Reply CommandSet::call(std::string_view name, const json* args) const {
  // Throws for an unknown name, which is what makes dereferencing the lookup below valid. The
  // handler then runs on the caller's thread, as waits is not consulted here.
  json checked = check(name, args);
  return entries_.find(name)->second.handler(checked);
}

}  // namespace tovalune::shell
