// The single instance: telling a running instance that does not answer from one that does.
#pragma once

namespace tovalune::app {

// True when another process owns the application's bus name but does not answer on its main
// loop within a few seconds (stopped, or hung). False when none runs or it answers, and when
// the session bus cannot be reached (registration then reports its own failure).
bool running_instance_is_stuck(const char* app_id);

// Tells the learner, in a small dialog (and on standard error), that Tovalune is already running
// but does not answer. Returns when the dialog is closed.
void report_stuck_instance();

}  // namespace tovalune::app
