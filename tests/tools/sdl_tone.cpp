// A plain SDL program that plays a steady tone, its device opened as the game opens its own
// (SDL_mixer's Mix_OpenAudio: 44.1 kHz, float stereo, 1024 frames, the rate and the channels
// left to the driver), and whose callback does nothing but make the tone. What it suffers from
// the sound server is what any program opened that way suffers: the sound bed holds the game
// against it.
//   usage: sdl_tone SECONDS [FRAMES]
// Prints the driver and the device as opened, then plays until SECONDS have passed.
#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Tone {
  double phase = 0;
  double step = 0;  // radians a frame
  int channels = 2;
};

void SDLCALL Fill(void* user, Uint8* stream, int bytes) {
  auto* t = static_cast<Tone*>(user);
  auto* out = reinterpret_cast<float*>(stream);
  const int frames = bytes / static_cast<int>(sizeof(float)) / t->channels;
  for (int f = 0; f < frames; ++f) {
    const float v = static_cast<float>(0.25 * std::sin(t->phase));
    for (int c = 0; c < t->channels; ++c) out[f * t->channels + c] = v;
    t->phase += t->step;
    if (t->phase > 2 * M_PI) t->phase -= 2 * M_PI;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sdl_tone SECONDS [FRAMES]\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const int frames = argc > 2 ? std::atoi(argv[2]) : 1024;
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    std::fprintf(stderr, "sdl_tone: %s\n", SDL_GetError());
    return 1;
  }
  Tone tone;
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = static_cast<Uint16>(frames);
  want.callback = Fill;
  want.userdata = &tone;
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (dev == 0) {
    std::fprintf(stderr, "sdl_tone: %s\n", SDL_GetError());
    return 1;
  }
  tone.channels = have.channels;
  tone.step = 2 * M_PI * 440.0 / have.freq;
  std::printf("sdl_tone: driver %s, %d Hz, %d channels, %d frames\n", SDL_GetCurrentAudioDriver(),
              have.freq, have.channels, have.samples);
  std::fflush(stdout);
  SDL_PauseAudioDevice(dev, 0);
  SDL_Delay(static_cast<Uint32>(seconds * 1000));
  SDL_CloseAudioDevice(dev);
  SDL_Quit();
  return 0;
}
