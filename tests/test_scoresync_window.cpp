// The scores screen's sync in a real window (skipped where there is no X display; run it under
// xvfb-run), against a loopback server whose version query trickles a byte a second: the whole
// sync ends within its time limit, the window answers a desktop's pings all the while (as SDL
// does only while the window's events are pumped), and the keys pressed meanwhile follow the
// sync's flushes: those of the upload and the table download are dropped, those of the version
// query kept.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game.h"
#include "globals.h"
#include "headless.h"
#include "platform.h"
#include "scoreclient/http_test_server.h"

// The library's file name beside the program (game/scoresync.cpp).
extern std::string ScoreLibraryFile;

namespace {

const std::string kKey = "test-key-123456";

std::string Query(const testhttp::Request& r) {
  const std::string marker = "?ZUBI_argEncrypted=";
  size_t at = r.target.find(marker);
  return at == std::string::npos ? r.target : testhttp::Rc4FromHex(r.target.substr(at + marker.size()), kKey);
}

// A key press as the window would get it, from any thread.
void PressKey(SDL_Scancode sc) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = sc;
  e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
  SDL_PushEvent(&e);
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* run = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, run)) out.append(buffer, n);
    pclose(run);
  }
  return out;
}

TEST(ScoreSyncWindow, TheWindowAnswersTheDesktopWhileTheSyncWaits) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  ScratchFolder folder("syncwindow");
  ASSERT_TRUE(folder.Ok());
  PlatformSetMode(PlatformMode::Real);
  PlatformReset();
  ResetGameState();
  SetAppTitle("sync ping test");
  ASSERT_EQ(OpenGraphics(kScreenWidth, kScreenHeight, 0, 60), 1);
  if (std::string(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "not on X";
  std::string window = Output("xdotool search --name '^sync ping test$' | head -n 1");
  ASSERT_FALSE(window.empty()) << "xdotool found no window";
  window.erase(window.find_last_not_of("\n") + 1);

  ScoreLibraryFile = "libzubi.so";  // the real library, with its 60 s for a request
  ASSERT_EQ(BindScoreLibrary(), 1);
  testhttp::Server server;
  server.SetHandler([](const testhttp::Request& r, int) {
    const std::string q = Query(r);
    if (q.rfind("option=addscore", 0) == 0) {
      PressKey(SDL_SCANCODE_A);
      return testhttp::Ok("ok");
    }
    if (q.rfind("option=getscore", 0) == 0) return testhttp::Ok("ace\r\nw1\r\n900\r\n");
    PressKey(SDL_SCANCODE_B);
    return testhttp::Trickling(1000);
  });
  ScoreSetServer(server.BaseUrl());
  ScoreSetKey(kKey);
  struct Limit {
    ~Limit() { ScoreSyncLimitMillis = 60000; }
  } restore;
  ScoreSyncLimitMillis = 3500;
  Score = 100;
  SyncStatus = "Ready...";
  FlushKeyboard();

  // A ping every 100 ms for 1.5 s, from the start of the sync, which waits 2.5 s for its queue.
  const std::string pinger = std::string(ZORVATH_BINARY_DIR) + "/net_wm_ping " + window + " 1.5 100";
  FILE* pings = popen(pinger.c_str(), "r");
  ASSERT_NE(pings, nullptr);
  char ready[16] = {};
  ASSERT_NE(std::fgets(ready, sizeof ready, pings), nullptr);
  ASSERT_STREQ(ready, "ready\n");
  auto start = std::chrono::steady_clock::now();
  BeginScoreSync();
  SyncScores();
  CheckVersion();
  EndScoreSync();
  auto took = std::chrono::steady_clock::now() - start;
  std::string report;
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pings)) report.append(buffer, n);
  ASSERT_EQ(pclose(pings), 0) << report;
  std::printf("the desktop's pings during the sync: %s", report.c_str());

  EXPECT_LT(took, std::chrono::milliseconds(3500 + 1500));  // the limit, and a margin for a loaded machine
  EXPECT_EQ(OnlineColumnA[1], "ace");
  EXPECT_EQ(SyncStatus, "4");  // the version query, stopped before its reply had come
  EXPECT_EQ(UpdateMessage, " ");

  long sent = 0, answered = 0, slowest = 0;
  ASSERT_EQ(std::sscanf(report.c_str(), "pings %ld answered %ld slowest %ld", &sent, &answered, &slowest), 3)
      << report;
  EXPECT_GE(sent, 10) << report;
  EXPECT_EQ(answered, sent) << report;
  EXPECT_LT(slowest, 1000) << report;  // a desktop offers to end a program after 5 s

  EXPECT_EQ(TakeKeyHits('A'), 0);  // during the upload: flushed at the end of SyncScores
  EXPECT_EQ(TakeKeyHits('B'), 1);  // during the version query: kept
  FlushKeyboard();
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
}

}  // namespace
