// The one place where every subsystem's command handlers are plugged into the command set.
#pragma once

#include "shell/command_set.h"

namespace tovalune::app {

void register_handlers(shell::CommandSet& commands);

}  // namespace tovalune::app
