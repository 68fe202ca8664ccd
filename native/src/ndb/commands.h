// The five ndb_* commands of the shell's command set, over one Db.
#pragma once

#include "ndb/db.h"
#include "shell/command_set.h"

namespace tovalune::ndb {

// The configuration directory of the shell, or an Error saying why there is none.
ConfigDir shell_config_dir();

void register_commands(shell::CommandSet& commands, Db& db);

}  // namespace tovalune::ndb
