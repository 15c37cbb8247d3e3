// What the round screens, docking and round control play and show: blips, pay-out ticks, voice
// lines with the music under them, the docking sounds, the game-over taunt and the HUD texts.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "audio/audio.h"
#include "game.h"
#include "gamedata.h"
#include "headless.h"
#include "recorders.h"
#include "tpoly.h"

namespace {

constexpr int kEsc = 27;

// A sound layer that plays nothing. It remembers every start, stop and volume by sound name;
// a sound named in `sustained` "plays" from its start until it is stopped or the test ends it,
// every other sound is over as soon as it started.
class ObservingAudio : public AudioSystem {
 public:
  struct Event {
    std::string what;  // "play", "stop"
    std::string name;
    int frame;
  };
  std::vector<Event> events;
  std::set<std::string> sustained;
  std::map<std::string, float> volume;  // last volume set on a channel, by name

  void Attach(const std::vector<std::string>& names) {
    static std::vector<std::string*> keep;
    SoundResetForTests(this);
    SoundInit();
    for (const std::string& n : names) {
      keep.push_back(new std::string("fake " + n));
      RegisterEmbeddedFile("snd\\" + n + ".ogg", keep.back()->data(), keep.back()->size());
      const int loop = (n == "DockingSnd" || n == "ThrustSnd" || n == "musicgame") ? 1 : 0;
      Sound::Load("snd\\" + n + ".ogg", 0, loop);
    }
    for (Sound* s : Sound::SoundList) nameByIndex_[s->ChannelNr] = s->FX;
  }

  int Count(const std::string& what, const std::string& name) const {
    int n = 0;
    for (const Event& e : events) n += (e.what == what && e.name == LowerCaseText(name)) ? 1 : 0;
    return n;
  }
  std::vector<int> Frames(const std::string& what, const std::string& name) const {
    std::vector<int> out;
    for (const Event& e : events)
      if (e.what == what && e.name == LowerCaseText(name)) out.push_back(e.frame);
    return out;
  }
  // Ends a sustained sound as if it had finished by itself.
  void Finish(const std::string& name) {
    for (auto it = live_.begin(); it != live_.end();)
      it = (it->second == LowerCaseText(name)) ? live_.erase(it) : std::next(it);
  }
  bool Live(const std::string& name) const {
    for (const auto& kv : live_)
      if (kv.second == LowerCaseText(name)) return true;
    return false;
  }

  int frame = 0;  // kept up to date by the test's present hook

  bool Init(int) override { return true; }
  AudioSoundId CreateSoundFromMemory(const unsigned char*, size_t, bool) override {
    return ++nextSound_;
  }
  AudioSoundId CreateSoundFromFile(const std::string&, bool) override { return 0; }
  void SetSoundLooping(AudioSoundId, bool) override {}
  AudioChannelId PlaySound(int index, AudioSoundId, bool) override {
    const std::string name = nameByIndex_.count(index) ? nameByIndex_[index] : "?";
    events.push_back({"play", name, frame});
    for (auto it = live_.begin(); it != live_.end();)  // the channel is taken over
      it = (it->second == name) ? live_.erase(it) : std::next(it);
    const AudioChannelId ch = ++nextChannel_;
    channelName_[ch] = name;
    if (sustained.count(name)) live_[ch] = name;
    return ch;
  }
  void SetChannelVolume(AudioChannelId ch, float v) override {
    if (channelName_.count(ch)) volume[channelName_[ch]] = v;
  }
  bool IsChannelPlaying(AudioChannelId ch) override { return live_.count(ch) > 0; }
  void StopChannel(AudioChannelId ch) override {
    if (!channelName_.count(ch)) return;
    events.push_back({"stop", channelName_[ch], frame});
    live_.erase(ch);
  }
  void SetChannelPaused(AudioChannelId, bool) override {}
  void Release() override {}

 private:
  std::map<int, std::string> nameByIndex_;
  std::map<AudioChannelId, std::string> channelName_;
  std::map<AudioChannelId, std::string> live_;
  AudioSoundId nextSound_ = 0;
  AudioChannelId nextChannel_ = 0;
};

const std::vector<std::string> kSounds = {
    "AddScoreSnd",   "BlipSnd",       "DockingCompleteSnd", "DockingSnd",    "EnterDockSnd",
    "ExtraLifeSnd",  "HitWingsSnd",   "ThrustSnd",          "enemyspeak1x2", "enemyspeak2x1",
    "enemyspeak4x5", "ExitTaunt1x1",  "ExitTaunt1x2",       "ExitTaunt3x1",  "ExitTaunt3x2",
    "musicgame",
};

class RoundSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame(2024);
    audio.Attach(kSounds);
  }
  void TearDown() override {
    SetPresentHook(nullptr);
    GlowStripDrawer = DrawTexturedStrip;
    GlowDotImage = nullptr;
    SoundResetForTests(nullptr);
    ResetGameState();
  }

  // Runs `body`; `onFrame` sees each frame (counted from 1) with the texts drawn in it.
  int Run(const std::function<void()>& body, const std::function<void(int)>& onFrame = nullptr,
          int limit = 4000) {
    audio.frame = 1;
    text.Clear();
    return CountFrames(
        body,
        [&](int n) {
          if (onFrame) onFrame(n);
          text.Clear();
          audio.frame = n + 1;
        },
        limit);
  }

  ObservingAudio audio;
  TextRecorder text;
};

TEST_F(RoundSoundsTest, GetReadyBlinksWithThreeBlips) {
  std::vector<int> shownIn;
  EXPECT_EQ(Run(GetReady,
                [&](int n) {
                  if (text.Shows(TextRecorder::Yellow, "get ready player...", 9, 7))
                    shownIn.push_back(n);
                }),
            131);
  std::vector<int> expected;
  for (int n = 1; n <= 131; ++n)
    if (n <= 30 || (n >= 61 && n <= 90) || n >= 121) expected.push_back(n);
  EXPECT_EQ(shownIn, expected);
  EXPECT_EQ(audio.Frames("play", "BlipSnd"), (std::vector<int>{1, 61, 121}));
}

// With every dock used, the third round ends straight at the get-ready screen: the engine that
// was roaring in the round's last frame must not go on under it.
TEST_F(RoundSoundsTest, TheEngineIsQuietOnTheGetReadyScreen) {
  audio.sustained = {"thrustsnd"};
  Sound::Play("ThrustSnd");
  Sound::ChannelVolume("ThrustSnd", 0.32f);  // thrust held as the last enemy went
  DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 0;
  RoundCounter = 2;
  ToSpawn = 0;
  SpawnTimer = 500;
  float volumeOnScreen = -1;
  EXPECT_EQ(Run(RoundControl, [&](int n) {
              if (n == 1) volumeOnScreen = audio.volume["thrustsnd"];
            }),
            131);
  EXPECT_FLOAT_EQ(volumeOnScreen, 0.0f);
}

TEST_F(RoundSoundsTest, WellDoneShowsThePayOutInRedOverTheHud) {
  Score = 12300;
  Bonus = 250;  // two steps
  ShownBonus = 200;
  std::vector<std::string> frame3;
  std::vector<int> welldone;
  Run(WellDone, [&](int n) {
    if (text.Shows(TextRecorder::Yellow, "well done player...", 9, 7)) welldone.push_back(n);
    if (n == 3) {
      frame3 = {text.TextAt(TextRecorder::Yellow, 0, 0, 6),
                text.TextAt(TextRecorder::Red, 0, 0, 6),
                text.TextAt(TextRecorder::Yellow, 24, 0, 11),
                text.TextAt(TextRecorder::Red, 24, 0, 11),
                text.TextAt(TextRecorder::Yellow, 4, 1, 2)};
    }
  });
  // Yellow: the values before this frame's step; red: after it.
  EXPECT_EQ(frame3, (std::vector<std::string>{"012300", "012400", "bonus: 0200", "bonus: 0100",
                                              "04"}));
  EXPECT_EQ(audio.Frames("play", "AddScoreSnd"), (std::vector<int>{3, 6}));
  EXPECT_EQ(welldone.front(), 1);
  EXPECT_EQ(welldone[29], 30);
  EXPECT_EQ(welldone[30], 61);
}

TEST_F(RoundSoundsTest, GameOverShowsNoLivesAndLastsAsLongAsTheTaunt) {
  audio.sustained = {"exittaunt3x1", "exittaunt3x2"};
  Stage = 2;
  Score = 4567;
  Lives = -1;
  std::string taunt;
  bool shown = false, zeroLives = false;
  const int frames = Run(GameOver, [&](int n) {
    if (n == 1) {
      taunt = CurrentVoice;
      shown = text.Shows(TextRecorder::Yellow, "game over player", 10, 5);
      zeroLives = text.Shows(TextRecorder::Yellow, "00", 4, 1) &&
                  text.Shows(TextRecorder::Yellow, "004567", 0, 0);
    }
    if (n == 75) audio.Finish(taunt);
  });
  EXPECT_TRUE(taunt == "ExitTaunt3x1" || taunt == "ExitTaunt3x2") << taunt;
  EXPECT_TRUE(shown);
  EXPECT_TRUE(zeroLives);
  EXPECT_EQ(frames, 75);
  EXPECT_EQ(audio.Count("stop", taunt), 0);  // it had ended by itself

  // Escape cuts the taunt off.
  audio.events.clear();
  ScriptKeyPress(FrameCounter() + 10, kEsc);
  EXPECT_EQ(Run(GameOver), 10);
  EXPECT_EQ(audio.Count("stop", CurrentVoice), 1);
  EXPECT_FALSE(audio.Live(CurrentVoice));
}

TEST_F(RoundSoundsTest, LosingTheLastLifeShowsTheGameOverWithZeroLives) {
  audio.sustained = {"exittaunt1x1", "exittaunt1x2"};
  Lives = 0;
  PlayerDead = 1;
  bool zeroLives = false;
  Run(LifeLost, [&](int n) {
    if (n == 2) zeroLives = text.Shows(TextRecorder::Yellow, "00", 4, 1);
    if (n == 3) audio.Finish(CurrentVoice);
  });
  EXPECT_TRUE(zeroLives);
  EXPECT_EQ(QuitGame, 1);
}

TEST_F(RoundSoundsTest, ExtraLifeIsAnnounced) {
  Score = 50000;
  CheckExtraLife();
  EXPECT_EQ(audio.Count("play", "ExtraLifeSnd"), 0);
  Score = 50100;
  CheckExtraLife();
  EXPECT_EQ(audio.Count("play", "ExtraLifeSnd"), 1);
}

TEST_F(RoundSoundsTest, RoundEndVoiceLinesWithTheMusicTurnedDownUnderThem) {
  audio.sustained = {"enemyspeak1x2", "enemyspeak4x5", "musicgame"};
  Sound::Play("musicgame");
  Sound::ChannelVolume("musicgame", 0.2f);
  Bonus = 0;
  ToSpawn = 0;
  SpawnTimer = 500;
  Run(RoundControl);  // wave 1 ends: the voice of wave 2
  EXPECT_EQ(Wave, 2);
  EXPECT_EQ(audio.Count("play", "enemyspeak1x2"), 1);
  EXPECT_FLOAT_EQ(audio.volume["musicgame"], 0.1f);

  BigEnemyList.AddLast();  // a round in play, the voice still speaking
  RoundControl();
  EXPECT_FLOAT_EQ(audio.volume["musicgame"], 0.1f);
  audio.Finish("enemyspeak1x2");
  RoundControl();
  EXPECT_FLOAT_EQ(audio.volume["musicgame"], 0.2f);

  // The last wave of the last stage repeats its voice.
  ClearAllLists();
  Stage = 3;
  Wave = 5;
  ToSpawn = 0;
  Run(RoundControl);
  EXPECT_EQ(audio.Count("play", "enemyspeak4x5"), 1);
  EXPECT_EQ(Stage, 3);
  EXPECT_EQ(Wave, 5);
}

// The glow lines of one frame, as the end points of each strip handed to the drawer.
std::vector<std::vector<std::pair<float, float>>> g_strips;
void RecordStrip(TImage*, int, const GlowVertex* v, int count) {
  std::vector<std::pair<float, float>> points;
  for (int i = 0; i < count; ++i) points.push_back({v[i].x, v[i].y});
  g_strips.push_back(points);
}

// The lines of a commander's picture as the cut-scene draws them.
std::vector<std::vector<std::pair<float, float>>> CommanderLines(const DataLabel& picture) {
  LoadLinePicture(picture, PictureLines, kPictureLinesSize, &PictureLineCount);
  g_strips.clear();
  DrawCutScenePicture();
  return g_strips;
}

TEST_F(RoundSoundsTest, ANewStageOpensWithItsCommander) {
  static char glowToken = 0;  // a stand-in the strip recorder never reads
  GlowDotImage = reinterpret_cast<TImage*>(&glowToken);
  GlowStripDrawer = RecordStrip;
  struct Case {
    int stage;
    const DataLabel* picture;
    const char* voice;
  };
  const Case cases[] = {{0, &CommanderPicture2, "enemyspeak2x1"},
                        {1, &CommanderPicture3, "enemyspeak3x1"},
                        {2, &CommanderPicture4, "enemyspeak4x1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice);
    Stage = c.stage;
    Wave = 5;
    RoundCounter = 0;
    ToSpawn = 0;
    Bonus = 0;
    audio.events.clear();
    std::vector<std::vector<std::pair<float, float>>> lastFrame;
    // The well-done screen, then the cut-scene (one frame: its voice does not sound here).
    EXPECT_EQ(Run(RoundControl,
                  [&](int) {
                    lastFrame = g_strips;
                    g_strips.clear();
                  }),
              138 + 1);
    EXPECT_EQ(Stage, c.stage + 1);
    EXPECT_EQ(Wave, 1);
    EXPECT_EQ(CurrentVoice, c.voice);
    if (c.stage == 0) {
      EXPECT_EQ(audio.Count("play", c.voice), 1);  // the one voice loaded here
    }
    ASSERT_FALSE(lastFrame.empty());
    EXPECT_TRUE(lastFrame == CommanderLines(*c.picture));
    // Round control adds no voice line of its own at the start of a stage.
    EXPECT_EQ(audio.Count("play", "enemyspeak1x2") + audio.Count("play", "enemyspeak4x5"), 0);
  }
}

TEST_F(RoundSoundsTest, DockingSoundsAndNoHumAfterTheScreen) {
  audio.sustained = {"dockingsnd"};
  struct Case {
    const char* what;
    int bonus;
  };
  const Case cases[] = {{"with a pay-out", 600}, {"no bonus left: no pay-out", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlatformReset();
    DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 1;
    audio.events.clear();
    Bonus = c.bonus;
    int closedIn = 0;
    bool humDuringDocking = false;
    const int frames = Run(DockingProcedure, [&](int n) {
      if (n == 121) {  // the first frame of the docking screen: into the bottom dock
        PlayerX = 517;
        PlayerY = 508;
        Heading = 180;
      }
      if (n == 150) humDuringDocking = audio.Live("DockingSnd");
      if (!closedIn && DockBottomOpen == 0) closedIn = n;
    });
    EXPECT_EQ(audio.Frames("play", "EnterDockSnd"), (std::vector<int>{1}));
    EXPECT_EQ(audio.Frames("play", "DockingSnd"), (std::vector<int>{122}));
    EXPECT_EQ(audio.Frames("play", "DockingCompleteSnd"), (std::vector<int>{122}));
    EXPECT_TRUE(humDuringDocking);
    EXPECT_EQ(audio.Count("play", "AddScoreSnd"), c.bonus / 100);
    // The hum stops when the pay-out begins, or when the screen ends without one.
    EXPECT_EQ(audio.Count("stop", "DockingSnd"), 1);
    // (right after the frame in which the doors closed and the pay-out began)
    if (c.bonus > 0) {
      EXPECT_EQ(audio.Frames("stop", "DockingSnd").front(), closedIn + 1);
    }
    EXPECT_FALSE(audio.Live("DockingSnd"));
    EXPECT_EQ(frames, c.bonus > 0 ? closedIn + 3 * (c.bonus / 100) - 1 : closedIn);
  }
}

TEST_F(RoundSoundsTest, DockingShowsItsTimer) {
  std::string first, later;
  SeedRandomGenerator(3);
  const int frames = Run(DockingProcedure, [&](int n) {
    if (n == 60) later = text.TextAt(TextRecorder::Yellow, 9, 15, 19);
    if (n == 121) first = text.TextAt(TextRecorder::Yellow, 14, 1, 7);
  });
  EXPECT_EQ(later, "prepare for docking");
  // The first docking frame shows one hundred less than the timer's start.
  const int start = (frames - 120 + 100) / 100;
  EXPECT_EQ(first, "time: " + IntAsText(start - 1));
}

TEST_F(RoundSoundsTest, AWingHitIsHeard) {
  ShipType = 2;
  PlayerX = 512;
  PlayerY = 386;
  EnemyBullets* b = EnemyBulletList.AddLast();
  b->x = 552;
  b->y = 386;
  HitWings();
  EXPECT_EQ(audio.Count("play", "HitWingsSnd"), 1);
  EXPECT_EQ(ShipType, 0);
}

}  // namespace
