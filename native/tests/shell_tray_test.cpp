/*
 * Checks the decisions behind the tray icon without opening a window. Monitors, the clock and the
 * panel's state are passed in as plain values, so placement, the click rule and the plans for
 * actions can be tested as functions. The menu, shortcut and icon tests compare fixed tables and
 * pixels, and the ids in the menu and shortcuts are the same words that the action plans accept.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "shell/tray.h"

namespace {

using namespace std::chrono_literals;
using tovalune::shell::ClickOutcome;
using tovalune::shell::Monitor;
using tovalune::shell::PanelState;

// One placement: a clicked point, the monitors with the index of the primary one, and the corner
// the panel should get. All positions are in device pixels, while height is unscaled. window_scale
// is no match for a monitor that holds the point; that monitor's own scale is used.
struct PlaceCase {
  const char* name;
  int x, y;
  std::vector<Monitor> monitors;
  int primary;
  double window_scale;
  int height;
  int want_x, want_y;
};

TEST(TrayPlacement, FollowsTheRules) {
  const Monitor hd{0, 0, 1600, 1000, 1};
  const Monitor right_of_hd{1600, 0, 1200, 800, 1};
  const Monitor scaled{0, 0, 2880, 1800, 2};
  // The panel is 320 wide, opens 6 from the point and keeps 8 from the edges, each times the
  // scale. In the first row x is 800 - 160 = 640 and y is 20 + 6 = 26; at scale 2 the same rule
  // gives 1440 - 320 = 1120 and 40 + 12 = 52. The tall page would start at 600 - 6 - 640 = -46, so
  // it is held at 8. A point of 0, 0 means that no position is known.
  const std::vector<PlaceCase> cases = {
      {"centred below the point", 800, 20, {hd}, 0, 1, 380, 640, 26},
      {"left edge keeps 8 inside", 30, 20, {hd}, 0, 1, 380, 8, 26},
      {"right edge keeps 8 inside", 1590, 20, {hd}, 0, 1, 380, 1600 - 320 - 8, 26},
      {"bottom panel opens above", 800, 990, {hd}, 0, 1, 300, 640, 990 - 6 - 300},
      {"bottom panel, tall page, stays inside", 800, 600, {hd}, 0, 1, 640, 640, 8},
      {"second monitor's edges", 1610, 20, {hd, right_of_hd}, 0, 1, 380, 1608, 26},
      {"scaled monitor doubles the offsets", 1440, 40, {scaled}, 0, 1, 380, 1120, 52},
      {"scaled monitor, right edge", 2870, 40, {scaled}, 0, 1, 380, 2880 - 640 - 16, 52},
      {"no monitor holds the point", 5000, 20, {hd}, 0, 2, 380, 5000 - 320, 32},
      {"no position: top right of the primary", 0, 0, {right_of_hd, hd}, 1, 1, 380, 1272, 8},
      {"no position, scaled primary", 0, 0, {scaled}, 0, 2, 380, 2880 - 656, 16},
  };
  for (const PlaceCase& c : cases) {
    const auto place =
        tovalune::shell::place_panel(c.x, c.y, c.monitors, c.primary, c.window_scale, c.height);
    EXPECT_EQ(place.x, c.want_x) << c.name;
    EXPECT_EQ(place.y, c.want_y) << c.name;
  }
}

TEST(TrayPlacement, RoundsHalvesAwayFromZero) {
  const std::vector<Monitor> odd = {{-3000, 0, 6000, 2000, 1.25}};
  // 6 × 1.25 = 7.5 below y = 100 gives 107.5, which rounds up.
  EXPECT_EQ(tovalune::shell::place_panel(1001, 100, odd, 0, 1, 380).y, 108);
  // Left of the origin a half goes away from zero too: -3001 + 8.5 = -2992.5 becomes -2993.
  const std::vector<Monitor> left = {{-3001, 0, 3001, 2000, 1.0625}};
  // Centring would give -2999 - 170 = -3169, so the edge rule applies. The sum is rounded, not the
  // margin: a margin rounded first to 9 would give -2992.
  EXPECT_EQ(tovalune::shell::place_panel(-2999, 100, left, 0, 1, 380).x, -2993);
  // A margin of 8 × 1.0625 = 8.5 rounds up to 9.
  const std::vector<Monitor> fine = {{0, 0, 3000, 2000, 1.0625}};
  EXPECT_EQ(tovalune::shell::place_panel(5, 5, fine, 0, 1, 380).x, 9);
}

TEST(TrayHeight, ClampsIntoRange) {
  // The range is 120 to 640 with both ends allowed, and fractions are rounded to whole pixels.
  // Zero and negative heights give the minimum.
  const std::vector<std::pair<double, int>> cases = {{90, 120},  {1000, 640}, {412, 412},
                                                     {120, 120}, {640, 640},  {412.6, 413},
                                                     {-5, 120},  {0, 120}};
  for (const auto& [in, want] : cases)
    EXPECT_EQ(tovalune::shell::clamp_panel_height(in), want) << in;
}

// A clock that moves only when a test moves it, so the limits of the click rule can be hit to the
// millisecond.
struct FakeClock {
  // Starts well past the epoch, so that a zero time point cannot look like a panel hidden a moment
  // ago.
  std::chrono::steady_clock::time_point now{std::chrono::steady_clock::time_point{} + 1h};
};

TEST(TrayClick, TheQuarterSecondRule) {
  FakeClock clock;
  // The lambda holds the clock by reference, so each later change of now is seen by state; the
  // clock has to be declared first to outlive it.
  PanelState state([&clock] { return clock.now; });
  // Nothing hidden yet: a click opens.
  EXPECT_EQ(tovalune::shell::on_icon_click(true, false, state), ClickOutcome::Show);
  // An open panel is hidden by the click.
  EXPECT_EQ(tovalune::shell::on_icon_click(true, true, state), ClickOutcome::Hide);
  // The focus loss of the same click hid it just now: it stays closed.
  state.mark_hidden();
  // Without this rule the click that closed the panel by taking its focus would open it again at
  // once.
  clock.now += 100ms;
  EXPECT_EQ(tovalune::shell::on_icon_click(true, false, state), ClickOutcome::Nothing);
  clock.now += 149ms;  // 249 ms after
  EXPECT_EQ(tovalune::shell::on_icon_click(true, false, state), ClickOutcome::Nothing);
  clock.now += 1ms;  // exactly 250 ms after
  // The limit itself is outside the blocked time: 249 ms still does nothing, 250 ms opens.
  EXPECT_EQ(tovalune::shell::on_icon_click(true, false, state), ClickOutcome::Show);
  clock.now += 5s;
  EXPECT_EQ(tovalune::shell::on_icon_click(true, false, state), ClickOutcome::Show);
  // No panel window: nothing at all.
  EXPECT_EQ(tovalune::shell::on_icon_click(false, false, state), ClickOutcome::Nothing);
  // A missing window decides before the visible flag is looked at.
  EXPECT_EQ(tovalune::shell::on_icon_click(false, true, state), ClickOutcome::Nothing);
}

TEST(TrayActions, EachActionsPlan) {
  struct Case {
    std::string action;
    bool quit, show_main;
    std::string navigate;
  };
  // The panel is hidden in every row. Only quit ends the app, close does nothing more, and each of
  // the other words is also the name of the screen that the main window goes to.
  const std::vector<Case> cases = {
      {"close", false, false, ""},           {"quit", true, false, ""},
      {"lesson", false, true, "lesson"},     {"review", false, true, "review"},
      {"talk", false, true, "talk"},         {"map", false, true, "map"},
      {"settings", false, true, "settings"},
  };
  for (const Case& c : cases) {
    const auto plan = tovalune::shell::plan_tray_action(c.action);
    EXPECT_TRUE(plan.hide_panel) << c.action;
    EXPECT_EQ(plan.quit, c.quit) << c.action;
    EXPECT_EQ(plan.show_main, c.show_main) << c.action;
    EXPECT_EQ(plan.navigate, c.navigate) << c.action;
  }
  // The menu's own actions never touch the panel; "close" there is just another screen name.
  const auto menu_quit = tovalune::shell::plan_run_action("quit");
  EXPECT_FALSE(menu_quit.hide_panel);
  EXPECT_TRUE(menu_quit.quit);
  const auto menu_close = tovalune::shell::plan_run_action("close");
  EXPECT_FALSE(menu_close.hide_panel);
  EXPECT_EQ(menu_close.navigate, "close");
}

TEST(TrayMenu, SixItemsInOrderWithTheirHints) {
  std::vector<std::string> seen;
  for (const auto& item : tovalune::shell::tray_menu()) {
    // Each item is flattened to one string, so a single comparison covers ids, labels, hints and
    // order. An item without a hint ends in a bare bar.
    seen.push_back(item.separator() ? "-" : item.id + "|" + item.label + "|" + item.hint);
  }
  const std::vector<std::string> want = {"lesson|Play today's level|Ctrl+Alt+L",
                                         "review|Review cards|",
                                         "talk|Talk now|Ctrl+Alt+T",
                                         "-",
                                         "map|Open Tovalune|",
                                         "-",
                                         "quit|Quit Tovalune|Ctrl+Q"};
  EXPECT_EQ(seen, want);
}

TEST(TrayShortcuts, TableAndFailureLine) {
  const auto& shortcuts = tovalune::shell::global_shortcuts();
  // ASSERT and not EXPECT: a shorter table would make the indexing below read past its end.
  ASSERT_EQ(shortcuts.size(), 2u);
  EXPECT_EQ(shortcuts[0].id, "lesson");
  // The same keys appear as hints in the tray menu, written Ctrl+Alt+L there, so a change here has
  // to be made in both places.
  EXPECT_EQ(shortcuts[0].keybinder, "<Ctrl><Alt>L");
  EXPECT_EQ(shortcuts[1].id, "talk");
  EXPECT_EQ(shortcuts[1].keybinder, "<Ctrl><Alt>T");
  EXPECT_EQ(tovalune::shell::shortcut_failure_line("taken"),
            "tovalune: shortcut not registered: taken\n");
}

TEST(TrayIcon, BubbleWithThreeGaps) {
  const auto px = tovalune::shell::tray_icon_rgba();
  // Four bytes for each pixel, row by row. The lambdas below index without a check, so a wrong
  // size must stop the test here.
  ASSERT_EQ(px.size(), 52u * 52u * 4u);
  auto alpha = [&](int x, int y) { return px[(y * 52 + x) * 4 + 3]; };
  // The drawing is a grid of cells of 4 by 4 pixels that starts at x 4 and y 8. The added 1
  // samples inside a cell: unit(0, 2) reads pixel 5, 17.
  auto unit = [&](int ux, int uy) { return alpha(4 + ux * 4 + 1, 8 + uy * 4 + 1); };
  for (std::size_t i = 0; i < px.size(); i += 4) {
    EXPECT_EQ(px[i] | px[i + 1] | px[i + 2], 0) << "black only";
    // Alpha is all or nothing, so the shape has no smoothed edges.
    EXPECT_TRUE(px[i + 3] == 0 || px[i + 3] == 255);
  }
  EXPECT_EQ(unit(0, 2), 255);  // the wide middle
  EXPECT_EQ(unit(0, 1), 0);    // rounded corner
  EXPECT_EQ(unit(2, 9), 255);  // tail tip
  EXPECT_EQ(unit(3, 9), 0);
  EXPECT_EQ(unit(10, 7), 0);
  // Columns 5 and 6 lie side by side and form one gap, so these four cells make the three gaps.
  for (int ux : {3, 5, 6, 8}) EXPECT_EQ(unit(ux, 4), 0) << ux;
  for (int ux : {0, 1, 2, 4, 7, 9, 10}) EXPECT_EQ(unit(ux, 4), 255) << ux;
  EXPECT_EQ(alpha(3, 20), 0);  // 4 pixels of margin at the left
  EXPECT_EQ(alpha(4, 20), 255);
  // Pixel row 11 is the last one of cell row 0, and row 12 is the first one of cell row 1, where
  // the bubble begins.
  EXPECT_EQ(alpha(20, 11), 0);  // the top row of units is empty
  EXPECT_EQ(alpha(20, 12), 255);
  const std::string svg = tovalune::shell::tray_icon_svg();
  EXPECT_NE(svg.find("viewBox=\"0 0 52 52\""), std::string::npos);
  // The SVG uses the same grid: x 4, y 16 is cell (0, 2), filled above, and x 16, y 24 is cell (3,
  // 4), one of the gaps.
  EXPECT_NE(svg.find("<rect x=\"4\" y=\"16\""), std::string::npos);
  EXPECT_EQ(svg.find("<rect x=\"16\" y=\"24\""), std::string::npos);  // a gap
}

}  // namespace
