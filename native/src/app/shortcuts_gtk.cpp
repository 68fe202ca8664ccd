// The two global shortcuts: key grabs through keybinder on X11, the desktop portal's
// GlobalShortcuts under Wayland where the portal offers it, and a line on standard error where
// neither can register them.
#include <gdk/gdk.h>
#include <gio/gio.h>
#include <keybinder.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <cstdio>
#include <string>

#include "app/tray_gtk.h"
#include "shell/tray.h"

namespace tovalune::app {

namespace {

// The C callbacks below reach the Shell through this pointer, so it must be set before any
// shortcut is registered and the Shell must outlive them.
Shell* g_shell = nullptr;

void say_not_registered(const std::string& error) {
  std::fputs(shell::shortcut_failure_line(error).c_str(), stderr);
}

// keybinder calls this on the key press only.
void on_key(const char*, void* data) { run_action(*g_shell, static_cast<const char*>(data)); }

// Grabs the keys one by one; a failed grab is reported and the others still go ahead. keybinder
// keeps the pointer to the id and hands it to on_key later, so the list of shortcuts must stay in
// place for as long as the grabs do.
void register_with_keybinder() {
  keybinder_init();
  for (const shell::GlobalShortcut& s : shell::global_shortcuts()) {
    if (!keybinder_bind(s.keybinder.c_str(), on_key, const_cast<char*>(s.id.c_str()))) {
      say_not_registered(s.keybinder + " is taken by another application or cannot be grabbed");
    }
  }
}

// ---- The desktop portal ----

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";

struct Portal {
  GDBusConnection* bus = nullptr;
  // Empty until on_session stores the handle the portal gave.
  std::string session;
};

Portal& portal() {
  static Portal p;
  return p;
}

// Prints the same reason once for each shortcut, since a portal failure hits them all.
void say_all_not_registered(const std::string& error) {
  for (std::size_t i = 0; i < shell::global_shortcuts().size(); ++i) say_not_registered(error);
}

// The request object a portal call answers on, known before the call so no answer is missed.
std::string request_path(const std::string& token) {
  // A connection named ":1.42" with token "tovalune_bind" gives
  // "/org/freedesktop/portal/desktop/request/1_42/tovalune_bind".
  std::string sender = g_dbus_connection_get_unique_name(portal().bus) + 1;  // without ':'
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

using ResponseHandler = void (*)(guint32 response, GVariant* results);

// Unpacks a portal answer and passes it to the handler that travelled as `data`. The handler
// borrows `results`, which is released right afterwards, so it must copy what it wants to keep.
void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                 GVariant* params, gpointer data) {
  guint32 response = 2;
  GVariant* results = nullptr;
  g_variant_get(params, "(u@a{sv})", &response, &results);
  reinterpret_cast<ResponseHandler>(data)(response, results);
  g_variant_unref(results);
}

// Sends a portal request whose real outcome arrives later as a Response signal, handled by `then`.
// `token` must equal the handle_token inside `params`, or the subscription listens on the wrong
// path.
void portal_call(const char* method, GVariant* params, const std::string& token,
                 ResponseHandler then) {
  Portal& p = portal();
  // Subscribed before the call goes out. The portal sends Response directly to the caller's
  // connection, so no match rule is needed.
  g_dbus_connection_signal_subscribe(p.bus, kPortalName, "org.freedesktop.portal.Request",
                                     "Response", request_path(token).c_str(), nullptr,
                                     G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, on_response,
                                     reinterpret_cast<gpointer>(then), nullptr);
  g_dbus_connection_call(
      p.bus, kPortalName, kPortalPath, kShortcutsInterface, method, params, nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // This covers a call that fails on the bus; a refusal by the desktop comes through the
        // Response signal instead.
        if (reply == nullptr) {
          say_all_not_registered(error->message);
          g_error_free(error);
          return;
        }
        g_variant_unref(reply);
      },
      nullptr);
}

void on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                  GVariant* params, gpointer) {
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  g_variant_get(params, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
  // Ignores activations that belong to some other session. Both strings are borrowed from `params`
  // and need no release.
  if (session == nullptr || portal().session != session) return;
  for (const shell::GlobalShortcut& s : shell::global_shortcuts()) {
    if (s.id == id) run_action(*g_shell, s.id);
  }
}

void on_bound(guint32 response, GVariant*) {
  if (response != 0) say_all_not_registered("the desktop refused the shortcuts");
}

// Second step: once the session exists, listens for key presses and asks for the shortcuts to be
// bound.
void on_session(guint32 response, GVariant* results) {
  Portal& p = portal();
  const gchar* handle = nullptr;
  if (response != 0 || !g_variant_lookup(results, "session_handle", "&s", &handle)) {
    say_all_not_registered("the desktop portal opened no shortcut session");
    return;
  }
  // Copied, because `handle` points into `results`.
  p.session = handle;
  // Done before binding, so that an activation right after it is not missed.
  g_dbus_connection_signal_subscribe(p.bus, kPortalName, kShortcutsInterface, "Activated",
                                     kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_activated,
                                     nullptr, nullptr);
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
  for (const shell::GlobalShortcut& s : shell::global_shortcuts()) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "description",
                          g_variant_new_string(s.description.c_str()));
    // A suggestion to the desktop, which may settle on another key.
    g_variant_builder_add(&options, "{sv}", "preferred_trigger",
                          g_variant_new_string(s.portal.c_str()));
    g_variant_builder_add(&list, "(sa{sv})", s.id.c_str(), &options);
  }
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string("tovalune_bind"));
  // g_variant_new consumes both builders, so they need no clearing.
  portal_call("BindShortcuts",
              g_variant_new("(oa(sa{sv})sa{sv})", p.session.c_str(), &list, "", &options),
              "tovalune_bind", on_bound);
}

// True when the portal offers global shortcuts and the session request went out.
bool register_with_portal() {
  Portal& p = portal();
  p.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (p.bus == nullptr) return false;
  // Reading the version property tests whether the portal has this interface; the number itself is
  // not used. The call blocks for at most 2000 ms, which bounds the delay at startup.
  GVariant* version = g_dbus_connection_call_sync(
      p.bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kShortcutsInterface, "version"), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr);
  if (version == nullptr) return false;
  g_variant_unref(version);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string("tovalune_session"));
  g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string("tovalune"));
  portal_call("CreateSession", g_variant_new("(a{sv})", &options), "tovalune_session", on_session);
  // Later failures are reported by the callbacks, not through this result.
  return true;
}

}  // namespace

void register_shortcuts(Shell& shell) {
  g_shell = &shell;
#ifdef GDK_WINDOWING_X11
  // Tested on the running display, as a build with X11 support may also run under Wayland.
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    register_with_keybinder();
    return;
  }
#endif
  // False means that no request was sent, so no callback will report the same failure again.
  if (!register_with_portal()) {
    say_all_not_registered("this desktop offers no global shortcut service");
  }
}

}  // namespace tovalune::app
