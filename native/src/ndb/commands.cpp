/*
 * Connects the page's database commands to a Db: a handler takes its arguments out of the JSON
 * object, calls the Db and returns the result, or null where there is none. Failures leave as
 * exceptions, since nothing is caught here. The handlers hold the Db by reference, so it must
 * outlive the command set.
 */
#include "ndb/commands.h"

#include <string>

#include "ndb/error.h"
#include "shell/user_dirs.h"

namespace tovalune::ndb {

ConfigDir shell_config_dir() {
  // The lookup runs whenever the returned function is called, so an unknown directory fails the
  // command that needs it, not the start-up code that builds the Db.
  return [] {
    auto dir = shell::config_dir();
    if (!dir)
      throw Error(
          "the configuration directory is unknown: neither XDG_CONFIG_HOME nor HOME is set");
    return *dir;
  };
}

void register_commands(shell::CommandSet& commands, Db& db) {
  using nlohmann::json;
  // Arguments arrive checked against the command table (keys present, types right).
  auto text = [](const json& args, const char* key) { return args.at(key).get<std::string>(); };
  commands.handle("ndb_open", [&db, text](const json& args) -> shell::Reply {
    db.open(text(args, "name"));
    return nullptr;
  });
  commands.handle("ndb_adopt", [&db, text](const json& args) -> shell::Reply {
    return db.adopt(text(args, "from"), text(args, "to"));
  });
  commands.handle("ndb_all", [&db, text](const json& args) -> shell::Reply {
    return db.all(text(args, "sql"), args.at("params"));
  });
  commands.handle("ndb_run", [&db, text](const json& args) -> shell::Reply {
    db.run(text(args, "sql"), args.at("params"));
    return nullptr;
  });
  commands.handle("ndb_close", [&db](const json&) -> shell::Reply {
    db.close();
    return nullptr;
  });
}

}  // namespace tovalune::ndb
