/*
 * Puts the game into a known headless state, runs code that presents frames under a frame limit,
 * and lends tests a temporary working directory. Each start function selects headless mode and
 * resets the platform before the game's globals; a test's own values come last, so the reset
 * cannot undo them.
 */
#include "headless.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "game.h"

// The explicit length 20 (2 + 5 + 4 + 9) keeps the zero bytes, at which a plain C string would
// end. The literal is split because a hex escape would swallow the hex digits of "ace".
const std::string kAceSettings("\x00\x00" "ace\r\n" "\x05\x00\x00\x00" "\x25\x27\xA4\xA2\x13\x00\x00\x01\x00", 20);

void StartHeadlessProgram() {
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  ResetGameState();
  ResetStartupOnceFlags();
}

void StartHeadlessGame(int seed) {
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  ResetGameState();
  FillTrigTables();
  SeedRandomGenerator(seed);
  DemoMode = 0;
  Stage = 0;
  Wave = 1;
  Lives = 4;
  NextLifeScore = 50000;
  DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 1;
}

std::vector<uint32_t> ReadWholeFrame() {
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) out.push_back(BackBufferPixel(x, y));
  return out;
}

bool OpenHeadlessScreen() {
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  ResetGameState();
  RegisterBuiltInMedia();
  return OpenGraphics(1024, 768, 0, 60) == 1;
}

int CountFrames(const std::function<void()>& body, const std::function<void(int)>& onFrame,
                int limit) {
  int frames = 0;
  bool overLimit = false;
  SetPresentHook([&](int64_t f) {
    ++frames;
    if (onFrame) onFrame(frames);
    // Checked after onFrame, so a StopRun thrown there on the last allowed frame still counts as a
    // normal end.
    if (frames >= limit) {
      overLimit = true;
      throw StopRun{f};
    }
  });
  try {
    body();
  } catch (const StopRun&) {
    if (overLimit) ADD_FAILURE() << "still running after " << limit << " frames";
  }
  SetPresentHook(nullptr);
  return frames;
}

ScratchFolder::ScratchFolder(const std::string& name) {
  std::string pattern = "/tmp/zorvath-" + name + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  char cwd[4096];
  if (!::mkdtemp(buffer.data()) || !::getcwd(cwd, sizeof cwd)) return;
  path_ = buffer.data();
  oldPath_ = cwd;
  ok_ = ::chdir(path_.c_str()) == 0;
}

ScratchFolder::~ScratchFolder() {
  // An empty oldPath_ means the constructor never changed directory, so nothing is undone.
  if (oldPath_.empty()) return;
  EXPECT_EQ(::chdir(oldPath_.c_str()), 0);
  EXPECT_EQ(std::system(("rm -rf '" + path_ + "'").c_str()), 0);
}

void ScriptKeys(const std::vector<ScriptedKey>& keys) {
  for (const ScriptedKey& k : keys) (k.down ? ScriptKeyDown : ScriptKeyUp)(k.frame, k.vk);
}
