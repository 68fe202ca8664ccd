// The sign-in commands on Linux desktops: auth_native (a modal window with a web view of its
// own over the main window), auth_session (the loopback listener with the default browser) and
// auth_cancel, which ends whichever is waiting.
#pragma once

#include "app/shell_gtk.h"

namespace tovalune::app {

// Plugs in auth_native, auth_session and auth_cancel. Once, after the command set exists; the
// window's web data lives in "sign-in-web-data" under the configuration folder.
void register_sign_in_commands(Shell& shell);

}  // namespace tovalune::app
