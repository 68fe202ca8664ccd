#include "app/handlers.h"

namespace tovalune::app {

void register_handlers(shell::CommandSet& commands) {
  // Sign-in in this shell always goes through its own windows.
  commands.handle("auth_mode", [](const nlohmann::json&) -> shell::Reply { return "native"; });

  // Each subsystem adds its handlers here, e.g.
  //   ndb::register_commands(commands, db);
  // Commands without a handler reject with "<name>: not available in this build".
}

}  // namespace tovalune::app
