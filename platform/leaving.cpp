// Leaving the program from outside the game's own screens: the window's close request, SIGTERM,
// SIGHUP and SIGINT, a display connection that breaks and an X error that would end the program.
// Each keeps the player's progress: the game's saver (registered once the settings are loaded)
// runs on the game's thread, then the program ends as the request wants. A signal handler only
// marks the request; the event pump, which every frame and every wait goes through, acts on it.
// And the program's end itself.
#include <SDL.h>
#include <SDL_syswm.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "leaving.h"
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
// Read by the signal handler, which may run on any thread the leave signals are not blocked in.
std::atomic<int> g_savesRunning{0};        // the leave saver, or a file being replaced, runs
std::atomic<bool> g_nothingToLose{false};  // the leave saver has run, or the program's end has begun
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read in a signal handler");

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

// A further signal this long after the first, while the first still waits for the event pump,
// ends the program at once: the player who really wants out. Sooner, it is one of a pair (a
// closed terminal sends SIGHUP twice within a millisecond, bash's and the kernel's; a service
// manager TERM and HUP together), and the save goes on. Once the save has begun, none ends it.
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

// One line, from the signal handler (write(2) alone: nothing else there is safe).
void SayNotSaved(int sig) {
  const char* name = sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : "SIGINT";
  char line[128] = "Zorvath: a further ";
  std::strcat(line, name);
  std::strcat(line, " ended the game at once; the settings were not saved.\n");
  if (::write(STDERR_FILENO, line, std::strlen(line)) < 0) return;
}

void OnLeaveSignal(int sig) {
  // Nothing to keep yet (the settings are not loaded): the signal ends the program at once, as it
  // would by default.
  if (!g_saverSet) return EndAtOnce(sig);
  if (g_signal != 0) {
    // The program ends as the first one asked, once the save is done. One that comes while the
    // save runs never cuts it short: while the game's thread waits on the disk the kernel holds a
    // signal back until the wait is over, so that when it was sent cannot be told from here.
    if (g_savesRunning > 0) return;
    if (MillisSince(g_signalTime) >= kImpatientMillis) {
      if (!g_nothingToLose) SayNotSaved(sig);
      EndAtOnce(sig);
    }
    return;
  }
  clock_gettime(CLOCK_MONOTONIC, &g_signalTime);
  g_signal = sig;
}

void RunSaver() {
  g_leaving = true;
  SaveBegins();
  if (g_saver) g_saver();
  g_nothingToLose = true;
  SaveEnds();
}

// ---- The display connection ------------------------------------------------------------------

// The display can no longer be used: one line says why ("Zorvath: <why>; the game ends."), the
// progress is saved and the program ends with exit code 1.
[[noreturn]] void LeaveForDisplay(const std::string& why) {
  std::fprintf(stderr, "Zorvath: %s; the game ends.\n", why.c_str());
  std::fflush(stderr);
  RunSaver();
  std::fflush(nullptr);
  // Nothing more may be asked of the display, nor of SDL, which would ask it: the process ends
  // here, the sound and the display with it.
  _exit(1);
}

std::string TheDisplay(const std::string& name) { return name.empty() ? "the display" : "the display " + name; }

[[noreturn]] void LeaveForLostDisplay(const std::string& display) {
  LeaveForDisplay("the connection to " + TheDisplay(display) + " was lost");
}

#if defined(SDL_VIDEO_DRIVER_X11)
unsigned long g_gameWindow = 0;  // the game's window on the X server (its id), 0 for none

void* Xlib() {
  static void* lib = SDL_LoadObject("libX11.so.6");
  return lib;
}

std::string XDisplayName(Display* display) {
  using DisplayString = char* (*)(Display*);
  static auto name = reinterpret_cast<DisplayString>(SDL_LoadFunction(Xlib(), "XDisplayString"));
  const char* text = name && display ? name(display) : std::getenv("DISPLAY");
  return text ? text : "";
}

// Xlib's handler of a broken connection (the X server gone, its socket closed): Xlib ends the
// process when it returns, so it does not return.
int OnXConnectionLost(Display* display) { LeaveForLostDisplay(XDisplayName(display)); }

// Xlib's handler of an error the server reports, whose default prints Xlib's report and ends the
// process. The game's window destroyed by another program comes here: the server refuses the next
// frame's drawing on it. So does any other error SDL does not expect; those it does (its probes of
// what the server offers) it catches with handlers of its own, set round them. The handler SDL
// had set here only puts back a changed video mode, and the game changes none (its full screen is
// the desktop's own).
int OnXError(Display* display, XErrorEvent* error) {
  const std::string name = XDisplayName(display);
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && g_gameWindow != 0 &&
      error->resourceid == g_gameWindow)
    LeaveForDisplay("the game's window on " + TheDisplay(name) + " was destroyed by another program");
  using ErrorText = int (*)(Display*, int, char*, int);
  static auto errorText = reinterpret_cast<ErrorText>(SDL_LoadFunction(Xlib(), "XGetErrorText"));
  char text[160] = "";
  if (errorText) errorText(display, error->error_code, text, sizeof text);
  const std::string what = *text ? text : "error " + std::to_string(error->error_code);
  const std::string request = std::to_string(error->request_code) + "." + std::to_string(error->minor_code);
  LeaveForDisplay(TheDisplay(name) + " refused the game's request " + request + " (" + what + ")");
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

void WatchDisplay(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string(driver) != "x11") return;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  const bool x11 = window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11;
  g_gameWindow = x11 ? info.info.x11.window : 0;
  using IOHandler = int (*)(Display*);
  using SetIOHandler = IOHandler (*)(IOHandler);
  static auto setIO = reinterpret_cast<SetIOHandler>(SDL_LoadFunction(Xlib(), "XSetIOErrorHandler"));
  if (setIO) setIO(OnXConnectionLost);
  using Handler = int (*)(Display*, XErrorEvent*);
  using SetHandler = Handler (*)(Handler);
  static auto set = reinterpret_cast<SetHandler>(SDL_LoadFunction(Xlib(), "XSetErrorHandler"));
  if (set) set(OnXError);
#else
  (void)window;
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
  g_nothingToLose = false;
  EndProgram(0);
}

}  // namespace sdlplat

// ---- The program's end -----------------------------------------------------------------------

void SaveBegins() { ++g_savesRunning; }
void SaveEnds() { --g_savesRunning; }

void EndProgram(int code) {
  if (IsHeadless()) throw ProgramEnded{code};
  g_nothingToLose = true;  // what was to be saved has been: a signal that ends it at once loses nothing
  sdlplat::ShutDown();
  // A leave signal that came meanwhile (during the save of the title's exit prompt or of a close
  // request) ends the program as that signal does.
  if (g_signal != 0) EndBySignal(g_signal);
  std::exit(code);
}
