// The tray's logic without desktop types: the icon's menu and shortcuts, where the panel goes,
// its height, the click rule with its hide time stamp, and what each action does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovalune::shell {

inline constexpr int kPanelWidth = 320;
inline constexpr int kPanelStartHeight = 380;
inline constexpr int kPanelMinHeight = 120;
inline constexpr int kPanelMaxHeight = 640;
// A click this soon after the panel hid (the click itself took the focus away) keeps it closed.
inline constexpr std::chrono::milliseconds kReopenPause{250};

// One entry of the icon's menu; a separator has an empty id.
struct TrayMenuItem {
  std::string id;
  std::string label;
  // GTK accelerator text of the key hint ("<Control><Alt>l"), empty for none.
  std::string accelerator;
  // The same hint as a person reads it ("Ctrl+Alt+L").
  std::string hint;
  bool separator() const { return id.empty(); }
};

const std::vector<TrayMenuItem>& tray_menu();

struct GlobalShortcut {
  std::string id;           // the action it runs
  std::string description;  // shown by desktops that list the shortcuts of an application
  std::string keybinder;    // X11 key binding text
  std::string portal;       // preferred trigger for the desktop portal
};

const std::vector<GlobalShortcut>& global_shortcuts();

// The line written to standard error when a shortcut cannot be registered.
std::string shortcut_failure_line(const std::string& error);

// ---- Placement (physical pixels of the desktop, y downwards) ----

struct Monitor {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  double scale = 1;
  bool contains(int px, int py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

struct PanelPlace {
  int x = 0;
  int y = 0;
};

// Where the panel's outer top left corner goes for an activation at (x, y) (physical pixels;
// 0, 0 when the host gave no position). `window_scale` stands in when no monitor holds the point;
// `panel_height` is in logical pixels.
//  - The panel is centred on the point, 6 logical pixels below it, or above it when the point
//    lies in the lower half of its monitor (a panel at the bottom of the screen).
//  - It keeps 8 logical pixels inside the monitor on every side.
//  - No position: the top right corner of the primary monitor, 8 logical pixels inside.
PanelPlace place_panel(int x, int y, const std::vector<Monitor>& monitors, int primary,
                       double window_scale, int panel_height);

// The panel's height for a requested one: clamped into 120..640 and rounded.
int clamp_panel_height(double requested);

// ---- The click rule ----

using Clock = std::function<std::chrono::steady_clock::time_point()>;

// The one process-wide stamp of when the panel was last hidden.
class PanelState {
 public:
  explicit PanelState(Clock clock = std::chrono::steady_clock::now) : clock_(std::move(clock)) {}

  void mark_hidden();
  // True while less than 250 ms have passed since the panel was last hidden.
  bool recently_hidden() const;

 private:
  Clock clock_;
  mutable std::mutex lock_;
  std::optional<std::chrono::steady_clock::time_point> last_hidden_;
};

enum class ClickOutcome { Nothing, Hide, Show };

// A primary click on the icon: hide an open panel, keep a just-closed one closed, open it else.
ClickOutcome on_icon_click(bool panel_exists, bool panel_visible, const PanelState& state);

// ---- Actions ----

struct ActionPlan {
  bool hide_panel = false;
  bool quit = false;
  bool show_main = false;
  // The screen the pages are asked for ("navigate"), empty for none.
  std::string navigate;
};

// run_action: "quit" ends the application; anything else shows the main window and asks it
// for that screen.
ActionPlan plan_run_action(const std::string& action);
// tray_action: always hides the panel first; "close" does nothing more.
ActionPlan plan_tray_action(const std::string& action);

// ---- The icon ----

inline constexpr int kIconSize = 52;

// The speech bubble, opaque black on transparent: 52 × 52 RGBA, rows top to bottom.
std::vector<std::uint8_t> tray_icon_rgba();
// The same drawing as an SVG text (an icon theme file panels can recolour).
std::string tray_icon_svg();

}  // namespace tovalune::shell
