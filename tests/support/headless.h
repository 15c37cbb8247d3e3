// The common start of a headless game test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Headless platform, every global at its start value, the trig tables filled as start-up fills
// them, the given seed, and a game in its first round: stage 0, wave 1, four lives, the next
// life at 50000, the play's own sounds on and every dock open.
void StartHeadlessGame(int seed);

// Headless platform, every global at its start value and start-up's once-only flags cleared:
// the whole program (GameMain) can run again, from its start.
void StartHeadlessProgram();

// Settings.dat of a player named ace, best 5, who has seen the online notice: a window, the
// default keys (hold on Pause).
extern const std::string kAceSettings;

// The whole back buffer, row by row, as BackBufferPixel reads it (renders what was drawn).
std::vector<uint32_t> ReadWholeFrame();

// Headless platform and every global at its start value, the built-in media registered and a
// 1024 x 768 screen open; false when the screen could not be opened.
bool OpenHeadlessScreen();

// A key going down or up at a frame of a scripted run.
struct ScriptedKey {
  int64_t frame;
  int vk;
  bool down;
};
// Scripts the keys in turn.
void ScriptKeys(const std::vector<ScriptedKey>& keys);

// Runs `body` (a screen or anything that presents frames), calling `onFrame` after every frame it
// presents, counted from 1; `onFrame` may throw StopRun to end the run early. Returns the number
// of frames presented. A body still running after `limit` frames is stopped, and that is reported
// as a test failure.
int CountFrames(const std::function<void()>& body,
                const std::function<void(int)>& onFrame = nullptr, int limit = 5000);

// A new folder under /tmp made the working directory while the object lives (the game reads and
// writes Settings.dat in it); afterwards the old working directory is back and the folder gone.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  bool Ok() const { return ok_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_, oldPath_;
  bool ok_ = false;
};
