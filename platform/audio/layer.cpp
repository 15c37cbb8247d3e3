// The platform's own layer for the current mode, and what the back ends share.
#include <fstream>
#include <iterator>

#include "audio/internal.h"
#include "platform.h"

namespace audio_internal {

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace audio_internal

std::unique_ptr<AudioSystem> CreatePlatformAudio() {
  if (IsHeadless()) return CreateHeadlessAudio();
  return CreateMixerAudio();
}
