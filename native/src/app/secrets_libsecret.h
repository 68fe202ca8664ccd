// The refresh token's keyring item, through the Secret Service (libsecret). The calls block on
// the session bus, so they run on worker threads, never on the GTK main loop.
#pragma once

#include <optional>
#include <string>

#include "shell/command_set.h"

namespace tovalune::app {

// Each throws std::runtime_error with the exact text the page receives: "unknown secret: …"
// for another name (nothing is touched), the keyring's own text for its failures (a locked or
// missing keyring included; there is no fallback to a file).
std::optional<std::string> secret_get(const std::string& name);
void secret_set(const std::string& name, const std::string& value);
void secret_remove(const std::string& name);  // an absent item is no error

void register_secret_commands(shell::CommandSet& commands);

}  // namespace tovalune::app
