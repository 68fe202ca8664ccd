// The crash record's part of start-up: the watch on the configuration folder, the command that
// reads the record, and (for driven runs only) a command that makes the shell fail on purpose.
#pragma once

#include "shell/command_set.h"

namespace tovalune::app {

// Installs the crash watch on "last-failure.txt" in the configuration folder; without one the
// run has no crash capture and crash_take always replies null.
void start_crash_watch();

void register_crash_commands(shell::CommandSet& commands);

// crash_test {kind: "exception" | "signal"}: after replying, fails from the event loop with an
// uncaught exception or a SIGSEGV. Registered only with --automation.
void register_crash_test(shell::CommandSet& commands);

}  // namespace tovalune::app
