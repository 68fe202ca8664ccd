// The tray on Linux desktops: a StatusNotifierItem with an exported menu, the panel window's
// showing and hiding, the tray commands, and the two global shortcuts.
#pragma once

#include <string>

#include "app/shell_gtk.h"

namespace tovalune::app {

// Builds the menu, the icon and the panel's handlers and plugs in tray_action, tray_height and
// tray_set_title. Once, after the panel window exists. Without a session bus or a watcher the
// app goes on without an icon.
void setup_tray(Shell& shell);

// Registers Ctrl+Alt+L and Ctrl+Alt+T with the desktop; a shortcut that cannot be registered
// is said on standard error and left out. Once, after setup_tray.
void register_shortcuts(Shell& shell);

// "quit" ends the application; any other action shows the main window and asks for that screen.
void run_action(Shell& shell, const std::string& action);

}  // namespace tovalune::app
