// Leaving the program from outside the game's own screens: the window's close request, SIGTERM,
// SIGHUP and SIGINT, and a display connection that breaks. Each keeps the player's progress: the
// game's saver (registered once the settings are loaded) runs on the game's thread, then the
// program ends as the request wants. A signal handler only marks the request; the event pump,
// which every frame and every wait goes through, acts on it.
#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform.h"
#include "sdl_internal.h"

namespace {

constexpr int kLeaveSignals[] = {SIGTERM, SIGHUP, SIGINT};

void (*g_saver)() = nullptr;
volatile sig_atomic_t g_saverSet = 0;  // read by the signal handler
volatile sig_atomic_t g_signal = 0;    // the signal that asks the program to end, 0 for none
timespec g_signalTime{};               // when it came (written by the handler before g_signal)
bool g_closeAsked = false;
bool g_leaving = false;  // the saver runs: what it does pumps nothing, but a request is not taken twice

// Ends the process as the signal would have ended it had it not been caught (the parent sees the
// signal: 143, 129 or 130 in a shell).
[[noreturn]] void EndBySignal(int sig) {
  std::fflush(nullptr);
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
  _exit(128 + sig);  // not reached
}

// A further signal this long after the first, while the first is still waiting or its save runs,
// ends the program at once: the player who really wants out. Sooner, it is one of a pair (a
// closed terminal sends SIGHUP twice within a millisecond, bash's and the kernel's; a service
// manager TERM and HUP together), and the save goes on.
constexpr long kImpatientMillis = 1000;

long MillisSince(const timespec& then) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return (now.tv_sec - then.tv_sec) * 1000L + (now.tv_nsec - then.tv_nsec) / 1000000L;
}

void EndAtOnce(int sig) {
  std::signal(sig, SIG_DFL);
  std::raise(sig);  // delivered when this handler returns
}

void OnLeaveSignal(int sig) {
  // Nothing to keep yet (the settings are not loaded): the signal ends the program at once, as it
  // would by default.
  if (!g_saverSet) return EndAtOnce(sig);
  if (g_signal != 0) {
    // The program ends as the first one asked, once the save is done.
    if (MillisSince(g_signalTime) >= kImpatientMillis) EndAtOnce(sig);
    return;
  }
  clock_gettime(CLOCK_MONOTONIC, &g_signalTime);
  g_signal = sig;
}

void RunSaver() {
  g_leaving = true;
  if (g_saver) g_saver();
}

// ---- The display connection ------------------------------------------------------------------

[[noreturn]] void LeaveForLostDisplay(const std::string& display) {
  std::fprintf(stderr, "Zorvath: the connection to the display%s%s was lost; the game ends.\n",
               display.empty() ? "" : " ", display.c_str());
  std::fflush(stderr);
  RunSaver();
  std::fflush(nullptr);
  // Nothing more may be asked of the display, nor of SDL, which would ask it: the process ends
  // here, the sound and the display with it.
  _exit(1);
}

#if defined(SDL_VIDEO_DRIVER_X11)
void* Xlib() {
  static void* lib = SDL_LoadObject("libX11.so.6");
  return lib;
}

// Xlib's handler of a broken connection (the X server gone, its socket closed): Xlib ends the
// process when it returns, so it does not return.
int OnXConnectionLost(Display* display) {
  using DisplayName = char* (*)(Display*);
  static auto name = reinterpret_cast<DisplayName>(SDL_LoadFunction(Xlib(), "XDisplayString"));
  const char* text = name && display ? name(display) : std::getenv("DISPLAY");
  LeaveForLostDisplay(text ? text : "");
}
#endif

// On Wayland SDL turns a broken connection to the compositor into a quit event; the connection
// itself then holds the error.
bool WaylandConnectionBroken(SDL_Window* window, std::string* display) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WAYLAND) return false;
  static void* lib = SDL_LoadObject("libwayland-client.so.0");
  using GetError = int (*)(struct wl_display*);
  static auto getError = lib ? reinterpret_cast<GetError>(SDL_LoadFunction(lib, "wl_display_get_error")) : nullptr;
  if (!getError || !info.info.wl.display || getError(info.info.wl.display) == 0) return false;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  *display = name ? name : "wayland-0";
  return true;
#else
  (void)window;
  (void)display;
  return false;
#endif
}

}  // namespace

void SetLeaveSaver(void (*save)()) {
  g_saver = save;
  g_saverSet = save != nullptr;
}

void CatchLeaveSignals() {
  for (int sig : kLeaveSignals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) != 0) continue;
    if (old.sa_handler == SIG_IGN) continue;  // ignored by whoever started the program (nohup): it stays so
    struct sigaction sa {};
    sa.sa_handler = OnLeaveSignal;
    sigemptyset(&sa.sa_mask);
    for (int other : kLeaveSignals) sigaddset(&sa.sa_mask, other);  // one handler at a time
    sa.sa_flags = SA_RESTART;  // a write of the settings is not cut short by it
    sigaction(sig, &sa, nullptr);
  }
}

void RequestWindowClose() { g_closeAsked = true; }

namespace sdlplat {

void WindowCloseRequested(SDL_Window* window) {
  std::string display;
  if (WaylandConnectionBroken(window, &display)) LeaveForLostDisplay(display);
  RequestWindowClose();
}

void WatchDisplayConnection() {
#if defined(SDL_VIDEO_DRIVER_X11)
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string(driver) != "x11") return;
  using Handler = int (*)(Display*);
  using SetHandler = Handler (*)(Handler);
  static auto set = reinterpret_cast<SetHandler>(SDL_LoadFunction(Xlib(), "XSetIOErrorHandler"));
  if (set) set(OnXConnectionLost);
#endif
}

void LeaveIfAsked() {
  if (g_leaving) return;
  const int sig = g_signal;
  if (sig == 0 && !g_closeAsked) return;
  RunSaver();
  if (sig != 0) EndBySignal(sig);
  // A close request ends the program as the title's exit prompt does (and a signal that came
  // during its save, as that signal does: EndProgram sees to it). (Headless, EndProgram throws:
  // the next run starts afresh.)
  g_closeAsked = false;
  g_leaving = false;
  EndProgram(0);
}

void EndBySignalIfOneCame() {
  if (g_signal != 0) EndBySignal(g_signal);
}

}  // namespace sdlplat
