// The keyboard grab of a window on an X server. SDL asks the server for the grab but does not
// say whether it was given; asking once more answers it (a second grab by the holder changes
// nothing). Under Xwayland the server's answer is not the last word: the Wayland compositor
// gives the keyboard to an X window only when the window has asked it first, with a client
// message to the root window, and tells nobody what it decided. Xlib (and the RandR library)
// are looked up where SDL has them loaded, so nothing here needs X.
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/Xrandr.h>
#endif

#include "sdl_internal.h"

namespace sdlplat {

// Desktops whose compositor has no keyboard-grab protocol for Xwayland (sway, for one) never let
// an X window hold the keys; natively on Wayland the game asks the compositor itself.
const char* const kXwaylandGrabNote =
    "Under Xwayland the game cannot tell whether the desktop lets it hold the keyboard: the desktop's shortcuts "
    "may take its keys. Where they do (on sway, for one), start it with SDL_VIDEODRIVER=wayland to run it natively "
    "on Wayland, where it holds them.";

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The window's X display and window id, when it is an X window.
bool X11Ids(SDL_Window* window, Display** display, ::Window* xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return *display != nullptr;
}

template <typename F>
F Lookup(void* lib, const char* name) {
  return lib ? reinterpret_cast<F>(SDL_LoadFunction(lib, name)) : nullptr;
}

void* Xlib() {
  static void* lib = SDL_LoadObject("libX11.so.6");
  return lib;
}

// Xwayland names its RandR outputs XWAYLAND0, XWAYLAND1 ...; newer ones also have an extension
// of that name.
bool AskIsXwayland(Display* display) {
  using QueryExtension = Bool (*)(Display*, const char*, int*, int*, int*);
  static auto query = Lookup<QueryExtension>(Xlib(), "XQueryExtension");
  int opcode = 0, event = 0, error = 0;
  if (query && query(display, "XWAYLAND", &opcode, &event, &error)) return true;
  if (!query || !query(display, "RANDR", &opcode, &event, &error)) return false;

  static void* xrandr = SDL_LoadObject("libXrandr.so.2");
  static auto resources = Lookup<XRRScreenResources* (*)(Display*, ::Window)>(xrandr, "XRRGetScreenResourcesCurrent");
  static auto outputInfo = Lookup<XRROutputInfo* (*)(Display*, XRRScreenResources*, RROutput)>(xrandr, "XRRGetOutputInfo");
  static auto freeOutput = Lookup<void (*)(XRROutputInfo*)>(xrandr, "XRRFreeOutputInfo");
  static auto freeResources = Lookup<void (*)(XRRScreenResources*)>(xrandr, "XRRFreeScreenResources");
  static auto root = Lookup<::Window (*)(Display*)>(Xlib(), "XDefaultRootWindow");
  if (!resources || !outputInfo || !freeOutput || !freeResources || !root) return false;
  XRRScreenResources* res = resources(display, root(display));
  if (!res) return false;
  bool xwayland = false;
  for (int i = 0; i < res->noutput && !xwayland; ++i) {
    XRROutputInfo* output = outputInfo(display, res, res->outputs[i]);
    if (!output) continue;
    xwayland = output->name && std::strncmp(output->name, "XWAYLAND", 8) == 0;
    freeOutput(output);
  }
  freeResources(res);
  return xwayland;
}

}  // namespace

const char* X11KeyboardGrabRefusal(SDL_Window* window) {
  Display* display;
  ::Window xwindow;
  if (!X11Ids(window, &display, &xwindow)) return nullptr;
  using GrabKeyboard = int (*)(Display*, ::Window, int, int, int, Time);
  static auto grab = Lookup<GrabKeyboard>(Xlib(), "XGrabKeyboard");
  if (!grab) return nullptr;
  switch (grab(display, xwindow, True, GrabModeAsync, GrabModeAsync, CurrentTime)) {
    case GrabSuccess: return nullptr;
    case AlreadyGrabbed: return "another program holds the keyboard";
    case GrabNotViewable: return "the window is not viewable";
    case GrabFrozen: return "the keyboard is frozen by another grab";
    default: return "the X server refused it";
  }
}

void X11AskForKeyboardGrab(SDL_Window* window) {
  Display* display;
  ::Window xwindow;
  if (!X11Ids(window, &display, &xwindow)) return;
  static auto atom = Lookup<Atom (*)(Display*, const char*, Bool)>(Xlib(), "XInternAtom");
  static auto root = Lookup<::Window (*)(Display*)>(Xlib(), "XDefaultRootWindow");
  static auto send = Lookup<Status (*)(Display*, ::Window, Bool, long, XEvent*)>(Xlib(), "XSendEvent");
  static auto sync = Lookup<int (*)(Display*, Bool)>(Xlib(), "XSync");
  if (!atom || !root || !send || !sync) return;
  // As a client asks the window manager for anything (the EWMH way): the window's own id, sent
  // to the root window for whoever redirects its children.
  XEvent e;
  std::memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = xwindow;
  e.xclient.message_type = atom(display, "_XWAYLAND_MAY_GRAB_KEYBOARD", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;
  send(display, root(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  // Once the server has passed the message on, the compositor has it before it hears of the
  // grab (mutter reads its X events ahead of its Wayland requests).
  sync(display, False);
}

bool X11IsXwayland(SDL_Window* window) {
  Display* display;
  ::Window xwindow;
  if (!X11Ids(window, &display, &xwindow)) return false;
  static Display* asked = nullptr;
  static bool xwayland = false;
  if (display != asked) {
    xwayland = AskIsXwayland(display);
    asked = display;
  }
  return xwayland;
}

bool X11DesktopTookAKey(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || !e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  // The server tells the window with the focus that a grab begins before it gives the grab's key
  // to the grabbing client; SDL itself passes these over.
  const XEvent& x = e.syswm.msg->msg.x11.event;
  return x.type == FocusOut && x.xfocus.mode == NotifyGrab;
}

#else

bool X11DesktopTookAKey(const SDL_Event&) { return false; }
const char* X11KeyboardGrabRefusal(SDL_Window*) { return nullptr; }
void X11AskForKeyboardGrab(SDL_Window*) {}
bool X11IsXwayland(SDL_Window*) { return false; }

#endif

}  // namespace sdlplat
