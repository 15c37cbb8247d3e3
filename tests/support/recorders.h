// Test helpers that watch what a screen shows and plays: the sprites it draws, the glyphs drawn
// by the text routines and the sounds started through the sound manager.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "game.h"

// A sound layer that plays nothing and remembers which sound names were started, in order.
// Loaded through the real sound manager, under the names given.
class SoundRecorder : public AudioSystem {
 public:
  // Registers a fake embedded file for each name, resets the manager onto this layer and loads
  // them (in the given order).
  explicit SoundRecorder(const std::vector<std::string>& names);
  ~SoundRecorder() override;

  std::vector<std::string> played;  // base names, in the order Play reached the layer
  int Count(const std::string& name) const;
  void Clear() { played.clear(); }

  bool Init(int) override { return true; }
  AudioSoundId CreateSoundFromMemory(const unsigned char*, size_t, bool) override;
  AudioSoundId CreateSoundFromFile(const std::string&, bool) override { return 0; }
  void SetSoundLooping(AudioSoundId, bool) override {}
  AudioChannelId PlaySound(int channelIndex, AudioSoundId sound, bool paused) override;
  void SetChannelVolume(AudioChannelId, float) override {}
  bool IsChannelPlaying(AudioChannelId) override { return false; }
  void StopChannel(AudioChannelId) override {}
  void SetChannelPaused(AudioChannelId, bool) override {}
  void Release() override {}

 private:
  std::map<int, std::string> nameByChannel_;
  std::vector<std::string> names_;
  AudioChannelId next_ = 1;
  AudioSoundId nextSound_ = 0;
};

// Records every glyph that the text routines draw. The fonts are replaced by five distinct
// stand-ins so that the colour of each glyph is known.
class TextRecorder {
 public:
  enum Colour { Yellow, Red, Blue, Cyan, Green, Other };
  TextRecorder();
  ~TextRecorder();

  struct Glyph {
    Colour colour;
    float x, y;
    int frame;
  };
  std::vector<Glyph> glyphs;
  void Clear() { glyphs.clear(); }

  // The characters drawn in `colour` in the cells of a text placed at (column, row), as the
  // 28-pixel routines place it; a blank for each empty cell. `length` characters are read.
  std::string TextAt(Colour colour, float column, float row, int length) const;
  // True when some glyph run in `colour` reads `text` from (column, row).
  bool Shows(Colour colour, const std::string& text, float column, float row) const;
};

// Records every sprite drawn through DrawImageFrame, with the rotation and alpha of that moment,
// instead of drawing it. The game's sprite images are replaced by distinct stand-ins so that the
// image of each draw is known (glow lines drawn with the stand-in glow dot are then not rendered);
// they are put back, and the hook removed, when the recorder goes.
class DrawRecorder {
 public:
  enum Image {
    Enemy, EnemyFrags, Player, PlayerFrags, BulletFrags, Fireball, GlowDot, Docks,
    Other  // anything else (also the count of the above)
  };
  DrawRecorder();
  ~DrawRecorder();
  DrawRecorder(const DrawRecorder&) = delete;
  DrawRecorder& operator=(const DrawRecorder&) = delete;

  struct Draw {
    Image image;
    int frame;
    float x, y, rotation, alpha;
  };
  std::vector<Draw> draws;
  void Clear() { draws.clear(); }
  // The draws of one image, in drawing order.
  std::vector<Draw> Of(Image image) const;

 private:
  TImage* saved_[Other];
};
