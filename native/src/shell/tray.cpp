/*
 * Holds the tray's logic apart from any toolkit: menu and shortcut tables, where the panel opens,
 * what a click or action leads to, and the icon's drawing. Functions return plain values for a
 * caller to carry out. PanelState is the one piece with shared, locked state: mark_hidden records
 * a time that on_icon_click later consults through recently_hidden.
 */
#include "shell/tray.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace tovalune::shell {

// Built on the first call and kept until the process ends, so the returned reference stays valid.
const std::vector<TrayMenuItem>& tray_menu() {
  static const std::vector<TrayMenuItem> items = {
      {"lesson", "Play today's level", "<Control><Alt>l", "Ctrl+Alt+L"},
      {"review", "Review cards", "", ""},
      {"talk", "Talk now", "<Control><Alt>t", "Ctrl+Alt+T"},
      {"", "", "", ""},
      {"map", "Open Tovalune", "", ""},
      {"", "", "", ""},
      {"quit", "Quit Tovalune", "<Control>q", "Ctrl+Q"},
  };
  return items;
}

// "lesson" and "talk" show the same keys in tray_menu, so a change here belongs there too.
const std::vector<GlobalShortcut>& global_shortcuts() {
  static const std::vector<GlobalShortcut> shortcuts = {
      {"lesson", "Play today's level", "<Ctrl><Alt>L", "CTRL+ALT+l"},
      {"talk", "Talk now", "<Ctrl><Alt>T", "CTRL+ALT+t"},
  };
  return shortcuts;
}

std::string shortcut_failure_line(const std::string& error) {
  return "tovalune: shortcut not registered: " + error + "\n";
}

namespace {

// Halves away from zero, as std::lround does.
int round_px(double v) { return static_cast<int>(std::lround(v)); }

// std::clamp requires lo <= hi. When the panel is larger than the monitor hi falls below lo;
// raising it makes the result lo, so the top left corner stays visible.
double clamp_between(double v, double lo, double hi) { return std::clamp(v, lo, std::max(hi, lo)); }

}  // namespace

PanelPlace place_panel(int x, int y, const std::vector<Monitor>& monitors, int primary,
                       double window_scale, int panel_height) {
  const double window_s = window_scale > 0 ? window_scale : 1;
  // A click at exactly (0, 0) is treated as no position: the panel goes to the top right of the
  // primary monitor, or of the first one when the index is out of range.
  if (x == 0 && y == 0) {
    const Monitor* m = nullptr;
    if (primary >= 0 && primary < static_cast<int>(monitors.size())) m = &monitors[primary];
    if (m == nullptr && !monitors.empty()) m = &monitors.front();
    if (m == nullptr) return {0, 0};
    const double s = m->scale > 0 ? m->scale : 1;
    const double px = m->x + m->width - (kPanelWidth + 8) * s;
    return {round_px(std::max(px, m->x + 8 * s)), round_px(m->y + 8 * s)};
  }

  const Monitor* m = nullptr;
  for (const Monitor& each : monitors) {
    if (each.contains(x, y)) {
      m = &each;
      break;
    }
  }
  // Outside all monitors the window's own scale is used, and the panel is not clamped.
  const double s = m != nullptr && m->scale > 0 ? m->scale : window_s;
  const double width = kPanelWidth * s;
  const double height = panel_height * s;
  double px = x - width / 2;
  // In the lower half the panel opens above the click. On a 1080 high monitor at y = 0 with scale
  // 1, a click at 1060 and a height of 400 give 1060 - 6 - 400 = 654.
  bool above = m != nullptr && y >= m->y + m->height / 2.0;
  double py = above ? y - 6 * s - height : y + 6 * s;
  if (m != nullptr) {
    px = clamp_between(px, m->x + 8 * s, m->x + m->width - width - 8 * s);
    py = clamp_between(py, m->y + 8 * s, m->y + m->height - height - 8 * s);
  }
  return {round_px(px), round_px(py)};
}

int clamp_panel_height(double requested) {
  // NaN would pass through std::clamp and has no integer to round to. Infinities need no case, as
  // the clamp bounds them.
  if (std::isnan(requested)) return kPanelMinHeight;
  return round_px(std::clamp(requested, double{kPanelMinHeight}, double{kPanelMaxHeight}));
}

void PanelState::mark_hidden() {
  const auto now = clock_();
  std::lock_guard guard(lock_);
  last_hidden_ = now;
}

// Copies the time under the lock and compares outside it, so the clock is not called with the lock
// held. A panel that was never hidden gives false.
bool PanelState::recently_hidden() const {
  std::optional<std::chrono::steady_clock::time_point> last;
  {
    std::lock_guard guard(lock_);
    last = last_hidden_;
  }
  return last && clock_() - *last < kReopenPause;
}

ClickOutcome on_icon_click(bool panel_exists, bool panel_visible, const PanelState& state) {
  if (!panel_exists) return ClickOutcome::Nothing;
  if (panel_visible) return ClickOutcome::Hide;
  // A click on the icon can itself take the focus and hide the panel; without this pause the same
  // click would open it again.
  if (state.recently_hidden()) return ClickOutcome::Nothing;
  return ClickOutcome::Show;
}

ActionPlan plan_run_action(const std::string& action) {
  ActionPlan plan;
  if (action == "quit") {
    plan.quit = true;
  } else {
    // Any action but "quit" is passed on as the place to go, without a check against the menu.
    plan.show_main = true;
    plan.navigate = action;
  }
  return plan;
}

ActionPlan plan_tray_action(const std::string& action) {
  // "close" does nothing beyond hiding the panel, which the next line adds to each plan, "quit"
  // included.
  ActionPlan plan = action == "close" ? ActionPlan{} : plan_run_action(action);
  plan.hide_panel = true;
  return plan;
}

namespace {

struct Rect {
  int x, y, w, h;
};

// The bubble in units of an 11 × 11 grid, its tail at the lower left.
constexpr Rect kBubble[] = {{1, 1, 9, 6}, {0, 2, 11, 4}, {2, 7, 3, 1}, {2, 8, 2, 1}, {2, 9, 1, 1}};
// Eleven columns of 4 pixels after a margin of 4 end at 48; the tail's last row, 9, ends at 8 + 10
// * 4 = 48.
constexpr int kUnit = 4;
constexpr int kLeft = 4;
constexpr int kTop = 8;

bool unit_filled(int ux, int uy) {
  // Three gaps across row 4, like lines of text in the bubble.
  if (uy == 4 && (ux == 3 || ux == 5 || ux == 6 || ux == 8)) return false;
  for (const Rect& r : kBubble) {
    if (ux >= r.x && ux < r.x + r.w && uy >= r.y && uy < r.y + r.h) return true;
  }
  return false;
}

}  // namespace

std::vector<std::uint8_t> tray_icon_rgba() {
  std::vector<std::uint8_t> pixels(kIconSize * kIconSize * 4, 0);
  for (int py = 0; py < kIconSize; ++py) {
    for (int px = 0; px < kIconSize; ++px) {
      const int ux = px - kLeft;
      const int uy = py - kTop;
      // The sign is tested before dividing because integer division rounds toward zero: -3 / 4 is
      // 0 and would smear column 0 into the margin.
      if (ux < 0 || uy < 0 || !unit_filled(ux / kUnit, uy / kUnit)) continue;
      // Each pixel takes four bytes and + 3 is its alpha. The colour bytes stay 0 from the start.
      pixels[(py * kIconSize + px) * 4 + 3] = 255;  // opaque black
    }
  }
  return pixels;
}

std::string tray_icon_svg() {
  std::ostringstream out;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kIconSize << "\" height=\""
      << kIconSize << "\" viewBox=\"0 0 " << kIconSize << ' ' << kIconSize
      << "\" shape-rendering=\"crispEdges\"><g fill=\"#000000\">";
  // Draws from the same unit_filled as the bitmap, so both icons keep one shape. Unit (2, 9)
  // becomes a square at x = 12, y = 44.
  for (int uy = 0; uy < 11; ++uy) {
    for (int ux = 0; ux < 11; ++ux) {
      if (!unit_filled(ux, uy)) continue;
      out << "<rect x=\"" << kLeft + ux * kUnit << "\" y=\"" << kTop + uy * kUnit << "\" width=\""
          << kUnit << "\" height=\"" << kUnit << "\"/>";
    }
  }
  out << "</g></svg>\n";
  return out.str();
}

}  // namespace tovalune::shell
