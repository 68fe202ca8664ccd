#include "app/instance_gtk.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string>

namespace tovalune::app {

namespace {

// Long enough for a busy instance, far shorter than the bus's default of 25 s.
constexpr int kAnswerTimeoutMs = 3000;

// The object path GApplication exports for an id: "/" + the id with "." as "/".
std::string object_path_of(const char* app_id) {
  std::string path = std::string("/") + app_id;
  for (char& c : path) {
    if (c == '.') c = '/';
    if (c == '-') c = '_';
  }
  return path;
}

}  // namespace

bool running_instance_is_stuck(const char* app_id) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  GVariant* owner = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", app_id), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kAnswerTimeoutMs,
      nullptr, nullptr);
  if (owner == nullptr) {  // nobody owns the name: this launch becomes the instance
    g_object_unref(bus);
    return false;
  }
  const gchar* unique_name = nullptr;
  g_variant_get(owner, "(&s)", &unique_name);
  // The same call registration makes, answered on the instance's main loop (a peer ping would
  // be answered by its bus thread even while the main loop hangs).
  GError* error = nullptr;
  GVariant* actions = g_dbus_connection_call_sync(
      bus, unique_name, object_path_of(app_id).c_str(), "org.gtk.Actions", "DescribeAll", nullptr,
      nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerTimeoutMs, nullptr, &error);
  const bool stuck = actions == nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  if (actions != nullptr) g_variant_unref(actions);
  g_clear_error(&error);
  g_variant_unref(owner);
  g_object_unref(bus);
  return stuck;
}

void report_stuck_instance() {
  std::fprintf(stderr, "tovalune: Tovalune is already running but does not answer\n");
  if (!gtk_init_check(nullptr, nullptr)) return;  // no display: the line above is all
  GtkWidget* dialog =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE,
                             "Tovalune is already running but does not answer.");
  gtk_message_dialog_format_secondary_text(
      GTK_MESSAGE_DIALOG(dialog),
      "Wait a moment and try again. If it still does not answer, end the running Tovalune and "
      "start it again.");
  gtk_window_set_title(GTK_WINDOW(dialog), "Tovalune is not answering");
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
}

}  // namespace tovalune::app
