// The quiet opening of a device: ALSA's and libwayland's own error lines kept back while SDL tries
// its drivers.
#include "quiet_libraries.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

// ALSA's: its own handler comes back when the handler is set to none.
using AlsaHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using AlsaSetHandler = int (*)(AlsaHandler);

void IgnoreAlsa(const char*, int, const char*, int, const char*, ...) {}

// libwayland's: it has no way back to its own handler, so ours stays, and says what libwayland's
// says (the text on the error stream) once the opening is over.
using WaylandHandler = void (*)(const char* fmt, va_list args);
using WaylandSetHandler = void (*)(WaylandHandler);

std::atomic<int> g_quietOpenings{0};

void WaylandLog(const char* fmt, va_list args) {
  if (g_quietOpenings.load() > 0) return;
  std::vfprintf(stderr, fmt, args);
}

template <typename F>
F Find(void* library, const char* name) {
  return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

}  // namespace

QuietLibraries::QuietLibraries() {
  ++g_quietOpenings;
  alsa_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (auto set = Find<AlsaSetHandler>(alsa_, "snd_lib_error_set_handler")) set(&IgnoreAlsa);
  wayland_ = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  if (auto set = Find<WaylandSetHandler>(wayland_, "wl_log_set_handler_client")) set(&WaylandLog);
}

QuietLibraries::~QuietLibraries() {
  --g_quietOpenings;
  if (auto set = Find<AlsaSetHandler>(alsa_, "snd_lib_error_set_handler")) set(nullptr);  // ALSA's own handler again
  if (alsa_) dlclose(alsa_);
  if (wayland_) dlclose(wayland_);
}
