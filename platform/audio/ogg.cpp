// What the layer reads from an Ogg Vorbis stream itself, without decoding it: its channels and
// its length.
#include <climits>
#include <cstring>

#include "audio/audio.h"

namespace {

uint32_t ReadLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

int OggVorbisChannels(const unsigned char* data, size_t size) {
  // The identification header sits in the first page: packet type 1, "vorbis", version, channels.
  if (!data || size < 28 || std::memcmp(data, "OggS", 4) != 0) return -1;
  const size_t segments = data[26];
  const size_t body = 27 + segments;
  if (size < body + 12 || data[body] != 1 || std::memcmp(data + body + 1, "vorbis", 6) != 0) return -1;
  return data[body + 11];
}

int OggVorbisLengthMillis(const unsigned char* data, size_t size) {
  if (!data) return -1;
  size_t pos = 0;
  bool first = true;
  uint32_t serial = 0, rate = 0;
  int64_t granule = -1;
  // Walk the whole pages; a truncated or foreign tail ends the walk.
  while (size - pos >= 27 && std::memcmp(data + pos, "OggS", 4) == 0 && data[pos + 4] == 0) {
    const unsigned char* h = data + pos;
    size_t segments = h[26];
    if (size - pos - 27 < segments) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += h[27 + i];
    size_t headerSize = 27 + segments;
    if (size - pos - headerSize < body) break;
    const unsigned char* b = h + headerSize;
    uint64_t g = static_cast<uint64_t>(ReadLE32(h + 6)) |
                 static_cast<uint64_t>(ReadLE32(h + 10)) << 32;
    uint32_t pageSerial = ReadLE32(h + 14);
    if (first) {
      // The identification header: packet type 1, "vorbis", version 0, channels, rate.
      if (body < 30 || b[0] != 1 || std::memcmp(b + 1, "vorbis", 6) != 0) return -1;
      if (ReadLE32(b + 7) != 0 || b[11] == 0) return -1;
      rate = ReadLE32(b + 12);
      if (rate == 0) return -1;
      serial = pageSerial;
      first = false;
      granule = 0;
    } else if (pageSerial == serial && g != UINT64_MAX && g < (UINT64_C(1) << 50)) {
      granule = static_cast<int64_t>(g);
    }
    pos += headerSize + body;
  }
  if (first) return -1;
  uint64_t ms = (static_cast<uint64_t>(granule) * 1000 + rate - 1) / rate;
  return ms > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}
