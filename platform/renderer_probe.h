// What a real display learns about the machine's graphics before it chooses how to draw (see
// renderer_choice.h), and the clearing up after an OpenGL driver tried and given up.
#pragma once

#include <SDL.h>

namespace sdlplat {

// True when the renderer draws on the CPU: SDL's software renderer, or OpenGL that is Mesa's
// software rasteriser (llvmpipe under Xvfb or on a machine without a GPU driver).
bool RendererDrawsOnCpu(SDL_Renderer* renderer);
// What /dev/dri shows this process: whether it holds a card or render node, and whether one of
// them can be opened (in containers and virtual machines the nodes may be there but closed).
void GpuDeviceNodes(bool* present, bool* opens);
// Gives back the memory of what an OpenGL driver left loaded that no dlclose can unload.
void PageOutUnloadableGlLibraries();

}  // namespace sdlplat
