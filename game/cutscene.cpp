// Cut-scenes: an enemy commander's face, full screen, for as long as its voice speaks. The face of
// the first commander lives: its eye sways and its mouth opens and closes.
#include "game.h"
#include "gamedata.h"

float MouthWidthStep = 0.5f;

namespace {

const DataLabel& CommanderPicture(int picture) {
  switch (picture) {
    case 2: return CommanderPicture2;
    case 3: return CommanderPicture3;
    case 4: return CommanderPicture4;
    // Any other number shows the first picture too, but unmoving, since CutScene animates only
    // when picture is exactly 1.
    default: return CommanderPicture1;
  }
}

std::string VoiceName(int voice) {
  switch (voice) {
    case 0:
      if (AttractVoiceToggle == 0) return "Attract1Snd";
      if (AttractVoiceToggle == 1) return "Attract2Snd";
      // An empty name makes CutScene start no voice and leave CurrentVoice as it was.
      return "";
    case 1: return "enemyspeak1x1";
    case 2: return "enemyspeak2x1";
    case 3: return "enemyspeak3x1";
    case 4: return "enemyspeak4x1";
    default: return "";
  }
}

}  // namespace

int CutScene(int picture, int voice) {
  LoadLinePicture(CommanderPicture(picture), PictureLines, kPictureLinesSize, &PictureLineCount);

  if (DemoMode == 1) Sound::ChannelVolume("musicmenu", 0.1f);
  if (DemoMode == 0) Sound::ChannelVolume("musicgame", 0.1f);

  const std::string name = VoiceName(voice);
  if (!name.empty()) {
    Sound::Play(name);
    CurrentVoice = name;
  }

  float eyeStep = 0.6f;
  MouthWidthStep = 0.5f;

  for (;;) {
    if (picture == 1) {
      EyeSway += eyeStep;
      if (EyeSway > 30) eyeStep = -0.6f;
      if (EyeSway < -30) eyeStep = 0.6f;
      MouthWidth += MouthWidthStep;
      // The mouth starts at half a pixel a frame and moves a whole one after its first turn.
      if (MouthWidth > 63) MouthWidthStep = -1;
      if (MouthWidth < 48) MouthWidthStep = 1;
      // The mouth gets lower as it widens: width 48 gives height 33, width 63 gives 10.5.
      MouthHeight = (70 - MouthWidth) * 1.5f;
    }
    ClearBackBuffer();
    DrawCutScenePicture();
    if (picture == 1) {
      DrawSceneDetailA();
      DrawSceneDetailB();
    }
    PresentFrame(-1);
    // Tested after presenting, so even a silent scene shows one frame. If no voice was started,
    // the wait is for whatever CurrentVoice still names.
    if (Sound::IsPlaying(CurrentVoice) == 0) break;
  }

  if (DemoMode == 1) Sound::ChannelVolume("musicmenu", 0.3f);
  if (DemoMode == 0) Sound::ChannelVolume("musicgame", 0.2f);
  ClearBackBuffer();
  return 0;
}
