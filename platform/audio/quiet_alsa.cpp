// The device's quiet opening: ALSA's own error lines kept back while SDL tries its drivers.
#include <dlfcn.h>

#include "audio/internal.h"

namespace audio_internal {
namespace {

void Ignore(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

QuietAlsa::QuietAlsa() {
  library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!library_) return;
  setHandler_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
  if (setHandler_) setHandler_(&Ignore);
}

QuietAlsa::~QuietAlsa() {
  if (setHandler_) setHandler_(nullptr);  // ALSA's own handler again
  if (library_) dlclose(library_);
}

}  // namespace audio_internal
