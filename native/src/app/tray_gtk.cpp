/*
 * Puts an icon in the desktop's tray over D-Bus and drives the panel window and the two menus
 * behind it. setup_tray rebuilds the panel's widget tree, plugs in the commands and last calls
 * start_icon, which exports the item and menu objects before it claims a bus name. The item is
 * announced once the name is owned and a watcher is present, in whichever order those two
 * callbacks come. From then on host calls arrive in call_item_method and menu choices end in
 * run_action, while the panel's page steers height, title and actions through the commands. All of
 * them share the one Tray record behind tray().
 */
#include "app/tray_gtk.h"

#include <gio/gio.h>
#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/menuitem.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "shell/identity.h"
#include "shell/tray.h"
#include "shell/user_dirs.h"

namespace tovalune::app {

namespace {

using nlohmann::json;

// The watcher is told a bus name and no path, so hosts look for the item at this path, the
// protocol's default.
constexpr const char* kItemPath = "/StatusNotifierItem";
// The menu server exports here and the item's Menu property hands out the same path; the two must
// agree or hosts draw no menu.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// Both the file name of the SVG that write_icon_theme saves and the value of IconName, so a host
// can look one up by the other.
constexpr const char* kIconName = "in.zarvo.tovalune-tray-symbolic";

// GDBus dispatches by this description: a property added here needs a branch in get_item_property
// that returns exactly the declared type, and a method added here arrives in call_item_method.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)xml";

// The D-Bus and GTK callbacks here take no object of their own, so whatever they need between
// calls is kept in this record.
struct Tray {
  Shell* shell = nullptr;
  // Stamped when the panel hides and handed to on_icon_click, which can then weigh how recently
  // that happened.
  shell::PanelState state;
  // The last clamped height the page asked for; placement reads it, so it has to be current before
  // move_panel_for runs.
  int panel_height = shell::kPanelStartHeight;
  std::string title;
  // Stays null when there is no session bus; emit_item_signal and tray_set_title then do nothing.
  GDBusConnection* bus = nullptr;
  std::string bus_name;
  // Registration needs both this and watcher_present. The watcher can come and go, so the other
  // flag may change many times.
  bool name_owned = false;
  bool watcher_present = false;
  bool said_no_watcher = false;
  // Empty when the SVG could not be written; the item then offers its pixmap without an icon name.
  std::string icon_theme_path;
  DbusmenuServer* menu_server = nullptr;
  // Built at the first ContextMenu call and reused after that; null until then.
  GtkWidget* context_menu = nullptr;
  // Holds the panel's web view at exactly the size asked for (a web view's own natural size
  // would keep the window from shrinking).
  GtkWidget* panel_box = nullptr;
  // The point the open panel was placed for, to place it again when its height changes.
  int placed_x = 0;
  int placed_y = 0;
};

Tray& tray() {
  static Tray t;
  return t;
}

// Looked up afresh at each call, so no pointer to the window is kept. Null before setup_tray has
// stored the shell, and when no window has the panel's label.
ShellWindow* panel() { return tray().shell ? tray().shell->window(kPanelLabel) : nullptr; }

bool panel_visible(ShellWindow* p) {
  return p != nullptr && gtk_widget_get_visible(GTK_WIDGET(p->window));
}

void hide_panel() {
  ShellWindow* p = panel();
  // The panel's "hide" handler stamps the time.
  if (panel_visible(p)) gtk_widget_hide(GTK_WIDGET(p->window));
}

// Lists the monitors in physical pixels, while GDK reports them in logical ones. With a scale of
// 2, a monitor at 1920, 0 of 1280 by 800 becomes 3840, 0 of 2560 by 1600. The primary's position
// in the list goes out through the reference.
std::vector<shell::Monitor> monitors(GdkDisplay* display, int& primary) {
  std::vector<shell::Monitor> out;
  primary = -1;
  GdkMonitor* main_monitor = gdk_display_get_primary_monitor(display);
  const int n = gdk_display_get_n_monitors(display);
  for (int i = 0; i < n; ++i) {
    GdkMonitor* m = gdk_display_get_monitor(display, i);
    GdkRectangle r;
    gdk_monitor_get_geometry(m, &r);
    const int s = gdk_monitor_get_scale_factor(m);
    out.push_back({r.x * s, r.y * s, r.width * s, r.height * s, static_cast<double>(s)});
    if (m == main_monitor) primary = i;
  }
  // A display may name no primary monitor; the first one then stands for it. With no monitors at
  // all the index stays -1.
  if (primary < 0 && !out.empty()) primary = 0;
  return out;
}

// Places the panel for a point in physical pixels. The result is divided by the window's scale and
// rounded: 301 at scale 2 is 150.5 and becomes 151.
void move_panel_for(ShellWindow* p, int x, int y) {
  GtkWidget* widget = GTK_WIDGET(p->window);
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  int primary = 0;
  const auto list = monitors(gtk_widget_get_display(widget), primary);
  const shell::PanelPlace place =
      shell::place_panel(x, y, list, primary, scale, tray().panel_height);
  // GTK places windows in logical pixels.
  gtk_window_move(p->window, static_cast<int>(std::lround(place.x / static_cast<double>(scale))),
                  static_cast<int>(std::lround(place.y / static_cast<double>(scale))));
  // Keeps the point asked for, not the resulting corner, so a later change of height is worked out
  // from the same anchor and does not drift.
  tray().placed_x = x;
  tray().placed_y = y;
}

// Moves the window before showing it, so it does not first appear at its old place. The page hears
// "tray-open" at each showing, after the window is up.
void show_panel_at(int x, int y) {
  ShellWindow* p = panel();
  if (p == nullptr) return;
  GtkWidget* widget = GTK_WIDGET(p->window);
  move_panel_for(p, x, y);
  gtk_widget_show(widget);
  gtk_window_present(p->window);
  tray().shell->emit_to(kPanelLabel, "tray-open", nullptr);
}

void on_icon_activate(int x, int y) {
  ShellWindow* p = panel();
  // Visibility alone cannot settle a click: pressing the icon may take the focus from the panel
  // and hide it before Activate arrives, and the panel would look closed already. The hide stamp
  // in the state covers that case.
  switch (shell::on_icon_click(p != nullptr, panel_visible(p), tray().state)) {
    case shell::ClickOutcome::Hide:
      hide_panel();
      break;
    case shell::ClickOutcome::Show:
      show_panel_at(x, y);
      break;
    case shell::ClickOutcome::Nothing:
      break;
  }
}

void on_menu_item(DbusmenuMenuitem*, guint, gpointer data) {
  // The data is the id string that was attached when the menu entry was built.
  run_action(*tray().shell, static_cast<const char*>(data));
}

void on_gtk_menu_item(GtkMenuItem*, gpointer data) {
  run_action(*tray().shell, static_cast<const char*>(data));
}

// The exported menu, for hosts that draw it themselves.
DbusmenuServer* build_exported_menu() {
  DbusmenuServer* server = dbusmenu_server_new(kMenuPath);
  DbusmenuMenuitem* root = dbusmenu_menuitem_new();
  for (const shell::TrayMenuItem& item : shell::tray_menu()) {
    DbusmenuMenuitem* mi = dbusmenu_menuitem_new();
    if (item.separator()) {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, item.label.c_str());
      dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, TRUE);
      if (!item.accelerator.empty()) {
        dbusmenu_menuitem_property_set_shortcut_string(mi, item.accelerator.c_str());
      }
      // The signal keeps the bare pointer and copies nothing, so the item's id string has to
      // outlive the menu. The pop-up menu relies on the same rule.
      g_signal_connect(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_menu_item),
                       const_cast<char*>(item.id.c_str()));
    }
    dbusmenu_menuitem_child_append(root, mi);
    // The parent holds its own reference after the append, so the one from creation is dropped
    // here; the root is handed to the server in the same way.
    g_object_unref(mi);
  }
  dbusmenu_server_set_root(server, root);
  g_object_unref(root);
  return server;
}

// The same menu as a pop-up, for hosts that ask the item to show it (ContextMenu).
GtkWidget* build_context_menu() {
  GtkWidget* menu = gtk_menu_new();
  for (const shell::TrayMenuItem& item : shell::tray_menu()) {
    GtkWidget* mi = nullptr;
    if (item.separator()) {
      mi = gtk_separator_menu_item_new();
    } else {
      mi = gtk_menu_item_new_with_label(item.label.c_str());
      if (!item.accelerator.empty()) {
        guint key = 0;
        GdkModifierType mods{};
        gtk_accelerator_parse(item.accelerator.c_str(), &key, &mods);
        // A menu item made with a label holds a GtkAccelLabel, which is what makes this cast
        // valid. It just draws the key beside the text: no accelerator group is attached, so
        // pressing the key does nothing through this menu.
        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(mi))), key, mods);
      }
      g_signal_connect(mi, "activate", G_CALLBACK(on_gtk_menu_item),
                       const_cast<char*>(item.id.c_str()));
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), mi);
  }
  gtk_widget_show_all(menu);
  // A new widget's reference is floating; sinking it makes the tray its owner, so the menu
  // survives being closed and can be shown again.
  g_object_ref_sink(menu);
  return menu;
}

// At the host's point (physical pixels), or at the pointer when it gives 0, 0. D-Bus calls bring
// no input event, so the menu is placed on the root window.
void show_context_menu(int x, int y) {
  Tray& t = tray();
  // Building the menu once is enough, as its entries do not depend on the tray's state.
  if (t.context_menu == nullptr) t.context_menu = build_context_menu();
  GdkWindow* root = gdk_get_default_root_window();
  const int scale = std::max(1, gdk_window_get_scale_factor(root));
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  // The pointer query already answers in logical pixels, so only the host's point is divided: 1501
  // at scale 2 becomes 750.
  if (x == 0 && y == 0) {
    gdk_window_get_device_position(root, gdk_seat_get_pointer(seat), &x, &y, nullptr);
  } else {
    x /= scale;
    y /= scale;
  }
  // The menu grabs the pointer through the device of a stand-in press.
  GdkEvent* press = gdk_event_new(GDK_BUTTON_PRESS);
  // Freeing the event also releases its window, so the event needs a reference of its own; without
  // it the root window would lose one at each showing.
  press->button.window = GDK_WINDOW(g_object_ref(root));
  press->button.button = GDK_BUTTON_SECONDARY;
  press->button.time = GDK_CURRENT_TIME;
  gdk_event_set_device(press, gdk_seat_get_pointer(seat));
  // A rectangle of one pixel with north-west for both anchors puts the menu's top left corner on
  // the point, as far as the screen leaves room.
  const GdkRectangle at = {x, y, 1, 1};
  gtk_menu_popup_at_rect(GTK_MENU(t.context_menu), root, &at, GDK_GRAVITY_NORTH_WEST,
                         GDK_GRAVITY_NORTH_WEST, press);
  gdk_event_free(press);
}

GVariant* icon_pixmaps() {
  // ARGB32 in network byte order, as the protocol asks.
  const std::vector<std::uint8_t> rgba = shell::tray_icon_rgba();
  // Moves alpha from the end of each pixel to its front: the bytes 10 20 30 FF become FF 10 20 30.
  // The loop takes four bytes at a time, so the length must be a multiple of four.
  std::vector<std::uint8_t> argb(rgba.size());
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    argb[i] = rgba[i + 3];
    argb[i + 1] = rgba[i];
    argb[i + 2] = rgba[i + 1];
    argb[i + 3] = rgba[i + 2];
  }
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // The bytes are copied into the variant, so the local vector may go when the function returns.
  GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(),
                                              sizeof(std::uint8_t));
  g_variant_builder_add(&list, "(ii@ay)", shell::kIconSize, shell::kIconSize, bytes);
  return g_variant_builder_end(&list);
}

// An array without entries still has to carry its element type, or the reply would not match the
// declared signature.
GVariant* no_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

// Answers from the tray's current state at each read, which is why changing a field and sending a
// signal is enough to update a host. The values are floating and GDBus takes them over; a null
// return must come with the error set, as at the end.
GVariant* get_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                            const gchar* name, GError** error, gpointer) {
  const Tray& t = tray();
  const std::string p = name;
  // Without a theme folder the name is left empty, so hosts fall back to IconPixmap instead of
  // looking for an icon they cannot find.
  const bool named_icon = !t.icon_theme_path.empty();
  if (p == "Category") return g_variant_new_string("ApplicationStatus");
  if (p == "Id") return g_variant_new_string("main");
  if (p == "Title") return g_variant_new_string(t.title.c_str());
  if (p == "Status") return g_variant_new_string("Active");
  if (p == "WindowId") return g_variant_new_int32(0);
  if (p == "IconThemePath") return g_variant_new_string(t.icon_theme_path.c_str());
  if (p == "IconName") return g_variant_new_string(named_icon ? kIconName : "");
  if (p == "IconPixmap") return icon_pixmaps();
  if (p == "OverlayIconName" || p == "AttentionIconName" || p == "AttentionMovieName" ||
      p == "XAyatanaLabelGuide") {
    return g_variant_new_string("");
  }
  if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return no_pixmaps();
  if (p == "ToolTip") {
    // The fields are icon name, icon pixmaps, heading and text; with the first two empty the
    // tooltip shows the product name above the current title.
    return g_variant_new("(s@a(iiay)ss)", "", no_pixmaps(), shell::kProductName, t.title.c_str());
  }
  // Tells hosts that a primary click should call Activate, which toggles the panel, and not open
  // the menu.
  if (p == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (p == "Menu") return g_variant_new_object_path(kMenuPath);
  if (p == "XAyatanaLabel") return g_variant_new_string(t.title.c_str());
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return nullptr;
}

// GDBus has checked the arguments against the description before this runs, so unpacking two
// integers is sound. Every path ends in the one empty reply, ignored methods included; a caller
// left without one would wait for its timeout.
void call_item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer) {
  const std::string m = method;
  if (m == "Activate") {
    gint x = 0;
    gint y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    on_icon_activate(x, y);
  } else if (m == "ContextMenu") {
    gint x = 0;
    gint y = 0;
    g_variant_get(params, "(ii)", &x, &y);
    show_context_menu(x, y);
  }
  // SecondaryActivate (a middle click), Scroll and activation tokens are ignored.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// Broadcasts to whoever listens, with no single receiver. Null params stand for a signal without
// arguments.
void emit_item_signal(const char* name, GVariant* params) {
  const Tray& t = tray();
  if (t.bus == nullptr) return;
  g_dbus_connection_emit_signal(t.bus, nullptr, kItemPath, kItemInterface, name, params, nullptr);
}

// Called from both on_name_acquired and on_watcher_appeared; the earlier one returns at the check
// and the later one registers. The call does not wait for a reply, so a refusal goes unnoticed
// here.
void register_with_watcher() {
  Tray& t = tray();
  if (!t.name_owned || !t.watcher_present) return;
  g_dbus_connection_call(t.bus, kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", t.bus_name.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// Also runs when a watcher comes back, for example after the desktop's panel restarts. The new one
// knows no items, so the icon has to be registered again.
void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer) {
  tray().watcher_present = true;
  register_with_watcher();
}

void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer) {
  Tray& t = tray();
  t.watcher_present = false;
  // The watch also reports a vanished watcher at the start when none is running, so the message
  // covers that case; the flag keeps later comings and goings quiet.
  if (!t.said_no_watcher) {
    t.said_no_watcher = true;
    std::fputs(
        "tovalune: no status notifier watcher on the session bus; no tray icon until one appears\n",
        stderr);
  }
}

void on_name_acquired(GDBusConnection*, const gchar*, gpointer) {
  tray().name_owned = true;
  register_with_watcher();
}

// Tied to the window's "hide" signal and not to hide_panel, so the time is stamped however the
// window gets hidden.
void on_panel_hidden(GtkWidget*, gpointer) { tray().state.mark_hidden(); }

gboolean on_panel_focus_lost(GtkWidget*, GdkEvent*, gpointer) {
  hide_panel();
  // Lets GTK go on with its own handling of the lost focus.
  return FALSE;
}

// The icon as an SVG in an icon theme folder of its own, so that panels which recolour named
// icons can tint it; the pixmap stays for the others.
std::string write_icon_theme() {
  // Returns the folder to publish as IconThemePath, or an empty string on failure. Below it the
  // file sits in hicolor/scalable/apps, the layout in which icon lookups search; it is written
  // anew at each start.
  const auto cache = shell::cache_dir();
  if (!cache) return "";
  const std::filesystem::path base = *cache / "tray-icons";
  const std::filesystem::path file =
      base / "hicolor/scalable/apps" / (std::string(kIconName) + ".svg");
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) return "";
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << shell::tray_icon_svg();
  return out.good() ? base.string() : "";
}

// The order matters: the object, the icon folder and the menu are ready before the name is
// claimed, so a host that hears of the item can read it at once.
void start_icon() {
  Tray& t = tray();
  GError* error = nullptr;
  t.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (t.bus == nullptr) {
    std::fprintf(stderr, "tovalune: no session bus (%s); no tray icon\n", error->message);
    g_error_free(error);
    return;
  }
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  // There is no setter, as the description declares each property read-only.
  static const GDBusInterfaceVTable vtable = {call_item_method, get_item_property, nullptr, {}};
  g_dbus_connection_register_object(t.bus, kItemPath, node->interfaces[0], &vtable, nullptr,
                                    nullptr, nullptr);
  g_dbus_node_info_unref(node);
  t.icon_theme_path = write_icon_theme();
  t.menu_server = build_exported_menu();
  // The protocol's form is process id and item number; process 4242 gets
  // org.kde.StatusNotifierItem-4242-1.
  t.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
  // The answers to this and to the watch below come later from the main loop, so start_icon
  // returns before the icon is registered.
  g_bus_own_name_on_connection(t.bus, t.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                               on_name_acquired, nullptr, nullptr, nullptr);
  g_bus_watch_name_on_connection(t.bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                 on_watcher_appeared, on_watcher_vanished, nullptr, nullptr);
}

}  // namespace

void run_action(Shell& shell, const std::string& action) {
  const shell::ActionPlan plan = shell::plan_run_action(action);
  // Quitting comes first and ends the matter: no window is shown and no page is told to navigate.
  if (plan.quit) {
    if (GApplication* app = g_application_get_default()) g_application_quit(app);
    return;
  }
  if (plan.show_main) shell.show_main();
  if (!plan.navigate.empty()) shell.emit("navigate", plan.navigate);
}

void setup_tray(Shell& shell) {
  Tray& t = tray();
  // Has to come before the first call of panel(), which finds no window until the shell is stored.
  t.shell = &shell;
  if (ShellWindow* p = panel()) {
    GtkWidget* view = GTK_WIDGET(p->view);
    // Removing the view from the window drops the container's reference, which could be the last;
    // this one keeps the view alive until the box holds it.
    g_object_ref(view);
    gtk_container_remove(GTK_CONTAINER(p->window), view);
    t.panel_box = gtk_scrolled_window_new(nullptr, nullptr);
    // The external policy shows no scroll bars and does not let the content's size dictate the
    // box's, which leaves the size request below in charge.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(t.panel_box), GTK_POLICY_EXTERNAL,
                                   GTK_POLICY_EXTERNAL);
    // Clears any size set on the view itself, which would otherwise compete with the box's.
    gtk_widget_set_size_request(view, -1, -1);
    gtk_widget_set_size_request(t.panel_box, shell::kPanelWidth, shell::kPanelStartHeight);
    gtk_container_add(GTK_CONTAINER(t.panel_box), view);
    g_object_unref(view);
    gtk_container_add(GTK_CONTAINER(p->window), t.panel_box);
    gtk_widget_show(t.panel_box);
    // The page's own background until its first paint, which comes only once the panel shows.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background: #1b1d36; }", -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(p->window)),
                                   GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    g_signal_connect(p->window, "hide", G_CALLBACK(on_panel_hidden), nullptr);
    g_signal_connect(p->window, "focus-out-event", G_CALLBACK(on_panel_focus_lost), nullptr);
  }

  shell.commands().handle("tray_action", [&shell](const json& args) -> shell::Reply {
    const shell::ActionPlan plan = shell::plan_tray_action(args.at("action").get<std::string>());
    if (plan.hide_panel) hide_panel();
    // run_action plans the same action again by its own rules; an action that neither quits nor
    // shows the main window goes no further than hiding the panel.
    if (plan.quit || plan.show_main) run_action(shell, args.at("action").get<std::string>());
    return nullptr;
  });
  shell.commands().handle("tray_height", [](const json& args) -> shell::Reply {
    ShellWindow* p = panel();
    if (p == nullptr || tray().panel_box == nullptr) return nullptr;
    const int height = shell::clamp_panel_height(args.at("height").get<double>());
    // Stored before the move below, since placement reads the height from here.
    tray().panel_height = height;
    // The window cannot be resized by hand, so it takes the size its page asks for.
    gtk_widget_set_size_request(tray().panel_box, shell::kPanelWidth, height);
    // The size request is just a minimum and could not make a taller window shrink; the resize
    // brings it down.
    gtk_window_resize(p->window, shell::kPanelWidth, height);
    // A panel above its point keeps its bottom edge there.
    if (panel_visible(p)) move_panel_for(p, tray().placed_x, tray().placed_y);
    return nullptr;
  });
  shell.commands().handle("tray_set_title", [](const json& args) -> shell::Reply {
    Tray& tr = tray();
    if (tr.bus == nullptr) return nullptr;
    tr.title = args.at("title").get<std::string>();
    // NewTitle and NewToolTip carry no text: the host reads the properties again, so the title
    // must be stored first. The label signal carries its text along.
    emit_item_signal("NewTitle", nullptr);
    emit_item_signal("NewToolTip", nullptr);
    emit_item_signal("XAyatanaNewLabel", g_variant_new("(ss)", tr.title.c_str(), ""));
    return nullptr;
  });

  // Comes last, so the first click from a host finds the shell and the panel's handlers in place.
  start_icon();
}

}  // namespace tovalune::app
