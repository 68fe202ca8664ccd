/*
 * Checks the command table, the argument check that CommandSet::call makes before a handler runs,
 * and the ordering that InOrder gives to work on several threads. The widest test walks
 * command_table itself, so a new command is covered as soon as it is in the table; the expected
 * set of names has to be extended by hand. A call can fail at separate stages: an unknown name or
 * bad argument throws CommandError, a command without a handler throws a plain exception, and a
 * handler's own exception comes out unchanged, as does its reply.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "shell/command_set.h"
#include "shell/in_order.h"

namespace {

using nlohmann::json;
using tovalune::shell::ArgType;
using tovalune::shell::command_table;
using tovalune::shell::CommandError;
using tovalune::shell::CommandSet;
using tovalune::shell::Reply;

// Gives one acceptable value for a type. The switches here and in wrong_value need a case for a
// new ArgType; falling through to null would make a valid call be refused.
json valid_value(ArgType type) {
  switch (type) {
    case ArgType::String:
      return "text";
    case ArgType::Array:
      return json::array({1, "two"});
    case ArgType::Number:
      return 412.5;
    case ArgType::Port:
      return 47823;
  }
  return nullptr;
}

// The wrong values are near misses, such as digits in a string or an object keyed 0, so a check
// that converts instead of comparing types is caught.
json wrong_value(ArgType type) {
  switch (type) {
    case ArgType::String:
      return 5;
    case ArgType::Array:
      return json::object({{"0", 1}});
    case ArgType::Number:
      return "412";
    case ArgType::Port:
      return "47823";
  }
  return nullptr;
}

// A command set whose every handler records that it ran and echoes its arguments.
struct Recording {
  CommandSet set;
  std::vector<std::string> ran;
  Recording() {
    for (const auto& spec : command_table()) {
      // The handlers capture this, so a Recording must stay where it was built; a copy's handlers
      // would write to the first object's list. The name is copied into the closure.
      set.handle(spec.name, [this, name = spec.name](const json& args) -> Reply {
        ran.push_back(name);
        return args;
      });
    }
  }
  std::string rejection(const std::string& name, const json* args) {
    try {
      set.call(name, args);
    } catch (const CommandError& e) {
      return e.what();
    }
    return "(accepted)";
  }
};

TEST(CommandSet, TableHoldsTheEighteenCommands) {
  std::set<std::string> names;
  for (const auto& spec : command_table()) names.insert(spec.name);
  const std::set<std::string> expected = {
      "ndb_open", "ndb_adopt", "ndb_all", "ndb_run", "ndb_close", "audio_cache_get",
      "audio_cache_put", "secret_get", "secret_set", "secret_remove", "auth_mode", "auth_session",
      "auth_native", "auth_cancel", "tray_set_title", "tray_action", "tray_height", "crash_take",
      // The driven-runs-only failure command.
      "crash_test"};
  EXPECT_EQ(names, expected);
}

TEST(CommandSet, EveryCommandRejectsBadArgumentsBeforeItsHandlerRuns) {
  for (const auto& spec : command_table()) {
    SCOPED_TRACE(spec.name);
    Recording r;
    const std::string& n = spec.name;
    if (spec.args.empty()) {
      json extra = {{"x", 1}};
      json not_object = "text";
      EXPECT_EQ(r.rejection(n, &extra), "shell: " + n + " takes no arguments");
      EXPECT_EQ(r.rejection(n, &not_object), "shell: " + n + " takes no arguments");
      EXPECT_TRUE(r.ran.empty());
      json none = nullptr;
      json empty = json::object();
      // No pointer, JSON null and an empty object mean the same, and the handler gets an empty
      // object for all three.
      EXPECT_EQ(std::get<json>(r.set.call(n, nullptr)), json::object());
      EXPECT_EQ(std::get<json>(r.set.call(n, &none)), json::object());
      EXPECT_EQ(std::get<json>(r.set.call(n, &empty)), json::object());
      EXPECT_EQ(r.ran.size(), 3u);
      continue;
    }
    json valid = json::object();
    for (const auto& arg : spec.args) valid[arg.key] = valid_value(arg.type);

    EXPECT_EQ(r.rejection(n, nullptr), "shell: " + n + " needs an object of named arguments");
    json list = json::array({valid});
    EXPECT_EQ(r.rejection(n, &list), "shell: " + n + " needs an object of named arguments");
    for (const auto& arg : spec.args) {
      json missing = valid;
      missing.erase(arg.key);
      EXPECT_EQ(r.rejection(n, &missing), "shell: " + n + ": missing argument \"" + arg.key + "\"");
      json wrong = valid;
      wrong[arg.key] = wrong_value(arg.type);
      EXPECT_NE(r.rejection(n, &wrong).find(": argument \"" + arg.key + "\" must be "),
                std::string::npos);
      json null_value = valid;
      // A null counts as a present value of the wrong type, not as a missing argument.
      null_value[arg.key] = nullptr;
      EXPECT_NE(r.rejection(n, &null_value).find("must be"), std::string::npos);
    }
    json extra = valid;
    // Keys are matched by case: Name is a stray key even for a command that takes name.
    extra["Name"] = "x";
    EXPECT_EQ(r.rejection(n, &extra), "shell: " + n + ": unexpected argument \"Name\"");
    EXPECT_TRUE(r.ran.empty());

    EXPECT_EQ(std::get<json>(r.set.call(n, &valid)), valid);
    EXPECT_EQ(r.ran, std::vector<std::string>{n});
  }
}

TEST(CommandSet, PortMustBeAnIntegerInRange) {
  Recording r;
  // The unsigned 47823u is stored by nlohmann's json as a different number type from the signed
  // values, and both have to pass. 80.5 and true must not be converted.
  const std::vector<std::pair<json, bool>> cases = {
      {0, true},      {65535, true}, {47823u, true}, {-1, false},
      {65536, false}, {80.5, false}, {true, false},  {json::array({80}), false},
  };
  for (const auto& [port, ok] : cases) {
    SCOPED_TRACE(port.dump());
    json args = {{"url", "https://a.example/"}, {"port", port}};
    std::string result = r.rejection("auth_session", &args);
    if (ok) {
      EXPECT_EQ(result, "(accepted)");
    } else {
      EXPECT_EQ(result,
                "shell: auth_session: argument \"port\" must be an integer from 0 to 65535");
    }
  }
}

TEST(CommandSet, UnknownNamesAreRejected) {
  Recording r;
  json args = {{"name", "x"}};
  for (const std::string name : {"nope", "NDB_OPEN", "ndb_open ", ""}) {
    EXPECT_EQ(r.rejection(name, &args), "shell: unknown command \"" + name + "\"");
  }
  EXPECT_TRUE(r.ran.empty());
  EXPECT_THROW(r.set.handle("not_a_command", [](const json&) -> Reply { return nullptr; }),
               std::invalid_argument);
}

TEST(CommandSet, UnregisteredCommandsAreNotAvailable) {
  CommandSet set;
  json args = {{"name", "tovalune"}};
  try {
    set.call("ndb_open", &args);
    FAIL() << "ndb_open ran without a handler";
  } catch (const CommandError&) {
    // This clause stands before the general one so that a refusal by the argument check is told
    // apart from the placeholder's exception.
    FAIL() << "a checked call must reach the placeholder handler";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "ndb_open: not available in this build");
  }
}

TEST(CommandSet, HandlerFailuresAndBytesPassThrough) {
  CommandSet set;
  set.handle("secret_get",
             [](const json&) -> Reply { throw std::runtime_error("keyring: the item is locked"); });
  set.handle("audio_cache_get", [](const json& args) -> Reply {
    const std::string key = args.at("key");
    return tovalune::shell::Bytes(key.begin(), key.end());
  });
  json name = {{"name", "zarvo_refresh_token"}};
  try {
    set.call("secret_get", &name);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "keyring: the item is locked");
  }
  json key = {{"key", "ab"}};
  EXPECT_EQ(std::get<tovalune::shell::Bytes>(set.call("audio_cache_get", &key)),
            (tovalune::shell::Bytes{'a', 'b'}));
}

TEST(CommandSet, WaitingCommandsAreMarked) {
  std::set<std::string> waiting;
  for (const auto& spec : command_table()) {
    if (spec.waits) waiting.insert(spec.name);
  }
  EXPECT_EQ(waiting, (std::set<std::string>{"auth_native", "auth_session", "secret_get",
                                            "secret_set", "secret_remove"}));
}

}  // namespace

TEST(InOrder, WorkRunsInTheOrderOfItsTurnsWhateverTheThreadsDo) {
  tovalune::shell::InOrder order;
  std::vector<std::uint64_t> turns;
  // Turns are taken here, on one thread, so their order is fixed before any worker starts.
  for (int i = 0; i < 8; ++i) turns.push_back(order.take_turn());
  std::mutex mutex;
  std::vector<int> ran;
  std::vector<std::thread> threads;
  // Started last turn first, each a little after the one before.
  for (int i = 7; i >= 0; --i) {
    threads.emplace_back([&, i] {
      try {
        order.run(turns[i], [&] {
          std::lock_guard lock(mutex);
          ran.push_back(i);
          // Thrown after turn 3 is recorded: turns 4 to 7 must still run. When it leaves run, the
          // catch below has to take it, because an exception escaping a std::thread ends the
          // process.
          if (i == 3) throw std::runtime_error("a failing turn still lets the next one go");
        });
      } catch (const std::runtime_error&) {
      }
    });
    // The pause lets a later turn reach run before an earlier one, so work done on arrival would
    // come out near 7 to 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}
