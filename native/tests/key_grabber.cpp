// Test helper: holds Ctrl+Alt+L on the X display, as another application would, until killed.
// Prints "grabbed" once the grab is in place.
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <cstdio>

namespace {
bool failed = false;
int on_error(Display*, XErrorEvent*) {
  failed = true;
  return 0;
}
}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("no display\n", stderr);
    return 2;
  }
  XSetErrorHandler(on_error);
  const KeyCode key = XKeysymToKeycode(display, XK_l);
  XGrabKey(display, key, ControlMask | Mod1Mask, DefaultRootWindow(display), True, GrabModeAsync,
           GrabModeAsync);
  XSync(display, False);
  if (failed) {
    std::fputs("the key is already grabbed\n", stderr);
    return 1;
  }
  std::puts("grabbed");
  std::fflush(stdout);
  for (;;) pause();
}
