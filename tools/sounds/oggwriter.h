#pragma once

#include <string>

#include "dsp.h"

// Encodes as Ogg Vorbis (quality -0.1 .. 1.0) with a serial number made from `name`.
void WriteOgg(const Sound& sound, const std::string& path, const std::string& name, float quality);
// Reads a 16-bit PCM WAV file of 44100 Hz, mono or stereo.
Sound ReadWav(const std::string& path);
