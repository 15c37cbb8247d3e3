// Window, renderer, frame pacing, keyboard, joystick, clock and the headless mode.
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <map>
#include <thread>
#include <vector>

#include <ctime>

#include "frame_limiter.h"

#include "audio.h"
#include "letterbox.h"
#include "platform.h"
#include "renderer_choice.h"
#include "renderer_probe.h"
#include "sdl_internal.h"

namespace {

PlatformMode g_mode = PlatformMode::Real;
std::string g_title;

// ---- Display ----------------------------------------------------------------------------------
SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Surface* g_surface = nullptr;  // headless back buffer
// Real mode, frames drawn in memory by our own rasterisers and shown with SDL_UpdateWindowSurface
// (over shared memory on X11): the window's surface, whatever size the window really has, and
// the 1024 x 768 picture drawn (the canvas). The canvas is the window's surface itself when that
// is 1024 x 768; otherwise (full screen, a window made larger) it is a surface of our own whose
// picture is scaled onto the window's surface, whole and letterboxed to 4:3. All nullptr when SDL
// renders.
SDL_Surface* g_windowSurface = nullptr;
SDL_Surface* g_canvas = nullptr;
SDL_Surface* g_ownCanvas = nullptr;
Letterbox g_letterbox;  // where and how the canvas is scaled onto the window's surface
uint32_t g_rendererGeneration = 0;
bool g_opened = false;       // OpenGraphics succeeded (since the last reset in headless mode)
bool g_useLimiter = true;    // false when vertical sync paces the frames
bool g_videoReady = false;
bool g_showWhole = true;  // the next present shows the whole window surface
bool g_renderEveryFrame = false;  // headless: render each frame at its present (benchmarks)

int64_t MonotonicMicros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
void SleepForMicros(int64_t us) {
  if (us > 0) std::this_thread::sleep_for(std::chrono::microseconds(us));
}
FrameLimiter g_limiter(MonotonicMicros, SleepForMicros);

// ---- Time -------------------------------------------------------------------------------------
constexpr int kHeadlessClockStart = 1000;
int64_t g_frame = 0;
int64_t g_sleptMillis = 0;  // headless: the virtual time added by SleepMillis
std::function<void(int64_t)> g_hook;

// ---- Keyboard ---------------------------------------------------------------------------------
constexpr int kKeys = 256;
bool g_keyHeld[kKeys] = {};
int g_keyHits[kKeys] = {};
uint64_t g_pressCount = 0;  // every counted press, for WaitAnyKey
int g_lastPressed = 0;
// Real mode: the code each key (by scancode) gave when it went down, so that its release lets go
// of the same code even when the layout's letter for it changed in between.
int g_codeOfScancode[SDL_NUM_SCANCODES] = {};
bool g_grabWanted = false;    // the keyboard grab the game asked for
bool g_grabRefusalTold = false;

// ---- Joystick ---------------------------------------------------------------------------------
constexpr int kPorts = 8;
constexpr int kButtons = 32;
bool g_joyHeld[kPorts][kButtons] = {};
int g_joyHits[kPorts][kButtons] = {};
std::vector<SDL_Joystick*> g_joysticks;  // real mode: opened devices by device index
int g_scriptJoyCount = 0;                 // headless
float g_scriptAxis[kPorts] = {};
bool g_joystickReady = false;

// ---- Script (headless) ------------------------------------------------------------------------
struct ScriptEvent {
  enum Kind { KeyDown, KeyUp, JoyCount, JoyAxis, JoyDown, JoyUp } kind;
  int a = 0;     // key, count or port
  int b = 0;     // button
  float x = 0;   // axis
};
std::multimap<int64_t, ScriptEvent> g_script;  // by frame, in the order scripted

bool ValidKey(int vk) { return vk >= 0 && vk < kKeys; }
bool ValidJoy(int port, int button) {
  return port >= 0 && port < kPorts && button >= 0 && button < kButtons;
}

// The generic code counted together with a left or right modifier key (0 if none).
int GenericModifier(int vk) {
  switch (vk) {
    case 160: case 161: return 16;
    case 162: case 163: return 17;
    case 164: case 165: return 18;
    default: return 0;
  }
}

void KeyPressed(int vk, bool repeat) {
  if (!ValidKey(vk) || vk == 0) return;
  bool wasHeld = g_keyHeld[vk];
  g_keyHeld[vk] = true;
  if (repeat) return;  // a repeat only keeps the key held (e.g. after a flush)
  (void)wasHeld;
  ++g_keyHits[vk];
  int generic = GenericModifier(vk);
  if (generic) ++g_keyHits[generic];
  ++g_pressCount;
  g_lastPressed = vk;
}

void KeyReleased(int vk) {
  if (!ValidKey(vk) || vk == 0) return;
  g_keyHeld[vk] = false;
}

void JoyButton(int port, int button, bool down) {
  if (!ValidJoy(port, button)) return;
  if (down) {
    if (!g_joyHeld[port][button]) ++g_joyHits[port][button];
    g_joyHeld[port][button] = true;
  } else {
    g_joyHeld[port][button] = false;
  }
}

// Headless: applies every scripted event due at or before the current frame.
void ApplyScript() {
  if (g_mode != PlatformMode::Headless) return;
  while (!g_script.empty() && g_script.begin()->first <= g_frame) {
    ScriptEvent e = g_script.begin()->second;
    g_script.erase(g_script.begin());
    switch (e.kind) {
      case ScriptEvent::KeyDown:
        if (ValidKey(e.a) && !g_keyHeld[e.a]) KeyPressed(e.a, false);
        break;
      case ScriptEvent::KeyUp: KeyReleased(e.a); break;
      case ScriptEvent::JoyCount: g_scriptJoyCount = std::max(0, std::min(kPorts, e.a)); break;
      case ScriptEvent::JoyAxis:
        if (e.a >= 0 && e.a < kPorts) g_scriptAxis[e.a] = std::max(-1.0f, std::min(1.0f, e.x));
        break;
      case ScriptEvent::JoyDown: JoyButton(e.a, e.b, true); break;
      case ScriptEvent::JoyUp: JoyButton(e.a, e.b, false); break;
    }
  }
}

void Schedule(int64_t frame, ScriptEvent e) { g_script.emplace(frame, e); }

// ---- Real mode: SDL set-up and events -----------------------------------------------------------
// SDL's video drivers that show nothing to anyone (SDL picks them only when nothing else works).
bool ShowsOnScreen(const std::string& driver) {
  return driver != "offscreen" && driver != "dummy" && driver != "evdev";
}

bool InitVideo() {
  if (g_videoReady) return true;
  if (g_mode == PlatformMode::Headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  // Where OpenGL is Mesa's CPU rasteriser after all (a full screen, or a renderer the user chose),
  // its worker threads cost more than they bring for frames this light; the user's own setting
  // is kept.
  if (g_mode == PlatformMode::Real) setenv("LP_NUM_THREADS", "0", 0);
  // A real display only: SDL would fall back on its offscreen driver, a program running on
  // unseen. The user's own SDL_VIDEODRIVER is obeyed.
  if (g_mode == PlatformMode::Real && !SDL_getenv("SDL_VIDEODRIVER")) {
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const std::string name = SDL_GetVideoDriver(i);
      if (!ShowsOnScreen(name)) continue;
      drivers += (drivers.empty() ? "" : ",") + name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  g_videoReady = true;
  return true;
}

void ReopenJoysticks() {
  for (SDL_Joystick* j : g_joysticks)
    if (j) SDL_JoystickClose(j);
  g_joysticks.clear();
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n && i < kPorts; ++i) g_joysticks.push_back(SDL_JoystickOpen(i));
}

// A pad plugged in: opened on the next free port (the pads already open keep theirs, with the
// buttons they hold). SDL also reports the pads found when it starts, which are open already.
void JoystickAdded(int deviceIndex) {
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (SDL_Joystick* j : g_joysticks)
    if (j && SDL_JoystickInstanceID(j) == id) return;
  if (g_joysticks.size() >= static_cast<size_t>(kPorts)) return;
  if (SDL_Joystick* j = SDL_JoystickOpen(deviceIndex)) g_joysticks.push_back(j);
}

// A pad pulled out: nothing it held stays held, and the pads after it move up a port with their
// buttons, as the device numbers do.
void JoystickRemoved(SDL_JoystickID id) {
  for (size_t port = 0; port < g_joysticks.size(); ++port) {
    if (!g_joysticks[port] || SDL_JoystickInstanceID(g_joysticks[port]) != id) continue;
    SDL_JoystickClose(g_joysticks[port]);
    g_joysticks.erase(g_joysticks.begin() + static_cast<std::ptrdiff_t>(port));
    for (size_t p = port; p + 1 < static_cast<size_t>(kPorts); ++p) {
      std::copy(std::begin(g_joyHeld[p + 1]), std::end(g_joyHeld[p + 1]), g_joyHeld[p]);
      std::copy(std::begin(g_joyHits[p + 1]), std::end(g_joyHits[p + 1]), g_joyHits[p]);
    }
    std::fill(std::begin(g_joyHeld[kPorts - 1]), std::end(g_joyHeld[kPorts - 1]), false);
    std::fill(std::begin(g_joyHits[kPorts - 1]), std::end(g_joyHits[kPorts - 1]), 0);
    return;
  }
}

void InitJoysticks() {
  if (g_joystickReady || g_mode == PlatformMode::Headless) return;
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
  SDL_JoystickEventState(SDL_ENABLE);
  g_joystickReady = true;
  ReopenJoysticks();
}

int PortOfInstance(SDL_JoystickID id) {
  for (size_t i = 0; i < g_joysticks.size(); ++i)
    if (g_joysticks[i] && SDL_JoystickInstanceID(g_joysticks[i]) == id) return static_cast<int>(i);
  return -1;
}

// Real mode, while the window has the focus and the grab is wanted: says once on standard error
// when the keyboard is not held after all (the game plays on without it).
void CheckKeyboardGrab() {
  if (g_grabRefusalTold || !g_window || !g_grabWanted) return;
  if (!(SDL_GetWindowFlags(g_window) & SDL_WINDOW_INPUT_FOCUS)) return;
  std::string why;
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  if (!SDL_GetWindowKeyboardGrab(g_window)) {
    why = "SDL did not take it";
  } else if (name == "x11") {
    if (const char* refusal = sdlplat::X11KeyboardGrabRefusal(g_window)) why = refusal;
  } else if (name != "wayland" && name != "windows") {
    why = "the video driver " + name + " cannot hold it";
  }
  if (why.empty()) return;
  g_grabRefusalTold = true;
  std::fprintf(stderr, "The keyboard could not be held for the game (%s): the desktop's shortcuts may take its keys.\n",
               why.c_str());
}

// The game's code for a key event. A key keeps the code of its press until it is released (its
// repeats and its release give the same code), whatever its layout says in between.
int CodeOfKeyEvent(const SDL_KeyboardEvent& key, bool down) {
  int sc = key.keysym.scancode;
  bool tracked = sc > 0 && sc < SDL_NUM_SCANCODES;
  int vk = tracked && g_codeOfScancode[sc] ? g_codeOfScancode[sc] : VirtualKeyFromKey(sc, key.keysym.sym);
  if (tracked) g_codeOfScancode[sc] = down ? vk : 0;
  return vk;
}

bool AttachWindowSurface();

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: KeyPressed(CodeOfKeyEvent(e.key, true), e.key.repeat != 0); break;
    case SDL_KEYUP: KeyReleased(CodeOfKeyEvent(e.key, false)); break;
    case SDL_JOYBUTTONDOWN: JoyButton(PortOfInstance(e.jbutton.which), e.jbutton.button, true); break;
    case SDL_JOYBUTTONUP: JoyButton(PortOfInstance(e.jbutton.which), e.jbutton.button, false); break;
    case SDL_JOYDEVICEADDED: JoystickAdded(e.jdevice.which); break;
    case SDL_JOYDEVICEREMOVED: JoystickRemoved(e.jdevice.which); break;
    case SDL_WINDOWEVENT:
      // SDL lets go of the keyboard while the window is without the focus, and holds it again
      // when the focus comes back if the grab is still wanted.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) CheckKeyboardGrab();
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        g_showWhole = true;  // the window's contents are to be shown again in full
      // A window surface that changed size is made anew by SDL; drawing follows it.
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && g_windowSurface && g_window)
        AttachWindowSurface();
      break;
    case SDL_QUIT:  // the game has no exit by the window: a close request is ignored
    default: break;
  }
}

void PumpRealEvents() {
  if (!g_videoReady && !g_joystickReady) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
}

void CloseDisplay() {
  if (g_renderer && g_mode == PlatformMode::Real) {
    SDL_DestroyRenderer(g_renderer);
    g_renderer = nullptr;
  }
  g_windowSurface = nullptr;  // belongs to the window
  g_canvas = nullptr;
  if (g_ownCanvas) {
    SDL_FreeSurface(g_ownCanvas);
    g_ownCanvas = nullptr;
  }
  if (g_window) {
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
  }
  g_opened = false;
}

bool IsXrgb32(const SDL_Surface* surface) {
  return surface->format->format == SDL_PIXELFORMAT_RGB888 || surface->format->format == SDL_PIXELFORMAT_ARGB8888;
}



// Shows the drawn frame in the window: only the parts that changed, unless the window must be
// shown whole again.
void ShowCanvas() {
  static std::vector<SDL_Rect> rects;
  const bool whole = g_showWhole || !sdlplat::ChangedRects(&rects);
  g_showWhole = false;
  if (g_canvas == g_windowSurface) {
    if (whole) {
      SDL_UpdateWindowSurface(g_window);
    } else if (!rects.empty()) {
      SDL_UpdateWindowSurfaceRects(g_window, rects.data(), static_cast<int>(rects.size()));
    }
    return;
  }
  if (SDL_MUSTLOCK(g_windowSurface)) SDL_LockSurface(g_windowSurface);
  if (whole) {
    SDL_FillRect(g_windowSurface, nullptr, 0);  // the bars beside or above and below the picture
    g_letterbox.Scale(g_canvas, g_windowSurface, SDL_Rect{0, 0, kScreenWidth, kScreenHeight});
  } else {
    for (SDL_Rect& r : rects) r = g_letterbox.Scale(g_canvas, g_windowSurface, r);
  }
  if (SDL_MUSTLOCK(g_windowSurface)) SDL_UnlockSurface(g_windowSurface);
  if (whole) {
    SDL_UpdateWindowSurface(g_window);
  } else if (!rects.empty()) {
    SDL_UpdateWindowSurfaceRects(g_window, rects.data(), static_cast<int>(rects.size()));
  }
}

// Real mode: frames drawn in memory by our own rasterisers onto the canvas, shown through the
// window's surface (again after the window changed size). On a CPU this costs a fraction of
// what a CPU-rasterised OpenGL renderer costs for the same frame. False when the window's
// surface cannot be had as 32-bit RGB.
bool AttachWindowSurface() {
  // SDL is told to give the window a plain framebuffer (not one more OpenGL texture).
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(g_window);
  if (!surface || !IsXrgb32(surface) || surface->w <= 0 || surface->h <= 0) return false;
  SDL_Surface* canvas = surface;
  if (surface->w != kScreenWidth || surface->h != kScreenHeight) {
    if (!g_ownCanvas)
      g_ownCanvas = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, SDL_PIXELFORMAT_RGB888);
    if (!g_ownCanvas) return false;
    canvas = g_ownCanvas;
    g_letterbox.Place(surface->w, surface->h);
  }
  const bool newCanvas = canvas != g_canvas || !g_renderer;
  if (newCanvas) {
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(canvas);  // clears and reads; the drawing is ours
    if (!renderer) return false;
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    g_renderer = renderer;
    ++g_rendererGeneration;
  }
  g_windowSurface = surface;
  g_canvas = canvas;
  // What was drawn since the last clear is drawn again onto a new canvas (the window's surface is
  // always new); a canvas of our own that stays keeps its picture and is shown whole.
  if (newCanvas || canvas == surface) sdlplat::SurfaceReplaced();
  g_showWhole = true;
  return true;
}

// Headless: the software renderer on its memory surface, made once for the process.
SDL_Renderer* HeadlessRenderer() {
  if (g_renderer) return g_renderer;
  InitVideo();
  g_surface = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, SDL_PIXELFORMAT_RGB888);
  if (!g_surface) return nullptr;
  g_renderer = SDL_CreateSoftwareRenderer(g_surface);
  if (!g_renderer) return nullptr;
  ++g_rendererGeneration;
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  return g_renderer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with the image and drawing file
// ---------------------------------------------------------------------------------------------

namespace sdlplat {
SDL_Renderer* Renderer() {
  if (g_mode == PlatformMode::Headless) return HeadlessRenderer();
  return g_renderer;
}
uint32_t RendererGeneration() { return g_rendererGeneration; }
SDL_Surface* DrawingSurface() { return g_mode == PlatformMode::Headless ? g_surface : g_canvas; }
void SetRenderEveryFrame(bool on) { g_renderEveryFrame = on; }
}  // namespace sdlplat

// ---------------------------------------------------------------------------------------------
// Modes
// ---------------------------------------------------------------------------------------------

void PlatformSetMode(PlatformMode mode) {
  g_mode = mode;
  // SIGTERM, SIGINT and SIGHUP keep their default action: they end the program at once, from any
  // screen and any wait, with no settings written (the game's one normal end is its exit
  // prompt). SDL would otherwise turn them into a quit request, which the game never reads.
  if (mode == PlatformMode::Real) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}
PlatformMode PlatformGetMode() { return g_mode; }
bool IsHeadless() { return g_mode == PlatformMode::Headless; }

void PlatformReset() {
  g_frame = 0;
  g_sleptMillis = 0;
  g_hook = nullptr;
  g_script.clear();
  std::fill(std::begin(g_keyHeld), std::end(g_keyHeld), false);
  std::fill(std::begin(g_keyHits), std::end(g_keyHits), 0);
  g_pressCount = 0;
  g_lastPressed = 0;
  std::fill(std::begin(g_codeOfScancode), std::end(g_codeOfScancode), 0);
  SetKeyboardGrab(false);
  for (int p = 0; p < kPorts; ++p) {
    g_scriptAxis[p] = 0;
    for (int b = 0; b < kButtons; ++b) {
      g_joyHeld[p][b] = false;
      g_joyHits[p][b] = 0;
    }
  }
  g_scriptJoyCount = 0;
  g_limiter.Reset();
  sdlplat::ResetDrawingState();
  g_title.clear();
  if (g_mode == PlatformMode::Headless) {
    g_opened = false;
    sdlplat::ClearRecorded();
  }
}

// ---------------------------------------------------------------------------------------------
// Display
// ---------------------------------------------------------------------------------------------

namespace {

// The program's end for want of a display: what was tried, on the error stream, and exit code 1.
// Nothing else has been written by then: the settings file is only written at the normal end.
[[noreturn]] void EndForNoDisplay() {
  const std::string sdlSays = SDL_GetError();
  std::string tried;
  const char* forced = SDL_getenv("SDL_VIDEODRIVER");
  if (forced && *forced) {
    tried = std::string("SDL_VIDEODRIVER=") + forced;
  } else {
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      const std::string name = SDL_GetVideoDriver(i);
      if (!ShowsOnScreen(name)) continue;
      if (!tried.empty()) tried += ", ";
      tried += name;
      const char* variable = name == "x11" ? "DISPLAY" : name == "wayland" ? "WAYLAND_DISPLAY" : nullptr;
      if (variable) {
        const char* value = SDL_getenv(variable);
        tried += value && *value ? std::string(" on ") + variable + "=" + value : std::string(" (") + variable + " is not set)";
      }
    }
  }
  std::fprintf(stderr, "Zorvath: no display could be opened; tried %s%s%s\n", tried.c_str(),
               sdlSays.empty() ? "" : ": ", sdlSays.c_str());
  std::fflush(stderr);
  EndProgram(1);
}

// A window of the game's size, or a full-screen window of the desktop's size (so that it covers
// the screen even where no window manager makes it full screen).
SDL_Window* MakeWindow(bool fullScreen) {
  int w = kScreenWidth, h = kScreenHeight;
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (fullScreen) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
      w = desktop.w;
      h = desktop.h;
    }
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  return SDL_CreateWindow(g_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
}

// SDL's renderer was tried and is not kept. Where making it turned the window into an OpenGL
// one, that window goes (SDL unloads the OpenGL library with it) and a plain one takes its
// place, so that a driver found wanting costs nothing further.
void DropSdlRenderer(bool fullScreen) {
  if (g_renderer) {
    SDL_DestroyRenderer(g_renderer);
    g_renderer = nullptr;
  }
  if (g_window && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_OPENGL)) {
    SDL_DestroyWindow(g_window);
    g_window = nullptr;
    SDL_GL_UnloadLibrary();  // does nothing when SDL already did
    // The OpenGL driver keeps its libraries for as long as the display connection lives: the
    // connection is made anew.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoReady = false;
    sdlplat::PageOutUnloadableGlLibraries();
    if (InitVideo()) g_window = MakeWindow(fullScreen);
  }
}

// One line on the error stream, once per run: how the frames are drawn, and why.
void SayDrawingPath(const sdlplat::RenderChoice& choice, bool fullScreen) {
  static bool said = false;
  if (said) return;
  said = true;
  int w = 0, h = 0;
  SDL_GetWindowSize(g_window, &w, &h);
  if (g_windowSurface) {
    w = g_windowSurface->w;
    h = g_windowSurface->h;
  }
  std::string how;
  if (choice.step == sdlplat::RenderStep::KeepDrawInMemory) {
    how = "drawn in memory";
    if (g_canvas != g_windowSurface)
      how += ", the picture scaled to " + std::to_string(g_letterbox.Box().w) + " x " + std::to_string(g_letterbox.Box().h);
  } else {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(g_renderer, &info);
    how = std::string("drawn by SDL's ") + (info.name ? info.name : "own") + " renderer";
    if (choice.vsync) how += ", paced by the vertical sync";
  }
  std::fprintf(stderr, "Zorvath: %s %d x %d, %s (%s)\n", fullScreen ? "full screen" : "a window", w, h,
               how.c_str(), choice.reason.c_str());
  std::fflush(stderr);
}

}  // namespace

void SelectGraphicsDriver() {
  if (g_mode == PlatformMode::Real) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "");
}

void SetAppTitle(const std::string& title) {
  g_title = title;
  if (g_window) SDL_SetWindowTitle(g_window, g_title.c_str());
}
std::string GetAppTitle() { return g_title; }

int OpenGraphics(int width, int height, int depth, int hz) {
  (void)width;  // always the game's 1024 x 768
  (void)height;
  (void)hz;
  if (g_mode == PlatformMode::Headless) {
    g_opened = HeadlessRenderer() != nullptr;
    return g_opened ? 1 : 0;
  }
  CloseDisplay();
  if (!InitVideo()) EndForNoDisplay();
  InitJoysticks();
  bool fullScreen = depth != 0;
  g_window = MakeWindow(fullScreen);
  if (!g_window && fullScreen) {
    fullScreen = false;  // no full screen to be had: a window, then
    g_window = MakeWindow(false);
  }
  if (!g_window) EndForNoDisplay();

  sdlplat::RendererFacts facts;
  facts.fullScreen = fullScreen;
  const char* driver = SDL_getenv("SDL_RENDER_DRIVER");
  facts.renderDriverOverride = driver ? driver : "";
  sdlplat::GpuDeviceNodes(&facts.gpuNode, &facts.gpuNodeOpens);
  SDL_DisplayMode mode;
  const int display = SDL_GetWindowDisplayIndex(g_window);
  if (SDL_GetDesktopDisplayMode(display < 0 ? 0 : display, &mode) == 0) facts.refreshHz = mode.refresh_rate;
  sdlplat::RenderChoice choice;
  for (bool decided = false; !decided;) {
    choice = sdlplat::ChooseRenderer(facts);
    switch (choice.step) {
      case sdlplat::RenderStep::TrySdlRenderer:
        g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_ACCELERATED | (choice.vsync ? SDL_RENDERER_PRESENTVSYNC : 0));
        facts.sdlRenderer = !g_renderer                   ? sdlplat::Reported::Failed
                            : sdlplat::RendererDrawsOnCpu(g_renderer) ? sdlplat::Reported::DrawsOnCpu
                                                             : sdlplat::Reported::GraphicsCard;
        if (sdlplat::ChooseRenderer(facts).step != sdlplat::RenderStep::KeepSdlRenderer) DropSdlRenderer(fullScreen);
        break;
      case sdlplat::RenderStep::TryDrawInMemory:
        facts.inMemory = g_window && AttachWindowSurface() ? sdlplat::Outcome::Works : sdlplat::Outcome::Failed;
        break;
      case sdlplat::RenderStep::TrySdlSoftware:
        g_renderer = g_window ? SDL_CreateRenderer(g_window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
        facts.sdlSoftware = g_renderer ? sdlplat::Outcome::Works : sdlplat::Outcome::Failed;
        break;
      default:
        decided = true;
        break;
    }
  }
  if (choice.step == sdlplat::RenderStep::NoRenderer || !g_renderer) EndForNoDisplay();
  if (g_grabWanted) SetKeyboardGrab(true);  // on the window that stays
  SayDrawingPath(choice, fullScreen);

  // Pacing: the display's vertical sync where SDL's renderer waits for it, else the limiter.
  g_useLimiter = !(choice.step == sdlplat::RenderStep::KeepSdlRenderer && choice.vsync);
  ++g_rendererGeneration;
  sdlplat::ClearRecorded();
  if (g_canvas) {
    SDL_FillRect(g_windowSurface, nullptr, 0);
    sdlplat::SurfaceReplaced();  // a new window: nothing of an earlier frame is on it
    SDL_UpdateWindowSurface(g_window);
  } else {
    SDL_RenderSetLogicalSize(g_renderer, kScreenWidth, kScreenHeight);
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_renderer);
    SDL_RenderPresent(g_renderer);
  }
  g_limiter.Reset();
  g_opened = true;
  return 1;
}

int GraphicsOpen() { return g_opened ? 1 : 0; }

void HideMousePointer() {
  if (g_mode == PlatformMode::Real && g_videoReady) SDL_ShowCursor(SDL_DISABLE);
}

// The glow-line drawer picks its path by this name; the SDL renderer stands in for that renderer.
std::string RendererName() { return "DirectX7"; }

void ClearBackBuffer() {
  // On a memory surface, the recorded drawing is dropped (the surface is cleared when the
  // next frame is rendered).
  if (g_mode == PlatformMode::Headless || g_canvas) {
    sdlplat::ClearRecorded();
    return;
  }
  SDL_Renderer* r = g_renderer;
  if (!r) return;
  SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
  SDL_RenderClear(r);
}

void PresentFrame(int sync) {
  if (g_mode == PlatformMode::Headless) {
    if (g_renderEveryFrame) sdlplat::RenderRecordedNow();
    int64_t shown = g_frame++;
    ApplyScript();
    if (g_hook) g_hook(shown);
    return;
  }
  if (g_canvas) sdlplat::RenderRecordedNow();  // drawn before the wait, shown after it
  if (sync != 0 && (g_useLimiter || !g_renderer)) g_limiter.EndFrame();
  if (g_canvas) {
    ShowCanvas();
  } else if (g_renderer) {
    SDL_RenderPresent(g_renderer);
  }
  ++g_frame;
  PumpRealEvents();
  if (g_hook) g_hook(g_frame - 1);
}

// ---------------------------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------------------------

int TakeKeyHits(int vk) {
  ApplyScript();
  if (!ValidKey(vk)) return 0;
  int n = g_keyHits[vk];
  g_keyHits[vk] = 0;
  return n;
}

int IsKeyHeld(int vk) {
  ApplyScript();
  if (!ValidKey(vk)) return 0;
  if (g_keyHeld[vk]) return 1;
  switch (vk) {
    case 16: return (g_keyHeld[160] || g_keyHeld[161]) ? 1 : 0;
    case 17: return (g_keyHeld[162] || g_keyHeld[163]) ? 1 : 0;
    case 18: return (g_keyHeld[164] || g_keyHeld[165]) ? 1 : 0;
    default: return 0;
  }
}

void FlushKeyboard() {
  ApplyScript();
  if (g_mode == PlatformMode::Real) PumpRealEvents();
  std::fill(std::begin(g_keyHeld), std::end(g_keyHeld), false);
  std::fill(std::begin(g_keyHits), std::end(g_keyHits), 0);
}

// SDL's keyboard grab of the window alone (SDL_SetWindowGrab would take the mouse as well, and
// the keyboard only where SDL_HINT_GRAB_KEYBOARD says so). SDL holds it only while the window
// has the focus.
void SetKeyboardGrab(bool on) {
  g_grabWanted = on;
  if (g_mode != PlatformMode::Real || !g_window) return;
  SDL_SetWindowKeyboardGrab(g_window, on ? SDL_TRUE : SDL_FALSE);
  CheckKeyboardGrab();
}

bool KeyboardGrabWanted() { return g_grabWanted; }

int WaitAnyKey() {
  ApplyScript();
  uint64_t start = g_pressCount;
  if (g_mode == PlatformMode::Headless) {
    // Frames go by (clock, script, hook) with nothing drawn, until a key is pressed.
    while (g_pressCount == start) {
      // Nothing can ever end this wait: no hook to stop it and no key press left in the script.
      bool pressAhead = false;
      for (const auto& item : g_script) pressAhead = pressAhead || item.second.kind == ScriptEvent::KeyDown;
      if (!g_hook && !pressAhead) throw StopRun{g_frame};
      int64_t shown = g_frame++;
      ApplyScript();
      if (g_hook) g_hook(shown);
    }
    return g_lastPressed;
  }
  if (!g_videoReady) return 0;
  while (g_pressCount == start) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100)) HandleEvent(e);
  }
  return g_lastPressed;
}

void PumpEvents() {
  if (g_mode == PlatformMode::Real) {
    PumpRealEvents();
    return;
  }
  // Headless: a wait that pumps events lets one virtual frame go by (clock, script, hook), so
  // that scripted keys reach it. A wait that nothing can ever end stops the run.
  bool eventAhead = !g_script.empty();
  if (!g_hook && !eventAhead) throw StopRun{g_frame};
  int64_t shown = g_frame++;
  ApplyScript();
  if (g_hook) g_hook(shown);
}

// ---------------------------------------------------------------------------------------------
// Joystick
// ---------------------------------------------------------------------------------------------

int CountJoysticks() {
  if (g_mode == PlatformMode::Headless) {
    ApplyScript();
    return g_scriptJoyCount;
  }
  InitJoysticks();
  if (!g_joystickReady) return 0;
  SDL_JoystickUpdate();
  return SDL_NumJoysticks();
}

float JoyAxisX(int port) {
  if (port < 0 || port >= kPorts) return 0;
  if (g_mode == PlatformMode::Headless) {
    ApplyScript();
    return port < g_scriptJoyCount ? g_scriptAxis[port] : 0.0f;
  }
  if (static_cast<size_t>(port) >= g_joysticks.size() || !g_joysticks[port]) return 0;
  int v = SDL_JoystickGetAxis(g_joysticks[port], 0);
  return std::max(-1.0f, static_cast<float>(v) / 32767.0f);
}

int IsJoyButtonHeld(int button, int port) {
  ApplyScript();
  return ValidJoy(port, button) && g_joyHeld[port][button] ? 1 : 0;
}

int TakeJoyButtonHits(int button, int port) {
  ApplyScript();
  if (!ValidJoy(port, button)) return 0;
  int n = g_joyHits[port][button];
  g_joyHits[port][button] = 0;
  return n;
}

void FlushJoystickPorts(int mask) {
  ApplyScript();
  if (g_mode == PlatformMode::Real) PumpRealEvents();
  for (int p = 0; p < kPorts; ++p) {
    if (!(static_cast<unsigned>(mask) & (1u << p))) continue;
    for (int b = 0; b < kButtons; ++b) {
      g_joyHeld[p][b] = false;
      g_joyHits[p][b] = 0;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Headless control
// ---------------------------------------------------------------------------------------------

int64_t FrameCounter() { return g_frame; }

void ScriptKeyDown(int64_t frame, int vk) { Schedule(frame, {ScriptEvent::KeyDown, vk, 0, 0}); }
void ScriptKeyUp(int64_t frame, int vk) { Schedule(frame, {ScriptEvent::KeyUp, vk, 0, 0}); }
void ScriptKeyPress(int64_t frame, int vk) {
  ScriptKeyDown(frame, vk);
  ScriptKeyUp(frame + 1, vk);
}
void ScriptJoystick(int64_t frame, int connectedCount) {
  Schedule(frame, {ScriptEvent::JoyCount, connectedCount, 0, 0});
}
void ScriptJoyAxis(int64_t frame, int port, float x) { Schedule(frame, {ScriptEvent::JoyAxis, port, 0, x}); }
void ScriptJoyButtonDown(int64_t frame, int port, int button) {
  Schedule(frame, {ScriptEvent::JoyDown, port, button, 0});
}
void ScriptJoyButtonUp(int64_t frame, int port, int button) {
  Schedule(frame, {ScriptEvent::JoyUp, port, button, 0});
}
void SetPresentHook(std::function<void(int64_t)> hook) { g_hook = std::move(hook); }

// ---------------------------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------------------------

void SleepMillis(int ms) {
  if (g_mode == PlatformMode::Headless) {
    if (ms > 0) g_sleptMillis += ms;
    return;
  }
  if (ms > 0) SDL_Delay(static_cast<Uint32>(ms));
}

int ClockMillis() {
  if (g_mode == PlatformMode::Headless)
    return static_cast<int>(kHeadlessClockStart + g_sleptMillis + g_frame * 1000 / 60);
  // Milliseconds since the machine started, as a tick counter, so that the one seeding of the
  // random generator at start-up differs from run to run.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<int>(static_cast<uint32_t>(ms));
}

// ---------------------------------------------------------------------------------------------
// Program end
// ---------------------------------------------------------------------------------------------

void EndProgram(int code) {
  if (IsHeadless()) throw ProgramEnded{code};
  SetKeyboardGrab(false);
  StopSoundDecoding();
  CloseDisplay();
  for (SDL_Joystick* j : g_joysticks)
    if (j) SDL_JoystickClose(j);
  g_joysticks.clear();
  SDL_Quit();
  std::exit(code);
}
