// Probing the machine's graphics for the renderer choice (renderer_probe.h).
#include "renderer_probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace sdlplat {

// True when the renderer draws on the CPU: SDL's software renderer, or OpenGL that is Mesa's
// software rasteriser (llvmpipe under Xvfb or on a machine without a GPU driver).
bool RendererDrawsOnCpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString ? getString(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!name) return false;
  std::string text(reinterpret_cast<const char*>(name));
  for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (text.find(soft) != std::string::npos) return true;
  return false;
}

// What /dev/dri shows this process: whether it holds a card or render node, and whether one of
// them can be opened (in containers and virtual machines the nodes may be there but closed).
void GpuDeviceNodes(bool* present, bool* opens) {
  *present = *opens = false;
  DIR* dir = opendir("/dev/dri");
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, "renderD", 7) != 0 && std::strncmp(entry->d_name, "card", 4) != 0) continue;
    *present = true;
    const std::string path = std::string("/dev/dri/") + entry->d_name;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      close(fd);
      *opens = true;
      break;
    }
  }
  closedir(dir);
}

// What the OpenGL driver left behind that no dlclose can unload (its compiler library keeps
// itself loaded): its pages go back to the system. They come back from the file should
// anything touch them again, so nothing is lost but memory held for nothing.
void PageOutUnloadableGlLibraries() {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (!maps) return;
  char line[512];
  while (std::fgets(line, sizeof line, maps)) {
    unsigned long from = 0, to = 0;
    char perms[8] = {};
    if (std::sscanf(line, "%lx-%lx %7s", &from, &to, perms) != 3) continue;
    if (!std::strstr(line, "/libLLVM") || perms[1] == 'w') continue;
    // Code is only ever read from the file and may simply be dropped; read-only data may hold
    // relocated pages of this process, which are only paged out.
    madvise(reinterpret_cast<void*>(from), to - from, perms[2] == 'x' ? MADV_DONTNEED : MADV_PAGEOUT);
  }
  std::fclose(maps);
}

}  // namespace sdlplat
