#include "recorders.h"

#include <algorithm>
#include <cmath>

#include "tpoly.h"

extern void (*TextGlyphDrawer)(TImage* image, float x, float y, int frame);

namespace {

const std::string kGlyphSet = "0123456789abcdefghijklmnopqrstuvwxyz:$?-/ =.,'!()#";

TextRecorder* g_textRecorder = nullptr;
// Distinct stand-ins for the five font images; never drawn.
char g_fontTokens[5];
// Distinct stand-ins for the sprite images, in the order of DrawRecorder::Image.
char g_spriteTokens[DrawRecorder::Other];

// Returns the address of the game's pointer, not the image, so the recorder can replace and
// restore it. The order must match DrawRecorder::Image.
TImage** SpriteImage(int i) {
  TImage** const images[DrawRecorder::Other] = {
      &EnemyImage,       &EnemyFragsImage, &PlayerImage,  &PlayerFragsImage,
      &BulletFragsImage, &FireballImage,   &GlowDotImage, &DocksImage};
  return images[i];
}

bool IsSpriteStandIn(const TImage* image) {
  for (const char& t : g_spriteTokens)
    if (image == reinterpret_cast<const TImage*>(&t)) return true;
  return false;
}

// While a DrawRecorder lives, glow lines drawn with the stand-in of the glow dot (the stars) are
// not handed to the renderer, which would read the stand-in as an image.
void (*g_stripDrawerBefore)(TImage*, int, const GlowVertex*, int) = nullptr;
void StripDrawerWithStandIns(TImage* image, int frame, const GlowVertex* v, int count) {
  if (IsSpriteStandIn(image) && g_stripDrawerBefore == DrawTexturedStrip) return;
  g_stripDrawerBefore(image, frame, v, count);
}

TImage* Token(int i) { return reinterpret_cast<TImage*>(&g_fontTokens[i]); }

void RecordGlyph(TImage* image, float x, float y, int frame) {
  if (!g_textRecorder) return;
  TextRecorder::Colour c = TextRecorder::Other;
  for (int i = 0; i < 5; ++i)
    if (image == Token(i)) c = static_cast<TextRecorder::Colour>(i);
  g_textRecorder->glyphs.push_back({c, x, y, frame});
}

}  // namespace

SoundRecorder::SoundRecorder(const std::vector<std::string>& names) : names_(names) {
  // Never freed, as the registered files point into these strings. They are held by pointer
  // because a growing vector of strings would move short texts and change their data().
  static std::vector<std::string*> keep;
  SoundResetForTests(this);
  SoundInit();
  for (const std::string& n : names) {
    keep.push_back(new std::string("fake " + n));
    RegisterEmbeddedFile("snd\\" + n + ".ogg", keep.back()->data(), keep.back()->size());
    Sound::Load("snd\\" + n + ".ogg", 0, 0);
  }
  // PlaySound identifies a sound by its channel index alone, so this map must be filled after
  // loading.
  for (Sound* s : Sound::SoundList) nameByChannel_[s->ChannelNr] = s->FX;
}

SoundRecorder::~SoundRecorder() { SoundResetForTests(nullptr); }

int SoundRecorder::Count(const std::string& name) const {
  std::string lower = LowerCaseText(name);
  return static_cast<int>(std::count(played.begin(), played.end(), lower));
}

AudioSoundId SoundRecorder::CreateSoundFromMemory(const unsigned char*, size_t, bool) {
  return ++nextSound_;
}

AudioChannelId SoundRecorder::PlaySound(int channelIndex, AudioSoundId, bool) {
  auto it = nameByChannel_.find(channelIndex);
  played.push_back(it == nameByChannel_.end() ? "?" : it->second);
  return next_++;
}

TextRecorder::TextRecorder() {
  g_textRecorder = this;
  TextGlyphDrawer = RecordGlyph;
  FontYellow = Token(0);
  FontRed = Token(1);
  FontBlue = Token(2);
  FontCyan = Token(3);
  FontGreen = Token(4);
}

TextRecorder::~TextRecorder() {
  g_textRecorder = nullptr;
  TextGlyphDrawer = DrawImageFrame;
  FontYellow = FontRed = FontBlue = FontCyan = FontGreen = nullptr;
}

// Cell i lies at x = (i + column - 1) * 28, y = row * 36: for column 2, row 3 the first character
// is looked for at 56, 108. Frame 10 reads as 'a'. When several glyphs share a cell, the last one
// drawn wins.
std::string TextRecorder::TextAt(Colour colour, float column, float row, int length) const {
  std::string out(static_cast<size_t>(length), ' ');
  for (int i = 1; i <= length; ++i) {
    float x = (static_cast<float>(i) + column - 1.0f) * 28.0f;
    float y = row * 36.0f;
    for (const Glyph& g : glyphs) {
      if (g.colour == colour && std::fabs(g.x - x) < 0.01f && std::fabs(g.y - y) < 0.01f &&
          g.frame >= 0 && g.frame < static_cast<int>(kGlyphSet.size())) {
        out[static_cast<size_t>(i - 1)] = kGlyphSet[static_cast<size_t>(g.frame)];
      }
    }
  }
  return out;
}

// The text is lowered because the glyph set has no capitals. A blank in it also matches a cell
// where nothing was drawn.
bool TextRecorder::Shows(Colour colour, const std::string& text, float column, float row) const {
  return TextAt(colour, column, row, static_cast<int>(text.size())) == LowerCaseText(text);
}

DrawRecorder::DrawRecorder() {
  for (int i = 0; i < Other; ++i) {
    saved_[i] = *SpriteImage(i);
    *SpriteImage(i) = reinterpret_cast<TImage*>(&g_spriteTokens[i]);
  }
  g_stripDrawerBefore = GlowStripDrawer;
  GlowStripDrawer = StripDrawerWithStandIns;
  // The hook captures this, so the recorder must stay at its address until the destructor removes
  // the hook.
  SetDrawImageHook([this](const DrawImageCall& c) {
    Image image = Other;
    for (int i = 0; i < Other; ++i)
      if (c.image == reinterpret_cast<TImage*>(&g_spriteTokens[i])) image = static_cast<Image>(i);
    draws.push_back({image, c.frame, c.x, c.y, c.rotation, c.alpha});
  });
}

DrawRecorder::~DrawRecorder() {
  SetDrawImageHook(nullptr);
  GlowStripDrawer = g_stripDrawerBefore;
  for (int i = 0; i < Other; ++i) *SpriteImage(i) = saved_[i];
}

std::vector<DrawRecorder::Draw> DrawRecorder::Of(Image image) const {
  std::vector<Draw> out;
  for (const Draw& d : draws)
    if (d.image == image) out.push_back(d);
  return out;
}
