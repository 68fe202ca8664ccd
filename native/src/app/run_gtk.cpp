// Start-up of the shell, in a fixed order (steps of other subsystems join where marked).
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>

#include "app/crash_gtk.h"
#include "app/handlers.h"
#include "app/instance_gtk.h"
#include "app/run.h"
#include "app/shell_gtk.h"
#include "app/sign_in_gtk.h"
#include "app/tray_gtk.h"
#include "shell/identity.h"
#include "shell/user_dirs.h"

namespace tovalune::app {

namespace {

// Overrides the build setting of the API address for one run (tests, a server of one's own).
constexpr const char* kApiUrlVariable = "TOVALUNE_API_URL";

// The account platform of one run (a local platform, tests): its key, central API and site.
struct RunSetting {
  const char* option;
  const char* variable;
  const char* description;  // GLib keeps the pointer: a literal
  const char* value_name;
};
constexpr RunSetting kPublishableKey = {
    "publishable-key", "TOVALUNE_PUBLISHABLE_KEY",
    "The account platform's publishable key for this run (also TOVALUNE_PUBLISHABLE_KEY)", "KEY"};
constexpr RunSetting kPlatformUrl = {
    "platform-url", "TOVALUNE_PLATFORM_URL",
    "Address of the account platform's API for this run (also TOVALUNE_PLATFORM_URL)", "URL"};
constexpr RunSetting kAccountUrl = {
    "account-url", "TOVALUNE_ACCOUNT_URL",
    "Address of the account site for this run (also TOVALUNE_ACCOUNT_URL)", "URL"};
constexpr RunSetting kAuthLoopbackPort = {
    "auth-loopback-port", "TOVALUNE_AUTH_LOOPBACK_PORT",
    "Port of the browser sign-in's loopback address for this run, 1 to 65535 (also "
    "TOVALUNE_AUTH_LOOPBACK_PORT)",
    "PORT"};

struct Startup {
  shell::Settings settings;
  bool automation = false;
  bool windows_created = false;
  std::unique_ptr<Shell> shell;
};

std::string packaged_settings() {
  auto text = resource_text("/in/zarvo/tovalune/settings.json");
  if (!text) throw std::runtime_error("settings.json is missing from the bundle");
  return *text;
}

std::optional<std::string> as_string(const std::optional<std::filesystem::path>& path) {
  return path ? std::optional<std::string>(path->string()) : std::nullopt;
}

// A setting of this run: the option, else the variable, else (nullopt) the build setting.
std::optional<std::string> run_override(GVariantDict* options, const char* option,
                                        const char* variable) {
  const gchar* flag = nullptr;
  if (g_variant_dict_lookup(options, option, "&s", &flag)) return std::string(flag);
  if (auto env = shell::process_env(variable); env && !env->empty()) return env;
  return std::nullopt;
}

// The platform's settings of this run, each checked; false (said on standard error) for a bad one.
bool apply_platform_overrides(GVariantDict* options, shell::Settings& settings) {
  const RunSetting* current = nullptr;
  try {
    current = &kPublishableKey;
    if (auto key = run_override(options, current->option, current->variable)) {
      settings.publishable_key = shell::checked_publishable_key(*key);
    }
    current = &kPlatformUrl;
    if (auto url = run_override(options, current->option, current->variable)) {
      shell::set_platform_url(settings, *url);
    }
    current = &kAccountUrl;
    if (auto url = run_override(options, current->option, current->variable)) {
      shell::http_origin(*url);
      settings.account_url = *url;
    }
    current = &kAuthLoopbackPort;
    if (auto port = run_override(options, current->option, current->variable)) {
      settings.auth_loopback_port = shell::checked_loopback_port(*port);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tovalune: --%s (or %s): %s\n", current->option, current->variable,
                 e.what());
    return false;
  }
  return true;
}

gint on_local_options(GApplication* app, GVariantDict* options, gpointer data) {
  auto* s = static_cast<Startup*>(data);
  if (g_variant_dict_contains(options, "version")) {
    std::printf("%s %d.%d.%d\n", shell::kProductName, shell::kVersionMajor, shell::kVersionMinor,
                shell::kVersionMicro);
    return 0;
  }
  s->automation = g_variant_dict_contains(options, "automation");
  if (auto url = run_override(options, "api-url", kApiUrlVariable)) {
    try {
      s->settings.api_origin = shell::http_origin(*url);
      s->settings.api_url = *url;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tovalune: --api-url: %s\n", e.what());
      return 2;
    }
  }
  if (!apply_platform_overrides(options, s->settings)) return 2;
  // Steps 2 to 7: the URL opener (inside the shell), the process-wide states of other
  // subsystems (they join here), the window-event handler (installed on each window), and the
  // command set.
  s->shell = std::make_unique<Shell>(s->settings);
  register_handlers(s->shell->commands());
  register_sign_in_commands(*s->shell);
  if (s->automation) register_crash_test(s->shell->commands());

  // A running instance that does not answer would leave this launch waiting for the bus's
  // time-out (25 s) and ending with nothing on screen; say so at once instead.
  if (running_instance_is_stuck(shell::kIdentifier)) {
    report_stuck_instance();
    return 1;
  }
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    std::fprintf(stderr, "tovalune: %s\n", error->message);
    report_stuck_instance();
    g_error_free(error);
    return 1;
  }
  return -1;  // go on with the default handling
}

void on_startup(GApplication* app, gpointer data) {
  auto* s = static_cast<Startup*>(data);
  s->shell->set_automation(s->automation);
  // Step 9: the per-user directories, and the crash watch with its record path.
  start_crash_watch();
  s->shell->start_web(as_string(shell::config_dir()), as_string(shell::cache_dir()));

  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect_swapped(quit, "activate", G_CALLBACK(g_application_quit), app);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(quit));
  g_object_unref(quit);
  const gchar* quit_keys[] = {"<Control>q", nullptr};
  gtk_application_set_accels_for_action(GTK_APPLICATION(app), "app.quit", quit_keys);
}

void on_activate(GApplication* app, gpointer data) {
  auto* s = static_cast<Startup*>(data);
  if (s->windows_created) {
    // A second launch (or the desktop entry) reopens the same main window.
    s->shell->show_main();
    return;
  }
  s->windows_created = true;
  // Step 10: the main window, once the event loop runs.
  s->shell->create_main_window(GTK_APPLICATION(app));
  // Step 11: the menu-bar setup: the hidden panel window, the icon and its menu.
  s->shell->create_panel_window(GTK_APPLICATION(app));
  setup_tray(*s->shell);
  // Step 12: the global shortcuts.
  register_shortcuts(*s->shell);
}

// A tovalune:// address handed over by the desktop brings up the app. The address itself is not
// needed here: the sign-in window catches its redirect as a navigation of its own web view.
void on_open(GApplication* app, GFile**, gint, const gchar*, gpointer data) {
  on_activate(app, data);
}

}  // namespace

int run(int argc, char** argv) {
  Startup startup;
  // Step 1: the application.
  GtkApplication* app = gtk_application_new(shell::kIdentifier, G_APPLICATION_HANDLES_OPEN);
  g_set_application_name(shell::kProductName);
  g_application_add_main_option(G_APPLICATION(app), "automation", 0, G_OPTION_FLAG_NONE,
                                G_OPTION_ARG_NONE, "Let WebDriver drive the main window", nullptr);
  g_application_add_main_option(
      G_APPLICATION(app), "api-url", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_STRING,
      "Address of the application API for this run (also TOVALUNE_API_URL)", "URL");
  for (const RunSetting* setting :
       {&kPublishableKey, &kPlatformUrl, &kAccountUrl, &kAuthLoopbackPort}) {
    g_application_add_main_option(G_APPLICATION(app), setting->option, 0, G_OPTION_FLAG_NONE,
                                  G_OPTION_ARG_STRING, setting->description, setting->value_name);
  }
  g_application_add_main_option(G_APPLICATION(app), "version", 0, G_OPTION_FLAG_NONE,
                                G_OPTION_ARG_NONE, "Print the version and exit", nullptr);
  g_signal_connect(app, "handle-local-options", G_CALLBACK(on_local_options), &startup);

  // Step 8 comes first here because steps 2 to 7 need the packaged settings: build from the
  // packaged configuration (the shell itself is made once the options are read).
  try {
    startup.settings = shell::parse_settings(packaged_settings());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error while building Tovalune: %s\n", e.what());
    g_object_unref(app);
    return 1;
  }

  g_signal_connect(app, "startup", G_CALLBACK(on_startup), &startup);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &startup);
  g_signal_connect(app, "open", G_CALLBACK(on_open), &startup);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}

}  // namespace tovalune::app
