// Window, renderer, frame pacing, keyboard grab, clock and the headless mode (the keys and the
// joypads themselves are in input.cpp).
#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <ctime>

#include "frame_limiter.h"

#include "audio/audio.h"
#include "letterbox.h"
#include "platform.h"
#include "quiet_libraries.h"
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
// A window without a surface of its own (SDL's Wayland windows) is shown the canvas, a canvas of
// our own, as a streaming texture of whichever renderer SDL makes for the window (the presenter),
// scaled whole into it. nullptr otherwise.
SDL_Renderer* g_presenter = nullptr;
SDL_Texture* g_frameTexture = nullptr;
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

// ---- Keyboard grab ----------------------------------------------------------------------------
bool g_grabWanted = false;    // the keyboard grab the game asked for
bool g_grabRefusalTold = false;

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
  {
    QuietLibraries quiet;  // where no display opens, the game's line says so, with SDL's reason
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  }
  g_videoReady = true;
  return true;
}

// Real mode, while the window has the focus and the grab is wanted: says once on standard error
// when the keyboard is not held after all, or cannot be known to be held (Xwayland, whose
// compositor decides without a word); the game plays on either way.
void CheckKeyboardGrab() {
  if (g_grabRefusalTold || !g_window || !g_grabWanted) return;
  if (!(SDL_GetWindowFlags(g_window) & SDL_WINDOW_INPUT_FOCUS)) return;
  std::string why;
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string name = driver ? driver : "";
  bool unsure = false;  // the grab was given, but whether it holds cannot be told
  if (!SDL_GetWindowKeyboardGrab(g_window)) {
    why = "SDL did not take it";
  } else if (name == "x11") {
    if (const char* refusal = sdlplat::X11KeyboardGrabRefusal(g_window)) why = refusal;
    else unsure = sdlplat::X11IsXwayland(g_window);
  } else if (name != "wayland" && name != "windows") {
    why = "the video driver " + name + " cannot hold it";
  }
  if (why.empty() && !unsure) return;
  g_grabRefusalTold = true;
  if (unsure)
    std::fprintf(stderr, "%s\n", sdlplat::kXwaylandGrabNote);
  else
    std::fprintf(stderr, "The keyboard could not be held for the game (%s): the desktop's shortcuts may take its keys.\n",
                 why.c_str());
}

bool AttachWindowSurface();

void HandleEvent(const SDL_Event& e) {
  if (sdlplat::HandleInputEvent(e)) return;
  switch (e.type) {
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
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) sdlplat::WindowCloseRequested(g_window);
      break;
    case SDL_QUIT: sdlplat::WindowCloseRequested(g_window); break;  // acted on at the pump's end
    default: break;
  }
}

void PumpRealEvents() {
  SDL_Event e;
  if (g_videoReady || sdlplat::JoysticksReady())
    while (SDL_PollEvent(&e)) HandleEvent(e);
  sdlplat::LeaveIfAsked();
}

void DropPresenter() {
  if (g_frameTexture) SDL_DestroyTexture(g_frameTexture);
  g_frameTexture = nullptr;
  if (g_presenter) SDL_DestroyRenderer(g_presenter);
  g_presenter = nullptr;
}

void CloseDisplay() {
  if (g_renderer && g_mode == PlatformMode::Real) {
    SDL_DestroyRenderer(g_renderer);
    g_renderer = nullptr;
  }
  DropPresenter();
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



// A window without a surface of its own: the parts of the canvas that changed go into the
// texture, which is drawn whole into the window (scaled, letterboxed, where the window is not
// 1024 x 768); a frame in which nothing changed is not sent again.
void ShowCanvasThroughTexture(bool whole, const std::vector<SDL_Rect>& rects) {
  const auto* pixels = static_cast<const unsigned char*>(g_canvas->pixels);
  if (whole) {
    SDL_UpdateTexture(g_frameTexture, nullptr, pixels, g_canvas->pitch);
  } else {
    if (rects.empty()) return;
    for (const SDL_Rect& r : rects)
      SDL_UpdateTexture(g_frameTexture, &r, pixels + static_cast<size_t>(r.y) * g_canvas->pitch + r.x * 4, g_canvas->pitch);
  }
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(g_presenter, &w, &h) != 0 || w <= 0 || h <= 0) {
    w = kScreenWidth;
    h = kScreenHeight;
  }
  const SDL_Rect box = Letterbox::BoxFor(w, h);
  SDL_SetRenderDrawColor(g_presenter, 0, 0, 0, 255);
  SDL_RenderClear(g_presenter);  // the bars beside or above and below the picture
  SDL_RenderCopy(g_presenter, g_frameTexture, nullptr, &box);
  SDL_RenderPresent(g_presenter);
}

// Shows the drawn frame in the window: only the parts that changed, unless the window must be
// shown whole again.
void ShowCanvas() {
  static std::vector<SDL_Rect> rects;
  const bool whole = g_showWhole || !sdlplat::ChangedRects(&rects);
  g_showWhole = false;
  if (g_frameTexture) {
    ShowCanvasThroughTexture(whole, rects);
    return;
  }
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

// The 1024 x 768 canvas of our own (nullptr when it cannot be had).
SDL_Surface* OwnCanvas() {
  if (!g_ownCanvas)
    g_ownCanvas = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32, SDL_PIXELFORMAT_RGB888);
  return g_ownCanvas;
}

// Drawing goes to `canvas`: a software renderer of its own clears and reads it (the drawing is
// ours), made anew with a new canvas. False when it cannot be made; *newCanvas says whether the
// canvas changed.
bool DrawOnCanvas(SDL_Surface* canvas, bool* newCanvas) {
  *newCanvas = canvas != g_canvas || !g_renderer;
  if (*newCanvas) {
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(canvas);
    if (!renderer) return false;
    if (g_renderer) SDL_DestroyRenderer(g_renderer);
    g_renderer = renderer;
    ++g_rendererGeneration;
  }
  g_canvas = canvas;
  return true;
}

// Real mode: frames drawn in memory by our own rasterisers onto the canvas, shown through the
// window's surface (again after the window changed size). On a CPU this costs a fraction of
// what a CPU-rasterised OpenGL renderer costs for the same frame. False when the window's
// surface cannot be had as 32-bit RGB.
bool AttachWindowSurface() {
  // SDL is told to give the window a plain framebuffer (not one more OpenGL texture). A window
  // without a framebuffer of its own (SDL's Wayland windows) then has no surface at all.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Surface* surface = SDL_GetWindowSurface(g_window);
  if (!surface || !IsXrgb32(surface) || surface->w <= 0 || surface->h <= 0) return false;
  SDL_Surface* canvas = surface;
  if (surface->w != kScreenWidth || surface->h != kScreenHeight) {
    canvas = OwnCanvas();
    if (!canvas) return false;
    g_letterbox.Place(surface->w, surface->h);
  }
  bool newCanvas = false;
  if (!DrawOnCanvas(canvas, &newCanvas)) return false;
  g_windowSurface = surface;
  // What was drawn since the last clear is drawn again onto a new canvas (the window's surface is
  // always new); a canvas of our own that stays keeps its picture and is shown whole.
  if (newCanvas || canvas == surface) sdlplat::SurfaceReplaced();
  g_showWhole = true;
  return true;
}

// Real mode, a window without a surface of its own (SDL's Wayland windows): the frames are drawn
// in memory all the same, onto a canvas of our own, and reach the window as a streaming texture
// of whichever renderer SDL makes for it. On a machine without a graphics card that is OpenGL on
// the processor, whose one textured rectangle a frame costs several times what drawing the
// frame costs, but keeps 60 frames a second. False when that cannot be had.
bool AttachFrameTexture() {
  SDL_Surface* canvas = OwnCanvas();
  if (!canvas || !g_window) return false;
  if (!g_presenter) g_presenter = SDL_CreateRenderer(g_window, -1, 0);  // no vertical sync: the limiter paces
  if (g_presenter && !g_frameTexture)
    g_frameTexture = SDL_CreateTexture(g_presenter, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                                       kScreenHeight);
  bool newCanvas = false;
  if (!g_frameTexture || !DrawOnCanvas(canvas, &newCanvas)) {
    DropPresenter();
    return false;
  }
  SDL_SetTextureScaleMode(g_frameTexture, SDL_ScaleModeNearest);  // as the letterbox scales
  g_windowSurface = nullptr;
  if (newCanvas) sdlplat::SurfaceReplaced();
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
  // SIGTERM, SIGINT and SIGHUP are the platform's own (leaving.cpp): SDL would otherwise turn
  // them into a quit request, which is the window's close request.
  if (mode == PlatformMode::Real) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}
PlatformMode PlatformGetMode() { return g_mode; }
bool IsHeadless() { return g_mode == PlatformMode::Headless; }

void PlatformReset() {
  g_frame = 0;
  g_sleptMillis = 0;
  g_hook = nullptr;
  sdlplat::ResetInput();
  SetKeyboardGrab(false);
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

// The program's end where the display opened but nothing can draw in its window.
[[noreturn]] void EndForNothingDraws() {
  const std::string sdlSays = SDL_GetError();
  const char* driver = SDL_GetCurrentVideoDriver();
  std::fprintf(stderr, "Zorvath: the display opened (SDL's %s video driver), but nothing can draw in its window%s%s\n",
               driver ? driver : "?", sdlSays.empty() ? "" : ": ", sdlSays.c_str());
  std::fflush(stderr);
  EndProgram(1);
}

// A window of the game's size (smaller on a desktop too small for it), or a full-screen window
// of the desktop's size (so that it covers the screen even where no window manager makes it
// full screen).
SDL_Window* MakeWindow(bool fullScreen) {
  int w = kScreenWidth, h = kScreenHeight;
  Uint32 flags = SDL_WINDOW_SHOWN | sdlplat::WindowSizingFlags();
  if (fullScreen) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
      w = desktop.w;
      h = desktop.h;
    }
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  } else {
    const SDL_Point size = sdlplat::FirstWindowSize();
    w = size.x;
    h = size.y;
  }
  SDL_Window* window = SDL_CreateWindow(g_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (window && !fullScreen) sdlplat::FitWindowToDesktop(window);
  // The window system's own events too: on X they tell when the desktop takes a key (input.cpp).
  if (window && g_mode == PlatformMode::Real) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  return window;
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
  if (g_presenter) SDL_GetRendererOutputSize(g_presenter, &w, &h);
  std::string how;
  if (choice.step == sdlplat::RenderStep::KeepDrawInMemory) {
    how = "drawn in memory";
    if (g_canvas != g_windowSurface)
      how += ", the picture scaled to " + std::to_string(g_letterbox.Box().w) + " x " + std::to_string(g_letterbox.Box().h);
  } else if (choice.step == sdlplat::RenderStep::KeepDrawInMemoryToTexture) {
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(g_presenter, &info);
    how = std::string("drawn in memory, shown through a texture of SDL's ") + (info.name ? info.name : "own") + " renderer";
    const SDL_Rect box = Letterbox::BoxFor(w, h);
    if (box.w != kScreenWidth || box.h != kScreenHeight)
      how += ", the picture scaled to " + std::to_string(box.w) + " x " + std::to_string(box.h);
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
  sdlplat::InitJoysticks();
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
      case sdlplat::RenderStep::TryDrawInMemoryToTexture:
        facts.inMemoryTexture = AttachFrameTexture() ? sdlplat::Outcome::Works : sdlplat::Outcome::Failed;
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
  if (choice.step == sdlplat::RenderStep::NoRenderer || !g_renderer) EndForNothingDraws();
  // A window that SDL's renderer made anew (an OpenGL one) is placed anew by the window manager.
  if (!fullScreen && (SDL_GetWindowFlags(g_window) & SDL_WINDOW_OPENGL)) sdlplat::FitWindowToDesktop(g_window);
  if (g_grabWanted) SetKeyboardGrab(true);  // on the window that stays
  SayDrawingPath(choice, fullScreen);

  // Pacing: the display's vertical sync where SDL's renderer waits for it, else the limiter.
  g_useLimiter = !(choice.step == sdlplat::RenderStep::KeepSdlRenderer && choice.vsync);
  ++g_rendererGeneration;
  sdlplat::ClearRecorded();
  if (g_presenter) {
    SDL_FillRect(g_canvas, nullptr, 0);
    sdlplat::SurfaceReplaced();  // a new window: nothing of an earlier frame is on it
    ShowCanvasThroughTexture(true, {});
  } else if (g_canvas) {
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
  sdlplat::WatchDisplay(g_window);  // on the display that stays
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
    sdlplat::ApplyScript();
    if (g_hook) g_hook(shown);
    sdlplat::LeaveIfAsked();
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
// The keyboard grab, and the waits for events
// ---------------------------------------------------------------------------------------------

// SDL's keyboard grab of the window alone (SDL_SetWindowGrab would take the mouse as well, and
// the keyboard only where SDL_HINT_GRAB_KEYBOARD says so). SDL holds it only while the window
// has the focus.
void SetKeyboardGrab(bool on) {
  g_grabWanted = on;
  if (g_mode != PlatformMode::Real || !g_window) return;
  // Xwayland's compositor lets an X window hold the keyboard only when it has asked first (the
  // request stays with the window, and covers SDL's grab when the focus comes back).
  if (on) sdlplat::X11AskForKeyboardGrab(g_window);
  SDL_SetWindowKeyboardGrab(g_window, on ? SDL_TRUE : SDL_FALSE);
  CheckKeyboardGrab();
}

bool KeyboardGrabWanted() { return g_grabWanted; }

namespace {

// Real mode: one of the window's events inside a wait, handled as between frames. SDL makes the
// window's surface anew when the window is hidden, shown again or resized; where the canvas is
// that surface, the frame presented last is kept meanwhile and put on the new one.
void HandleWaitEvent(const SDL_Event& e) {
  const bool surfaceRemade = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED &&
                             g_canvas && g_canvas == g_windowSurface;
  if (!surfaceRemade) {
    HandleEvent(e);
    return;
  }
  const int w = g_canvas->w, h = g_canvas->h, pitch = g_canvas->pitch;
  const auto* from = static_cast<const uint8_t*>(g_canvas->pixels);
  const std::vector<uint8_t> kept(from, from + static_cast<size_t>(pitch) * static_cast<size_t>(h));
  HandleEvent(e);
  SDL_Surface* c = g_canvas;
  if (!c || c != g_windowSurface || c->w != w || c->h != h) return;
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(c->pixels) + static_cast<size_t>(y) * c->pitch,
                kept.data() + static_cast<size_t>(y) * pitch, static_cast<size_t>(w) * 4);
}

// Real mode: the window's events of a wait: the first one waited for up to timeoutMs (0: none
// waited for), then those that are there. A wait draws nothing; but where the window was
// uncovered meanwhile (the player back from another desktop, a window moved away), the frame
// presented last is shown again rather than nothing, where that frame is kept in memory.
void PumpWaitEvents(int timeoutMs) {
  if (!g_videoReady && !sdlplat::JoysticksReady()) return sdlplat::LeaveIfAsked();
  SDL_Event e;
  bool got = timeoutMs > 0 ? SDL_WaitEventTimeout(&e, timeoutMs) != 0 : SDL_PollEvent(&e) != 0;
  while (got) {
    HandleWaitEvent(e);
    got = SDL_PollEvent(&e) != 0;
  }
  if (g_window && g_canvas && g_showWhole) ShowCanvas();
  sdlplat::LeaveIfAsked();
}

}  // namespace

int WaitAnyKey() {
  sdlplat::ApplyScript();
  const uint64_t start = sdlplat::KeyPressCount();
  if (g_mode == PlatformMode::Headless) {
    // Frames go by (clock, script, hook) with nothing drawn, until a key is pressed.
    while (sdlplat::KeyPressCount() == start) {
      // Nothing can ever end this wait: no hook to stop it and no key press left in the script.
      if (!g_hook && !sdlplat::ScriptedKeyPressAhead()) throw StopRun{g_frame};
      int64_t shown = g_frame++;
      sdlplat::ApplyScript();
      if (g_hook) g_hook(shown);
      sdlplat::LeaveIfAsked();
    }
    return sdlplat::LastKeyPressed();
  }
  if (!g_videoReady) return 0;
  while (sdlplat::KeyPressCount() == start) PumpWaitEvents(100);
  return sdlplat::LastKeyPressed();
}

void PumpEvents() {
  if (g_mode == PlatformMode::Real) {
    PumpWaitEvents(0);
    return;
  }
  // Headless: a wait that pumps events lets one virtual frame go by (clock, script, hook), so
  // that scripted keys reach it. A wait that nothing can ever end stops the run.
  if (!g_hook && !sdlplat::ScriptedEventAhead()) throw StopRun{g_frame};
  int64_t shown = g_frame++;
  sdlplat::ApplyScript();
  if (g_hook) g_hook(shown);
  sdlplat::LeaveIfAsked();
}

// ---------------------------------------------------------------------------------------------
// Headless control
// ---------------------------------------------------------------------------------------------

int64_t FrameCounter() { return g_frame; }

void SetPresentHook(std::function<void(int64_t)> hook) { g_hook = std::move(hook); }

// ---------------------------------------------------------------------------------------------
// Time
// ---------------------------------------------------------------------------------------------

void SleepMillis(int ms) {
  if (g_mode == PlatformMode::Headless) {
    if (ms > 0) g_sleptMillis += ms;
    return;
  }
  // The window keeps answering the desktop (and key presses are counted) while the time goes by.
  if (ms <= 0) return;
  const int64_t end = MonotonicMicros() + static_cast<int64_t>(ms) * 1000;
  // Waiting for an event wakes at the first one; the rest of the time is waited for anew. A
  // request to leave (a signal) is looked at every 100 ms at least.
  for (int64_t left = end - MonotonicMicros(); left > 0; left = end - MonotonicMicros()) {
    const int step = static_cast<int>(std::min<int64_t>(100, std::max<int64_t>(1, left / 1000)));
    if (!g_videoReady && !sdlplat::JoysticksReady()) {
      SDL_Delay(static_cast<Uint32>(step));
      sdlplat::LeaveIfAsked();
    } else {
      PumpWaitEvents(step);
    }
  }
}

int64_t RealClockMillis() { return MonotonicMicros() / 1000; }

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
// Program end (EndProgram, in the leaving code, calls it)
// ---------------------------------------------------------------------------------------------

void sdlplat::ShutDown() {
  SetKeyboardGrab(false);
  StopSoundDecoding();
  CloseDisplay();
  sdlplat::CloseJoysticks();
  SDL_Quit();
}
