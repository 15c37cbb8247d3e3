// The intro (stars spiralling out of the centre round the growing, turning maker's emblem) and the
// notice about the online score upload. DrawIntroLogo lives with the picture drawers.
#include "game.h"
#include "gamedata.h"

float IntroScale = 0;
int IntroAngle = 0;
int IntroLineWidth = 18;
int IntroSkipped = 0;

namespace {

void DrawIntroCredits() {
  DrawYellowText("brenmok software presents", 8, 3);
  DrawCyanText("a game by brenmok", 8.5f, 16);
  DrawBlueText("with music by quillet", 7, 18);
  DrawBlueText("and voices by tavrin k.", 7, 19);
}

void TestSkip() {
  if (TakeKeyHits(27) != 0) IntroSkipped = 1;
}

}  // namespace

void UpdateIntroStars() {
  for (stars* s : StarList) {
    if (!s) continue;
    // The step is added in double precision and the sum rounded once to the float position.
    s->x = static_cast<float>(s->x + SinDegrees(s->angle) * s->dist);
    s->y = static_cast<float>(s->y + -CosDegrees(s->angle) * s->dist);
    s->angle += static_cast<float>(FloatModulo(s->speed / 2, 360));
    s->dist += 0.1f;
    TPoly::Line(GlowDotImage, 0, s->x, s->y, -1, s->x + 2, s->y, -1, 14, 1, 0);
    if (s->x < 0 || s->x > 1023 || s->y < 0 || s->y > 767) {
      s->x = 512;
      s->y = 386;
      s->dist = 0;
      s->angle = static_cast<float>(RandomIntRange(0, 359));
    }
  }
}

void Intro() {
  for (int i = 0; i < 75; ++i) {
    stars* s = StarList.AddLast();
    s->x = 512;
    s->y = 386;
    s->angle = static_cast<float>(RandomIntRange(0, 359));
    s->dist = static_cast<float>(RandomIntRange(0, 200));
    s->speed = static_cast<float>(RandomFloatRange(1, 4));
  }

  LoadLinePicture(IntroLogo, PictureLines, kPictureLinesSize, &PictureLineCount);

  FlashCounter = 0;
  IntroScale = 0;
  IntroLineWidth = 18;
  IntroAngle = 0;
  IntroSkipped = 0;

  Sound::Play("WoorpSnd");

  // Grow: the logo grows out of the centre while it turns.
  do {
    ClearBackBuffer();
    UpdateIntroStars();
    DrawIntroLogo();
    IntroAngle += 2;
    IntroScale += 0.01f;
    PresentFrame(-1);
    TestSkip();
  } while (!(IntroScale >= 1.0f || IntroSkipped == 1));

  // Turn: full size, turning on until it stands upright again.
  IntroScale = 1;
  do {
    ClearBackBuffer();
    UpdateIntroStars();
    DrawIntroCredits();
    DrawIntroLogo();
    IntroAngle += 2;
    PresentFrame(-1);
    TestSkip();
  } while (!(IntroAngle > 357 || IntroAngle < 3 || IntroSkipped == 1));

  // Hold: upright beside the credit lines.
  int counter = 240;
  IntroAngle = 0;
  IntroScale = 1;
  do {
    ClearBackBuffer();
    UpdateIntroStars();
    DrawIntroCredits();
    DrawIntroLogo();
    counter -= 1;
    PresentFrame(-1);
    TestSkip();
  } while (!(counter < 0 || IntroSkipped == 1));

  if (Sound::IsPlaying("WoorpSnd")) Sound::Stop("WoorpSnd");

  StarList.Clear();
  CreateStars();
}

void OnlineWarning() {
  if (ShowOnlineWarning != 1) return;
  do {
    ClearBackBuffer();
    DrawStars();
    DrawTitleWord1(0);
    DrawTitleWord2(0);
    DrawBlueText("v" + VersionText, 31, -0.5f);
    DrawYellowText("this game will let you upload", 1.5f, 8);
    DrawYellowText("your score to an online server", 1.5f, 9);
    DrawYellowText("if you have a personal firewall", 1.5f, 11);
    DrawYellowText("you should disable it or allow", 1.5f, 12);
    DrawYellowText("this game to access the internet", 1.5f, 13);
    DrawYellowText("   before syncing your score. ", 1.5f, 14);
    DrawRedText("You should change your name too.", 1.5f, 16);
    DrawBlueText("press any key to continue", 5, 19.5f);
    PresentFrame(-1);
    ScanKeyHits();
  } while (!(LastKey > 0 && LastKey < 255));
  ShowOnlineWarning = 0;
}
