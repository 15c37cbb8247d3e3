// The quiet opening of a device: the libraries that SDL tries behind its drivers keep their own
// error lines back meanwhile, so that where nothing opens, the game's own line, with SDL's reason,
// is the only one on the error stream.
#pragma once

// While it lives, ALSA ("cannot find card '0'", "Unknown PCM default" and six more on a machine
// without sound) and libwayland's client library ("error: XDG_RUNTIME_DIR is invalid or not set in
// the environment." where there is no Wayland session) keep their error lines to themselves.
// Afterwards they say them again as they did. The libraries are reached by name, as SDL reaches
// them, so the program links neither.
class QuietLibraries {
 public:
  QuietLibraries();
  ~QuietLibraries();
  QuietLibraries(const QuietLibraries&) = delete;
  QuietLibraries& operator=(const QuietLibraries&) = delete;

 private:
  void* alsa_ = nullptr;
  void* wayland_ = nullptr;
};
