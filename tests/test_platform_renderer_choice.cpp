// How a real display draws: the renderer choice, played through step by step as the display's
// opening plays it (each step tried, its outcome reported, the choice asked again), for the
// machines a player may have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer_choice.h"

namespace {

using sdlplat::ChooseRenderer;
using sdlplat::Outcome;
using sdlplat::RendererFacts;
using sdlplat::RenderStep;
using sdlplat::Reported;

// A machine: what it shows before anything is tried, and what each step gives when tried.
struct Machine {
  const char* name;
  bool fullScreen;
  const char* renderDriver;  // SDL_RENDER_DRIVER
  bool gpuNode;
  bool gpuNodeOpens;
  int refreshHz;
  Reported sdlRendererGives;   // what SDL's renderer turns out to be, if made
  bool windowSurfaceWorks;
  bool frameTextureWorks;      // a streaming texture of a renderer SDL makes for the window
  bool sdlSoftwareWorks;
  // Expected: the steps tried, in order, then the one kept.
  std::vector<RenderStep> tried;
  RenderStep kept;
  bool vsync;
  const char* reasonHas;
};

std::string Name(RenderStep s) {
  switch (s) {
    case RenderStep::TrySdlRenderer: return "TrySdlRenderer";
    case RenderStep::KeepSdlRenderer: return "KeepSdlRenderer";
    case RenderStep::TryDrawInMemory: return "TryDrawInMemory";
    case RenderStep::KeepDrawInMemory: return "KeepDrawInMemory";
    case RenderStep::TryDrawInMemoryToTexture: return "TryDrawInMemoryToTexture";
    case RenderStep::KeepDrawInMemoryToTexture: return "KeepDrawInMemoryToTexture";
    case RenderStep::TrySdlSoftware: return "TrySdlSoftware";
    case RenderStep::KeepSdlSoftware: return "KeepSdlSoftware";
    case RenderStep::NoRenderer: return "NoRenderer";
  }
  return "?";
}

constexpr auto kSdl = RenderStep::TrySdlRenderer;
constexpr auto kMemory = RenderStep::TryDrawInMemory;
constexpr auto kTexture = RenderStep::TryDrawInMemoryToTexture;
constexpr auto kSoftware = RenderStep::TrySdlSoftware;

const Machine kMachines[] = {
    // No graphics device at all (Xvfb, a server, a machine without a driver): OpenGL is never
    // loaded, in a window and in full screen alike.
    {"no /dev/dri, window", false, "", false, false, 60, Reported::DrawsOnCpu, true, true, true,
     {kMemory}, RenderStep::KeepDrawInMemory, false, "no graphics device"},
    {"no /dev/dri, full screen", true, "", false, false, 60, Reported::DrawsOnCpu, true, true, true,
     {kMemory}, RenderStep::KeepDrawInMemory, false, "no graphics device"},
    // A node that this process may not open (a container): not even tried.
    {"closed /dev/dri node", true, "", true, false, 60, Reported::GraphicsCard, true, true, true,
     {kMemory}, RenderStep::KeepDrawInMemory, false, "cannot be opened"},
    // A graphics card: SDL's renderer, paced by the vertical sync in full screen at 60 Hz only.
    {"graphics card, window", false, "", true, true, 60, Reported::GraphicsCard, true, true, true,
     {kSdl}, RenderStep::KeepSdlRenderer, false, "graphics card"},
    {"graphics card, full screen 60 Hz", true, "", true, true, 60, Reported::GraphicsCard, true, true, true,
     {kSdl}, RenderStep::KeepSdlRenderer, true, "graphics card"},
    {"graphics card, full screen 144 Hz", true, "", true, true, 144, Reported::GraphicsCard, true, true, true,
     {kSdl}, RenderStep::KeepSdlRenderer, false, "graphics card"},
    // A node whose driver turns out to draw on the processor (a virtual machine): given up.
    {"node, but OpenGL on the CPU", true, "", true, true, 60, Reported::DrawsOnCpu, true, true, true,
     {kSdl, kMemory}, RenderStep::KeepDrawInMemory, false, "draws on the processor"},
    {"node, but no renderer can be made", false, "", true, true, 60, Reported::Failed, true, true, true,
     {kSdl, kMemory}, RenderStep::KeepDrawInMemory, false, "no accelerated renderer"},
    // The user's SDL_RENDER_DRIVER is obeyed, whatever it draws on and whatever /dev/dri holds.
    {"SDL_RENDER_DRIVER=software", false, "software", false, false, 60, Reported::DrawsOnCpu, true, true, true,
     {kSdl}, RenderStep::KeepSdlRenderer, false, "SDL_RENDER_DRIVER=software"},
    {"SDL_RENDER_DRIVER=opengl on the CPU", true, "opengl", true, true, 60, Reported::DrawsOnCpu, true, true, true,
     {kSdl}, RenderStep::KeepSdlRenderer, true, "SDL_RENDER_DRIVER=opengl"},
    {"SDL_RENDER_DRIVER that cannot be made", false, "nosuch", false, false, 60, Reported::Failed, true, true, true,
     {kSdl, kMemory}, RenderStep::KeepDrawInMemory, false, "could not be made"},
    // A window without a surface of its own (SDL's Wayland windows; a 16-bit X display gives no
    // 32-bit one): drawn in memory all the same, shown through a streaming texture.
    {"Wayland, no graphics card", false, "", false, false, 60, Reported::DrawsOnCpu, false, true, true,
     {kMemory, kTexture}, RenderStep::KeepDrawInMemoryToTexture, false, "no surface of its own"},
    {"Wayland, full screen, no graphics card", true, "", false, false, 60, Reported::DrawsOnCpu, false, true, true,
     {kMemory, kTexture}, RenderStep::KeepDrawInMemoryToTexture, false, "no graphics device"},
    {"Wayland, OpenGL on the CPU", false, "", true, true, 60, Reported::DrawsOnCpu, false, true, true,
     {kSdl, kMemory, kTexture}, RenderStep::KeepDrawInMemoryToTexture, false, "draws on the processor"},
    {"Wayland with a graphics card", false, "", true, true, 60, Reported::GraphicsCard, false, true, true,
     {kSdl}, RenderStep::KeepSdlRenderer, false, "graphics card"},
    // Neither a window surface nor a texture: SDL's software renderer, else nothing.
    {"no window surface, no texture", false, "", false, false, 60, Reported::DrawsOnCpu, false, false, true,
     {kMemory, kTexture, kSoftware}, RenderStep::KeepSdlSoftware, false, "surface"},
    {"nothing draws", false, "", true, true, 60, Reported::Failed, false, false, false,
     {kSdl, kMemory, kTexture, kSoftware}, RenderStep::NoRenderer, false, "surface"},
};

TEST(RendererChoice, EachMachineTriesWhatItShouldAndKeepsTheRightPath) {
  for (const Machine& m : kMachines) {
    SCOPED_TRACE(m.name);
    RendererFacts facts;
    facts.fullScreen = m.fullScreen;
    facts.renderDriverOverride = m.renderDriver;
    facts.gpuNode = m.gpuNode;
    facts.gpuNodeOpens = m.gpuNodeOpens;
    facts.refreshHz = m.refreshHz;
    std::vector<std::string> tried;
    sdlplat::RenderChoice choice;
    for (int guard = 0; guard < 10; ++guard) {
      choice = ChooseRenderer(facts);
      if (choice.step == RenderStep::TrySdlRenderer) {
        facts.sdlRenderer = m.sdlRendererGives;
      } else if (choice.step == RenderStep::TryDrawInMemory) {
        facts.inMemory = m.windowSurfaceWorks ? Outcome::Works : Outcome::Failed;
      } else if (choice.step == RenderStep::TryDrawInMemoryToTexture) {
        facts.inMemoryTexture = m.frameTextureWorks ? Outcome::Works : Outcome::Failed;
      } else if (choice.step == RenderStep::TrySdlSoftware) {
        facts.sdlSoftware = m.sdlSoftwareWorks ? Outcome::Works : Outcome::Failed;
      } else {
        break;
      }
      tried.push_back(Name(choice.step));
    }
    std::vector<std::string> expectedTried;
    for (RenderStep s : m.tried) expectedTried.push_back(Name(s));
    EXPECT_EQ(tried, expectedTried);
    EXPECT_EQ(Name(choice.step), Name(m.kept));
    EXPECT_EQ(choice.vsync, m.vsync);
    EXPECT_NE(choice.reason.find(m.reasonHas), std::string::npos) << choice.reason;
  }
}

}  // namespace
