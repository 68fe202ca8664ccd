#include "app/handlers.h"

#include "ndb/commands.h"

namespace tovalune::app {

void register_handlers(shell::CommandSet& commands) {
  // Sign-in in this shell always goes through its own windows.
  commands.handle("auth_mode", [](const nlohmann::json&) -> shell::Reply { return "native"; });

  // The SQLite bridge: one Db for the whole process; its connection closes at exit.
  static ndb::Db db(ndb::shell_config_dir());
  ndb::register_commands(commands, db);

  // Each subsystem adds its handlers here.
  // Commands without a handler reject with "<name>: not available in this build".
}

}  // namespace tovalune::app
