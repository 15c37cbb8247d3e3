// The title screen: attract rhythm and voices, the demo flight and the demo ship's shots and
// upgrades, starting a game and the high scores after it, the blinking texts, the instructions
// and credits, the exit-to-windows prompt, and cut-scenes.
#include "recorders.h"
#include "test_screens_fixture.h"

namespace {

using screens::ScreensTest;

constexpr int kEnter = 13, kEsc = 27, kY = 89, kN = 78, kF1 = 112;

class TitleTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    LoadGhost();
  }

  // Runs the title screen; when `scoreInGame` >= 0 a game is started with ENTER (and the fire
  // key in the same frame), given that score, and left through its exit prompt. Stops 100
  // title frames after the game. Returns the number of games that were started.
  int PlayOneGame(int scoreInGame) {
    ScriptKeyPress(5, kEnter);
    ScriptKeyPress(5, KeyFire);
    int games = 0, prevDemo = 1;
    int64_t quitAt = -1, backAt = -1;
    Run(TitleScreen, 5000, [&](int64_t f) {
      if (DemoMode == 0 && prevDemo == 1) ++games;
      prevDemo = DemoMode;
      if (DemoMode == 0 && Bonus > 0 && Bonus < 5080 && quitAt < 0) {
        quitAt = f;
        Score = scoreInGame;
        ScriptKeyPress(FrameCounter() + 1, kEsc);
        ScriptKeyPress(FrameCounter() + 4, kY);
      }
      if (quitAt >= 0 && DemoMode == 1 && backAt < 0) backAt = f;
      if (backAt >= 0 && f >= backAt + 100) throw StopRun{f};
    });
    EXPECT_GE(backAt, 0) << "the game did not end";
    return games;
  }
};

TEST_F(TitleTest, AttractCutScenesComeAfter743And753FramesWithAlternatingVoices) {
  std::vector<std::pair<int64_t, std::string>> voices;
  std::string last;
  int fires = 0;
  std::vector<int> shipTypes;  // ShipType in the title frame after each cut-scene
  std::vector<int> ghostIndex;
  Run(TitleScreen, 1500, [&](int64_t f) {
    if (CurrentVoice != last) voices.push_back({f, last = CurrentVoice});
    if (f < 743 && ShotCooldown == 4) ++fires;  // the demo ship fired in this frame
    if (f == 744 || f == 1498) {
      shipTypes.push_back(ShipType);
      ghostIndex.push_back(GhostIndex);
    }
  });
  using V = std::vector<std::pair<int64_t, std::string>>;
  EXPECT_EQ(voices, (V{{743, "Attract1Snd"}, {1497, "Attract2Snd"}}));
  EXPECT_EQ(AttractVoiceToggle, 0);  // flipped twice
  EXPECT_EQ(fires, 9);
  EXPECT_EQ(shipTypes, (std::vector<int>{2, 4}));
  EXPECT_EQ(ghostIndex, (std::vector<int>{5, 5}));  // the flight started over
  EXPECT_EQ(MaxBullets, 9);
}

// The built-in flight keeps the shape the title screen relies on: 1999 records of x, y, heading,
// fire and thrust; at rest at the centre for records 0 .. 26, turning from record 27 and
// thrusting from record 31; sixteen fire records; an all-zero last record.
TEST(DemoFlight, TheRecordedFlightKeepsItsShape) {
  ASSERT_EQ(GhostMovementData.count, 9995u);
  auto item = [](int record, int k) { return GhostMovementData.items[record * 5 + k].f; };
  for (int r = 0; r <= 26; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(item(r, 0), 512.0f);
    EXPECT_EQ(item(r, 1), 386.0f);
    for (int k = 2; k < 5; ++k) EXPECT_EQ(item(r, k), 0.0f);
  }
  EXPECT_EQ(item(27, 2), 1.5f);
  EXPECT_EQ(item(30, 4), 0.0f);
  EXPECT_EQ(item(31, 4), 1.0f);
  std::vector<int> fires;
  for (int r = 0; r < 1999; ++r) {
    SCOPED_TRACE(r);
    EXPECT_GE(item(r, 0), -5.0f);
    EXPECT_LE(item(r, 0), 1025.0f);
    EXPECT_GE(item(r, 1), -5.0f);
    EXPECT_LE(item(r, 1), 772.0f);
    const float h = item(r, 2);
    EXPECT_TRUE(h >= 0 && h <= 359.5f && h * 2 == static_cast<float>(static_cast<int>(h * 2)))
        << h;
    EXPECT_TRUE(item(r, 3) == 0.0f || item(r, 3) == 1.0f);
    EXPECT_TRUE(item(r, 4) == 0.0f || item(r, 4) == 1.0f);
    if (item(r, 3) == 1.0f) fires.push_back(r);
  }
  EXPECT_EQ(fires, (std::vector<int>{148, 156, 164, 172, 265, 361, 374, 380, 397, 901, 961, 1399,
                                     1409, 1806, 1812, 1818}));
  for (int k = 0; k < 5; ++k) EXPECT_EQ(item(1998, k), 0.0f);

  // Loaded: records 0 to 1995 and the x of record 1996; the rest of the array is left alone.
  std::fill(std::begin(GhostMovement), std::end(GhostMovement), -7.0f);
  LoadGhost();
  EXPECT_EQ(GhostMovement[0], 512.0f);
  EXPECT_EQ(GhostMovement[9980], item(1996, 0));
  EXPECT_EQ(GhostMovement[9981], -7.0f);
}

// The demo ship is drawn in each title frame at its record: 27 frames at rest at the centre,
// four turning, and the flame from the 32nd frame on.
TEST_F(TitleTest, TheFirstDemoFramesFollowTheFlight) {
  DrawRecorder draws;
  std::vector<DrawRecorder::Draw> ship;
  Run(TitleScreen, 33, [&](int64_t) {
    const auto drawn = draws.Of(DrawRecorder::Player);
    EXPECT_EQ(drawn.size(), 1u);
    if (!drawn.empty()) ship.push_back(drawn[0]);
    draws.Clear();
  });
  ASSERT_EQ(ship.size(), 33u);
  for (int n = 0; n < 27; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(ship[n].x, 512.0f);
    EXPECT_EQ(ship[n].y, 386.0f);
    EXPECT_EQ(ship[n].rotation, 0.0f);
    EXPECT_EQ(ship[n].frame, 0);
  }
  const float turning[] = {1.5f, 4, 7.5f, 12};
  for (int n = 27; n < 31; ++n) {
    EXPECT_EQ(ship[n].rotation, turning[n - 27]);
    EXPECT_EQ(ship[n].frame, 0);
  }
  EXPECT_EQ(ship[31].rotation, 17.0f);
  EXPECT_EQ(ship[31].frame, 1);  // the plain ship with its flame
  EXPECT_FLOAT_EQ(ship[31].x, 512.083191f);
  EXPECT_FLOAT_EQ(ship[31].y, 385.608734f);
}

// F1 shows the instructions, then the credits. Each page ends after a frame in which ESC or a
// key of the key-name table was hit; a key the table does not hold does nothing. The title
// frame that opened them then ends (with nothing of its own left on the screen), and keys pressed
// on the pages do not reach the title screen.
TEST_F(TitleTest, InstructionsAndCreditsEndOnEscOrAKeyOfTheTable) {
  constexpr int kNotInTable = 187;  // the "=" key
  struct Case {
    int endsInstructions;
    std::vector<int> endCredits;  // pressed together
  };
  // ENTER comes before SPACE in the table: the scan takes it and leaves SPACE pressed (which
  // would open the scores screen).
  const Case cases[] = {{'A', {kEsc}}, {kEsc, {kEnter, ' '}}, {kF1, {'Z'}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endsInstructions);
    PlatformReset();
    ResetGameState();
    LoadGhost();
    ScriptKeyPress(3, kF1);
    ScriptKeyPress(10, kNotInTable);
    ScriptKeyPress(20, c.endsInstructions);
    ScriptKeyPress(30, kNotInTable);
    for (int key : c.endCredits) ScriptKeyPress(40, key);
    std::string pages;  // a letter a frame: Title, Instructions, Credits, - none of them
    Run(TitleScreen, 50, [&](int64_t) {
      const bool instructions =
          screens::TextOnRow(FontYellow, 4) == "1. enemy ships will be formed by";
      const bool credits = screens::TextOnRow(FontYellow, 4.5f) == "programming / design:";
      const bool title = screens::TextOnRow(FontYellow, 10) == "'     ' to start";
      pages += instructions ? 'I' : credits ? 'C' : title ? 'T' : '-';
      screens::g_glyphs.clear();
    });
    EXPECT_EQ(pages, std::string(3, 'T') + std::string(17, 'I') + std::string(20, 'C') + "-" +
                         std::string(9, 'T'));
    EXPECT_EQ(DemoMode, 1);  // no game was started
  }
}

TEST_F(TitleTest, EnterAndFireInOneFrameStartOneGame) {
  EXPECT_EQ(PlayOneGame(0), 1);
  EXPECT_EQ(DemoMode, 1);
  EXPECT_EQ(ShipType, 0);
}

TEST_F(TitleTest, OnlyAScoreAboveThePersonalBestSetsBestBeaten) {
  struct Case {
    int best, score;
    int beaten, bestAfter, highAfter;
  };
  const Case cases[] = {{1000, 1001, 1, 1001, 1001}, {1000, 1000, 0, 1000, 1000},
                        {1000, 999, 0, 1000, 999}};
  for (const Case& c : cases) {
    PlatformReset();
    ResetGameState();
    LoadGhost();
    PersonalBest = c.best;
    PlayOneGame(c.score);
    EXPECT_EQ(BestBeaten, c.beaten) << c.score;
    EXPECT_EQ(PersonalBest, c.bestAfter) << c.score;
    EXPECT_EQ(HighScore, c.highAfter) << c.score;
  }
}

TEST_F(TitleTest, HighscoreBeatenAndTheUpdateMessageBlink) {
  BestBeaten = 1;
  UpdateMessage = "new version";
  std::string beaten, message;  // one letter a frame: '#' shown, '.' hidden
  Run(TitleScreen, 200, [&](int64_t) {
    bool b = false, m = false;
    for (const auto& g : screens::g_glyphs) {
      b = b || (g.font == FontRed && g.y == 16 * 36.0f);
      m = m || (g.font == FontGreen && g.y == 16 * 36.0f);
    }
    beaten += b ? '#' : '.';
    message += m ? '#' : '.';
    screens::g_glyphs.clear();
  });
  const std::string expectBeaten = std::string(30, '#') + std::string(31, '.') +
                                   std::string(31, '#') + std::string(31, '.') +
                                   std::string(31, '#') + std::string(31, '.') +
                                   std::string(15, '#');
  EXPECT_EQ(beaten, expectBeaten);
  // The message counter runs 1..59, 0: shown while below 31.
  std::string expectMessage = std::string(30, '#') + std::string(29, '.');
  while (expectMessage.size() < 200) expectMessage += std::string(31, '#') + std::string(29, '.');
  EXPECT_EQ(message, expectMessage.substr(0, 200));
}

TEST_F(TitleTest, ExitPromptAnswers) {
  struct Case {
    std::vector<int> keys;
    bool leaves;
  };
  const Case cases[] = {{{kY, kN}, false}, {{kY}, true},        {{39}, true},
                        {{kN}, false},     {{37}, false},       {{kEsc}, false},
                        {{39, kEsc}, false}};
  for (const Case& c : cases) {
    PlatformReset();
    ResetGameState();
    LoadGhost();
    ScriptKeyPress(5, kEsc);  // seen after title frame 4: the prompt opens
    for (int k : c.keys) ScriptKeyPress(12, k);
    const int64_t shown = Run(TitleScreen, 80);
    EXPECT_EQ(QuitGame == 3, c.leaves) << c.keys[0];
    EXPECT_EQ(shown, c.leaves ? 12 : 80) << c.keys[0];
  }
}

TEST_F(TitleTest, ExitPromptDrawsItsQuestionAndRestartsTheFlightPast6000) {
  ScriptKeyPress(1, kEsc);
  int maxIndex = 0;
  Run(TitleScreen, 1400, [&](int64_t f) {
    if (f > 1) maxIndex = std::max(maxIndex, GhostIndex);
    if (f == 1300) {
      EXPECT_EQ(screens::TextOnRow(FontCyan, 10).substr(0, 16), "exit to windows?");
      EXPECT_EQ(GhostIndex, 500);  // wrapped to 0 after frame 1200, 5 a frame since
    }
    screens::g_glyphs.clear();
  });
  EXPECT_EQ(maxIndex, 6000);
}

class CutSceneTest : public ScreensTest {};

TEST_F(CutSceneTest, WithoutSoundOneFrameAndTheFirstFaceMoves) {
  DemoMode = 1;
  EXPECT_EQ(Run([] { CutScene(1, 1); }, 100), 1);
  EXPECT_EQ(CurrentVoice, "enemyspeak1x1");
  EXPECT_FLOAT_EQ(EyeSway, 0.6f);
  EXPECT_FLOAT_EQ(MouthWidth, 64.5f);
  EXPECT_FLOAT_EQ(MouthHeight, 8.25f);
  // The other faces stand still.
  EXPECT_EQ(Run([] { CutScene(3, 3); }, 100), 1);
  EXPECT_FLOAT_EQ(EyeSway, 0.6f);
  EXPECT_EQ(CurrentVoice, "enemyspeak3x1");
}

TEST_F(CutSceneTest, LastsAsLongAsItsVoice) {
  RegisterBuiltInMedia();
  SoundResetForTests(nullptr);
  SoundInit();
  const std::string file = "snd\\enemyspeak2x1.ogg";
  Sound::Load(file, 0, 0);
  Sound::Load("snd\\musicgame.ogg", 1, 1);
  const int ms = OggVorbisLengthMillis(EmbeddedFileData(file), EmbeddedFileSize(file));
  ASSERT_GT(ms, 100);
  DemoMode = 0;
  const int64_t frames = Run([] { CutScene(2, 2); }, 10000);
  EXPECT_NEAR(static_cast<double>(frames), ms * 60.0 / 1000.0, 1.5);
  SoundResetForTests(nullptr);
}

}  // namespace
