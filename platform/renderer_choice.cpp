// The renderer choice of a real display (see renderer_choice.h).
#include "renderer_choice.h"

namespace sdlplat {

RenderChoice ChooseRenderer(const RendererFacts& f) {
  const bool userChoice = !f.renderDriverOverride.empty();
  const std::string userWords = "SDL_RENDER_DRIVER=" + f.renderDriverOverride;
  RenderChoice c;
  c.vsync = f.fullScreen && f.refreshHz >= 59 && f.refreshHz <= 61;

  // A renderer that SDL made and that is to be kept.
  if (f.sdlRenderer == Reported::GraphicsCard) {
    c.step = RenderStep::KeepSdlRenderer;
    c.reason = userChoice ? userWords : "a graphics card";
    return c;
  }
  if (userChoice && f.sdlRenderer == Reported::DrawsOnCpu) {
    c.step = RenderStep::KeepSdlRenderer;
    c.reason = userWords;
    return c;
  }
  if (f.sdlRenderer == Reported::NotTried && (userChoice || (f.gpuNode && f.gpuNodeOpens))) {
    c.step = RenderStep::TrySdlRenderer;
    c.reason = userChoice ? userWords : "a graphics device in /dev/dri";
    return c;
  }

  // Drawn in memory.
  c.vsync = false;
  if (userChoice) {
    c.reason = userWords + " could not be made";
  } else if (!f.gpuNode) {
    c.reason = "no graphics device in /dev/dri";
  } else if (!f.gpuNodeOpens) {
    c.reason = "the graphics device in /dev/dri cannot be opened";
  } else if (f.sdlRenderer == Reported::DrawsOnCpu) {
    c.reason = "the OpenGL driver draws on the processor";
  } else {
    c.reason = "no accelerated renderer could be made";
  }
  if (f.inMemory == Outcome::Works) {
    c.step = RenderStep::KeepDrawInMemory;
    return c;
  }
  if (f.inMemory == Outcome::NotTried) {
    c.step = RenderStep::TryDrawInMemory;
    return c;
  }

  // The window has no surface of its own that can be drawn in memory: the same picture as a
  // texture, else SDL's software renderer, else nothing.
  if (f.inMemoryTexture == Outcome::Works) {
    c.step = RenderStep::KeepDrawInMemoryToTexture;
    c.reason += "; the window has no surface of its own";
    return c;
  }
  if (f.inMemoryTexture == Outcome::NotTried) {
    c.step = RenderStep::TryDrawInMemoryToTexture;
    return c;
  }
  c.reason = "the window's surface cannot be drawn in memory";
  if (f.sdlSoftware == Outcome::Works) {
    c.step = RenderStep::KeepSdlSoftware;
  } else if (f.sdlSoftware == Outcome::NotTried) {
    c.step = RenderStep::TrySdlSoftware;
  } else {
    c.step = RenderStep::NoRenderer;
  }
  return c;
}

}  // namespace sdlplat
