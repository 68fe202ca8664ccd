// The running shell: the application, its web context, its two windows and the bridge.
// Native parts that need to reach the pages or windows (tray, shortcuts, sign-in) use this.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/opener_gtk.h"
#include "shell/command_set.h"
#include "shell/page_server.h"
#include "shell/settings.h"

namespace tovalune::app {

inline constexpr const char* kMainLabel = "main";
inline constexpr const char* kPanelLabel = "tray";

// A file of the compiled-in resource bundle (its full resource path), or nullopt when the
// bundle has none there.
std::optional<std::string> resource_text(const std::string& path);

struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  // The number of the page load now shown, counted at each commit (see shell/bridge.h).
  std::uint64_t page = 0;
};

class Shell {
 public:
  explicit Shell(shell::Settings settings);

  // `tovalune --automation`: WebDriver may drive the main window. Set before start_web().
  void set_automation(bool on) { automation_ = on; }

  shell::CommandSet& commands() { return commands_; }
  const UrlOpener& opener() const { return opener_; }

  // Creates the web context and registers the page scheme (main thread, after GTK started).
  void start_web(const std::optional<std::string>& config_dir,
                 const std::optional<std::string>& cache_dir);
  void create_main_window(GtkApplication* app);
  void create_panel_window(GtkApplication* app);

  ShellWindow* window(const std::string& label);

  // Events to the pages: every window, or the window of one label. False when no window
  // has that label. Main thread only (like every call here); workers post to it first.
  void emit(const std::string& event, const nlohmann::json& payload);
  bool emit_to(const std::string& label, const std::string& event, const nlohmann::json& payload);

  // Show, un-minimise and focus the main window.
  void show_main();

  // Handles one bridge message from a window's page; replies through `reply`.
  void on_message(ShellWindow& from, const std::string& text, WebKitScriptMessageReply* reply,
                  JSCContext* js);

 private:
  // With `related`, the new view shares that view's web process.
  WebKitWebView* create_view(ShellWindow& window, const char* page, bool automated,
                             WebKitWebView* related = nullptr);

  shell::Settings settings_;
  bool automation_ = false;
  shell::CommandSet commands_;
  UrlOpener opener_;
  std::unique_ptr<shell::PageServer> pages_;
  WebKitWebContext* context_ = nullptr;
  std::map<std::string, std::unique_ptr<ShellWindow>> windows_;
};

}  // namespace tovalune::app
