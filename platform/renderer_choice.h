// How a real display draws: the one decision, made from what the platform can see. It is a pure
// function, asked again after each step it chose was tried, until it says what to keep.
//
//  - The user's SDL_RENDER_DRIVER is obeyed: SDL makes that renderer and it is kept, whatever it
//    draws on (if SDL cannot make it, the frames are drawn in memory).
//  - Otherwise SDL's accelerated renderer is only tried where a graphics device can be opened
//    (a card or render node in /dev/dri); it is kept when its driver reports a graphics card,
//    and given up when the driver turns out to draw on the processor (OpenGL on Mesa's CPU
//    rasteriser, or SDL's software renderer), which is several times slower than our own.
//  - Everything else is drawn in memory by the platform's rasterisers, the picture shown through
//    the window's surface. A window without a surface of its own (SDL's Wayland windows) is
//    shown the same picture as a streaming texture of whichever renderer SDL makes for it;
//    where neither can be had, SDL's software renderer draws.
// A window and full screen are decided alike; full screen with SDL's renderer waits for the
// display's vertical sync when the display refreshes at about 60 Hz.
#pragma once

#include <string>

namespace sdlplat {

// What SDL's renderer turned out to be, once made.
enum class Reported { NotTried, Failed, DrawsOnCpu, GraphicsCard };
enum class Outcome { NotTried, Failed, Works };

struct RendererFacts {
  bool fullScreen = false;
  std::string renderDriverOverride;  // SDL_RENDER_DRIVER ("" when not set)
  bool gpuNode = false;              // /dev/dri holds a card or render node ...
  bool gpuNodeOpens = false;         // ... that this process may open for reading and writing
  int refreshHz = 0;                 // the desktop's refresh rate (0 when unknown)
  Reported sdlRenderer = Reported::NotTried;  // SDL's renderer and what its driver reported
  Outcome inMemory = Outcome::NotTried;       // drawing in memory through the window's surface
  Outcome inMemoryTexture = Outcome::NotTried;  // ... through a streaming texture of SDL's renderer
  Outcome sdlSoftware = Outcome::NotTried;    // SDL's own software renderer, the last resort
};

enum class RenderStep {
  TrySdlRenderer,     // make SDL's renderer (accelerated, or the user's choice) and report on it
  KeepSdlRenderer,    // what was made is what draws
  TryDrawInMemory,    // draw in memory, shown through the window's surface
  KeepDrawInMemory,
  TryDrawInMemoryToTexture,  // draw in memory, shown through a streaming texture of SDL's renderer
  KeepDrawInMemoryToTexture,
  TrySdlSoftware,     // SDL's software renderer
  KeepSdlSoftware,
  NoRenderer,         // nothing can draw in this window
};

struct RenderChoice {
  RenderStep step = RenderStep::NoRenderer;
  bool vsync = false;   // SDL's renderer presents on the display's vertical sync
  std::string reason;   // why, in a few words, for the one line the program says about it
};

RenderChoice ChooseRenderer(const RendererFacts& facts);

}  // namespace sdlplat
