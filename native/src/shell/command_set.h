// The command set the pages call through the bridge: the table of names with their arguments,
// the checking of those arguments, and one place where each subsystem plugs in its handler.
// No GTK types here: handlers take checked JSON and return JSON (or bytes).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tovalune::shell {

using Bytes = std::vector<std::uint8_t>;

// A successful reply: a JSON value, or raw bytes (only audio_cache_get replies bytes).
using Reply = std::variant<nlohmann::json, Bytes>;

// A handler receives the checked argument object ({} for commands without arguments).
// It fails by throwing; the exception's what() is the exact text the page receives.
using Handler = std::function<Reply(const nlohmann::json& args)>;

// Thrown for a call the shell rejects before any handler runs (unknown name, bad arguments).
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class ArgType { String, Array, Number, Port };

struct ArgSpec {
  std::string key;
  ArgType type;
};

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;
  // Commands that wait (sign-in, the keyring) run their handler on a worker thread; all others
  // on the main thread.
  bool waits = false;
  // Waiting commands that run one at a time, in the order the pages called them.
  bool in_order = false;
};

// The complete command table, in a fixed order.
const std::vector<CommandSpec>& command_table();

class CommandSet {
 public:
  // Every command of the table, each with a handler that rejects with
  // "<name>: not available in this build" until a real one is registered.
  CommandSet();

  // Registers (or replaces) the handler of a command of the table. Throws
  // std::invalid_argument for a name that is not in the table.
  void handle(std::string_view name, Handler handler);

  // The argument table of a command, or nullptr for an unknown name.
  const CommandSpec* find(std::string_view name) const;

  // Checks the arguments against the table and throws CommandError with the shell's own text
  // when they do not match; returns the argument object the handler will receive.
  // `args` is nullptr when the page passed none (or null).
  nlohmann::json check(std::string_view name, const nlohmann::json* args) const;

  // check() and then the handler. Any exception of the handler propagates unchanged.
  Reply call(std::string_view name, const nlohmann::json* args) const;

 private:
  struct Entry {
    const CommandSpec* spec;
    Handler handler;
  };
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tovalune::shell
