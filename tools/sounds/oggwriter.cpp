// Ogg Vorbis encoding with a fixed stream serial number, and a small WAV reader for the spoken
// lines. The same input always gives the same bytes.
#include "oggwriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

uint32_t SerialFor(const std::string& name) {
  // FNV-1a of the sound's name: fixed for every run, different between files.
  uint32_t h = 2166136261u;
  // The unsigned char loop variable keeps bytes above 127 from being sign-extended before the XOR,
  // and the multiplication wraps modulo 2^32 as the hash expects.
  for (unsigned char c : name) h = (h ^ c) * 16777619u;
  // Clearing the top bit keeps the value within a non-negative int, the type ogg_stream_init
  // takes.
  return h & 0x7FFFFFFF;
}

void WritePage(FILE* f, const ogg_page& page) {
  fwrite(page.header, 1, static_cast<size_t>(page.header_len), f);
  fwrite(page.body, 1, static_cast<size_t>(page.body_len), f);
}

// Little-endian. The top byte is widened to unsigned before its shift, because a value of 128 or
// more shifted by 24 would not fit in an int. The caller must make sure four bytes are there.
uint32_t ReadU32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t ReadU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

void WriteOgg(const Sound& sound, const std::string& path, const std::string& name, float quality) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);

  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, sound.channels, kRate, quality) != 0) {
    fclose(f);
    throw std::runtime_error("vorbis encoder refused the settings");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", name.c_str());
  vorbis_comment_add_tag(&vc, "ALBUM", "Zorvath");

  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, static_cast<int>(SerialFor(name)));

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushing forces the three header packets out even if a page is not full, so the audio starts
  // on a page of its own, as Vorbis in Ogg requires.
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) WritePage(f, page);

  const size_t frames = sound.Frames();
  const size_t chunk = 4096;
  size_t done = 0;
  bool eos = false;
  // Runs until the page carrying the end-of-stream mark is written, not just until the samples run
  // out. With 10000 frames the passes submit 4096, 4096, 1808 and then 0.
  while (!eos) {
    if (done < frames) {
      size_t n = std::min(chunk, frames - done);
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      // Splits the interleaved samples into one buffer per channel: in stereo, frame 5 comes from
      // samples 10 and 11.
      for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < sound.channels; ++c)
          buf[c][i] = sound.samples[(done + i) * static_cast<size_t>(sound.channels) + static_cast<size_t>(c)];
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      done += n;
    } else {
      // A count of zero tells the encoder the input has ended, so it marks its last packet as end
      // of stream.
      vorbis_analysis_wrote(&vd, 0);
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (!eos && ogg_stream_pageout(&os, &page) != 0) {
          WritePage(f, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
  }

  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  fclose(f);
}

Sound ReadWav(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("cannot read " + path);
  std::vector<unsigned char> bytes;
  unsigned char tmp[65536];
  size_t n;
  while ((n = fread(tmp, 1, sizeof tmp, f)) > 0) bytes.insert(bytes.end(), tmp, tmp + n);
  fclose(f);
  if (bytes.size() < 12 || memcmp(bytes.data(), "RIFF", 4) != 0 || memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    throw std::runtime_error(path + " is not a WAV file");

  int channels = 0, bits = 0, format = 0;
  uint32_t rate = 0;
  size_t pos = 12;
  Sound s;
  while (pos + 8 <= bytes.size()) {
    const unsigned char* ck = bytes.data() + pos;
    uint32_t size = ReadU32(ck + 4);
    size_t body = pos + 8;
    // A chunk that claims more than the file holds is cut to what remains: with 1000 bytes and a
    // body at 44, a claim of 2000 becomes 956.
    if (body + size > bytes.size()) size = static_cast<uint32_t>(bytes.size() - body);
    if (memcmp(ck, "fmt ", 4) == 0 && size >= 16) {
      format = ReadU16(ck + 8);
      channels = ReadU16(ck + 10);
      rate = ReadU32(ck + 12);
      bits = ReadU16(ck + 22);
    } else if (memcmp(ck, "data", 4) == 0) {
      // The zero defaults also reject a data chunk that comes before any usable format chunk.
      if (channels < 1 || channels > 2 || (format != 1 && format != 0xFFFE) || bits != 16)
        throw std::runtime_error(path + ": expected 16-bit PCM, mono or stereo");
      if (rate != static_cast<uint32_t>(kRate)) throw std::runtime_error(path + ": expected 44100 Hz");
      s.channels = channels;
      // Counts samples across all channels; an odd last byte is dropped.
      size_t count = size / 2;
      s.samples.resize(count);
      for (size_t i = 0; i < count; ++i)
        s.samples[i] = static_cast<int16_t>(ReadU16(bytes.data() + body + 2 * i)) / 32768.0f;
      return s;
    }
    // Chunks are padded to even length, so a size of 5 moves on by 6 after the header.
    pos = body + size + (size & 1);
  }
  throw std::runtime_error(path + " has no data");
}
