// The whole start-up sequence played headless: loading, the intro, the online notice, the title
// screen's exit prompt, the settings file and the end of the program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "game.h"
#include "headless.h"

namespace {

constexpr int kEsc = 27, kY = 89;

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    StartHeadlessProgram();
  }
  void TearDown() override {
    SetPresentHook(nullptr);
  }

  // Runs the program to its end; returns the exit code it ended with.
  int RunProgram() {
    try {
      GameMain();
    } catch (const ProgramEnded& e) {
      return e.code;
    }
    ADD_FAILURE() << "the program did not end";
    return -100;
  }

  ScratchFolder folder_{"startup"};
};

TEST_F(StartupTest, FirstRunShowsTheNoticeAndQuittingSavesTheSettings) {
  // ESC held through the loading does not skip the intro: the keyboard is flushed first.
  ScriptKeyPress(0, kEsc);
  int64_t noticeFrame = -1;
  int firstFrameClock = -1;
  SetPresentHook([&](int64_t f) {
    if (firstFrameClock < 0) firstFrameClock = ClockMillis();
    // The intro has ended: dismiss the notice, then leave through the exit prompt.
    if (noticeFrame < 0 && f == 1 + 420 + 3) {
      noticeFrame = f;
      ScriptKeyPress(f + 1, 'Z');
      ScriptKeyPress(f + 20, kEsc);
      ScriptKeyPress(f + 30, kY);
    }
    if (f > 3000) throw StopRun{f};
  });
  const int startClock = ClockMillis();
  int code = RunProgram();
  EXPECT_EQ(code, 0);
  // The loaded program waits two seconds before its first (cleared) frame is shown.
  EXPECT_EQ(firstFrameClock - startClock, 2000 + 16);
  EXPECT_EQ(IntroSkipped, 0);
  EXPECT_EQ(GetAppTitle(), "Zorvath v1.2");
  EXPECT_EQ(ScreenMode, 0);  // no settings file: a window
  EXPECT_EQ(GraphicsOpen(), 1);
  EXPECT_EQ(StarList.Count(), 100u);
  EXPECT_EQ(GetDrawingBlend(), kBlendLight);
  EXPECT_FLOAT_EQ(SinTable[90], 1.0f);
  EXPECT_FLOAT_EQ(CosTable[180], -1.0f);
  EXPECT_NEAR(SinTable[360], SinTable[0], 1e-6);
  EXPECT_EQ(ShowOnlineWarning, 0);

  std::ifstream f("Settings.dat", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 23u);
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x00\x00noname\r\n", 10));
}

TEST_F(StartupTest, SecondRunSkipsTheNotice) {
  {
    std::ofstream("Settings.dat", std::ios::binary) << kAceSettings;
  }
  // Straight from the intro to the title screen: ESC, then Y, end the program.
  SetPresentHook([&](int64_t f) {
    if (f == 1 + 420 + 3) {
      ScriptKeyPress(f + 1, kEsc);
      ScriptKeyPress(f + 10, kY);
    }
    if (f > 3000) throw StopRun{f};
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(PlayerName, "ace");
  EXPECT_EQ(PersonalBest, 5);
  EXPECT_EQ(ShowOnlineWarning, 0);
}

}  // namespace
