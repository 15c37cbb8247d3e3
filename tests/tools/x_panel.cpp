// A desktop panel for the smoke runs: a dock window along the bottom of the X screen, HEIGHT
// pixels high, that reserves its strip of the screen (_NET_WM_STRUT_PARTIAL) as a desktop's panel
// does, so that the window manager keeps other windows off it. It stays until it is ended.
// Usage: x_panel HEIGHT   (prints "ready" once the window is mapped)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int height = argc > 1 ? std::atoi(argv[1]) : 44;
  Display* display = XOpenDisplay(nullptr);
  if (!display || height <= 0) {
    std::fprintf(stderr, "x_panel: no X display (or no height)\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const int w = DisplayWidth(display, screen), h = DisplayHeight(display, screen);
  XSetWindowAttributes attributes{};
  attributes.background_pixel = 0x303040;
  attributes.event_mask = StructureNotifyMask;
  const Window window = XCreateWindow(display, RootWindow(display, screen), 0, h - height, w, height, 0,
                                      CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, window, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
  // left, right, top, bottom, then the start and end of each along its edge
  const long strut[12] = {0, 0, 0, height, 0, 0, 0, 0, 0, 0, 0, w - 1};
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 4);
  XSizeHints hints{};  // where it is put, by the program's own word: not for the window manager to place
  hints.flags = USPosition | PPosition | USSize | PSize | PMinSize | PMaxSize;
  hints.x = 0;
  hints.y = h - height;
  hints.width = hints.min_width = hints.max_width = w;
  hints.height = hints.min_height = hints.max_height = height;
  XSetWMNormalHints(display, window, &hints);
  XStoreName(display, window, "panel");
  XMapWindow(display, window);
  for (XEvent e;;) {
    XNextEvent(display, &e);
    if (e.type == MapNotify) break;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (XEvent e;;) XNextEvent(display, &e);
}
