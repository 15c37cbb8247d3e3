// Every way out of the program keeps the player's progress: the window's close request from any
// screen (the whole program played headless, the close request standing in for the window
// manager's), SIGTERM, SIGHUP and SIGINT (in pairs, and on a slow disk), and an X error.
#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game.h"
#include "headless.h"
#include "scoreclient/http_test_server.h"
#include "sdl_internal.h"
// Last: Xlib's macros (None, Bool) would clash with GoogleTest's names.
#include <SDL_syswm.h>

namespace {

constexpr int kTab = 9, kEnter = 13, kEsc = 27, kSpace = 32, kPause = 19, kF1 = 112, kF5 = 116;

// What a file of the game's settings holds, as far as the tests look.
struct SavedSettings {
  size_t size = 0;
  int screenMode = -1;
  std::string name;
  int32_t best = -1;
};

SavedSettings ReadSettings(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  SavedSettings s;
  s.size = bytes.size();
  if (bytes.size() < 2) return s;
  s.screenMode = static_cast<unsigned char>(bytes[1]);
  const size_t end = bytes.find("\r\n", 2);
  if (end == std::string::npos || bytes.size() < end + 6) return s;
  s.name = bytes.substr(2, end - 2);
  std::memcpy(&s.best, bytes.data() + end + 2, 4);
  return s;
}


// ---- The window's close request, headless ------------------------------------------------------

class CloseRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    StartHeadlessProgram();
    std::ofstream("Settings.dat", std::ios::binary) << kAceSettings;
  }
  void TearDown() override { SetPresentHook(nullptr); }

  // Runs the program to its end; returns the exit code it ended with.
  int RunProgram() {
    try {
      GameMain();
    } catch (const ProgramEnded& e) {
      return e.code;
    } catch (const StopRun&) {
    }
    ADD_FAILURE() << "the program did not end";
    return -100;
  }

  ScratchFolder folder_{"leaving"};
};

// The first frame of the title screen (the intro over, the notice seen before).
constexpr int64_t kTitle = 1 + 420 + 3 + 1;
// A game's frame loop has begun: the bonus counts down from 5100 (the get-ready screen and the
// opening cut-scene keep it there).
bool InPlay(int frames) { return DemoMode == 0 && Bonus == 5100 - frames; }

TEST_F(CloseRequest, LeavesFromAnyScreenAsTheExitPromptDoesKeepingWhatWasDone) {
  struct Case {
    const char* where;
    std::vector<std::pair<int64_t, int>> keys;  // presses, at frames counted from the first
    // Asked after every frame: true closes the window (before that, the case may play on).
    std::function<bool(int64_t frame)> closeNow;
    int screenMode = 0;   // what the saved settings hold
    std::string name = "ace";
    int32_t best = 5;
    bool inGame = false;  // a game was being played: it ended as its exit prompt's Y ends it
  };
  int64_t at = -1;  // a frame the case remembers
  auto after = [&at](bool now, int64_t f, int frames) {
    if (now && at < 0) at = f;
    return at >= 0 && f == at + frames;
  };
  // In play the score goes up to 1234 before the window is closed.
  auto scored = [](int64_t) {
    if (InPlay(20)) Score = 1234;
  };
  const Case cases[] = {
      {"the intro", {}, [](int64_t f) { return f == 100; }},
      {"the title screen", {}, [](int64_t f) { return f == kTitle + 30; }},
      {"the options screen, the screen mode changed",
       {{kTitle + 1, kTab}, {kTitle + 20, kF1}},
       [](int64_t f) { return f == kTitle + 60; },
       1},
      {"the name entry, a letter added",
       {{kTitle + 1, kTab}, {kTitle + 20, kF5}, {kTitle + 60, 'Q'}},
       [](int64_t f) { return f == kTitle + 100; },
       0,
       "aceQ"},
      {"the scores screen", {{kTitle + 1, kSpace}}, [](int64_t f) { return f == kTitle + 40; }},
      {"the instructions", {{kTitle + 1, kF1}}, [](int64_t f) { return f == kTitle + 40; }},
      {"the get-ready screen", {{kTitle + 1, kEnter}}, [](int64_t f) { return f == kTitle + 60; }},
      {"the opening cut-scene",
       {{kTitle + 1, kEnter}},
       [](int64_t f) { return f > kTitle + 140 && DemoMode == 0 && CurrentVoice == "enemyspeak1x1" && Bonus == 5100; }},
      {"play", {{kTitle + 1, kEnter}}, [&](int64_t f) { scored(f); return InPlay(30); }, 0, "ace", 1234, true},
      {"the hold",
       {{kTitle + 1, kEnter}},
       [&](int64_t f) {
         scored(f);
         if (InPlay(25) && at < 0) ScriptKeyPress(f + 1, kPause);
         return after(InPlay(25), f, 40);
       },
       0, "ace", 1234, true},
      {"the game's exit prompt",
       {{kTitle + 1, kEnter}},
       [&](int64_t f) {
         scored(f);
         if (InPlay(25) && at < 0) ScriptKeyPress(f + 1, kEsc);
         return after(InPlay(25), f, 20);
       },
       0, "ace", 1234, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    SetUp();
    at = -1;
    for (const auto& [frame, key] : c.keys) ScriptKeyPress(frame, key);
    bool closed = false;
    SetPresentHook([&](int64_t f) {
      if (!closed && c.closeNow(f)) {
        closed = true;
        RequestWindowClose();
      }
      if (f > 4000) throw StopRun{f};
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(closed);
    const SavedSettings saved = ReadSettings("Settings.dat");
    EXPECT_GT(saved.size, kAceSettings.size());  // written anew, whole
    EXPECT_EQ(saved.screenMode, c.screenMode);
    EXPECT_EQ(saved.name, c.name);
    EXPECT_EQ(saved.best, c.best);
    // A game being played ended as Y in its exit prompt ends it: its score kept for the scores
    // screen and taken into the high score and the personal best.
    EXPECT_EQ(PersonalBest, c.best);
    if (c.inGame) {
      EXPECT_EQ(QuitGame, 1);
      EXPECT_EQ(Score, 1234);
      EXPECT_EQ(HighScore, 1234);
      EXPECT_EQ(BestBeaten, 1);
    } else {
      EXPECT_EQ(HighScore, 0);
      EXPECT_EQ(BestBeaten, 0);
    }
    SetPresentHook(nullptr);
  }
}

// ---- The close request in a real window, during the score sync's wait -----------------------------

// The test's stand-in for the game's saver: saved.txt replaced whole as the settings are, through
// the disk. What a case does during the save comes once the bytes are written, before the disk.
std::function<void()> g_duringSave;
void MarkSaved() {
  TStream* out = OpenFileWrite("saved.txt");
  StreamWriteLine(out, "saved");
  if (g_duringSave) g_duringSave();
  CloseFileStream(out);
}

// The window closed while the scores screen's sync waits on a server that trickles its reply:
// the program leaves at once (the saver run, exit code 0), the library's request still running.
TEST(CloseRequestInAWindow, LeavesDuringTheScoreSyncsWait) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  ScratchFolder folder("leaving-sync");
  ASSERT_TRUE(folder.Ok());
  EXPECT_EXIT(
      {
        PlatformSetMode(PlatformMode::Real);
        PlatformReset();
        ResetGameState();
        SetAppTitle("leaving sync test");
        if (OpenGraphics(kScreenWidth, kScreenHeight, 0, 60) != 1) _exit(3);
        if (BindScoreLibrary() != 1) _exit(4);
        testhttp::Server server;
        server.SetHandler([](const testhttp::Request&, int) {
          SDL_Event quit{};
          quit.type = SDL_QUIT;  // as the window manager's close request comes
          SDL_PushEvent(&quit);
          return testhttp::Trickling(1000);
        });
        ScoreSetServer(server.BaseUrl());
        SetLeaveSaver(MarkSaved);
        ScoreSyncLimitMillis = 3000;  // the sync's own end, when the close request is missed
        Score = 0;
        BeginScoreSync();
        SyncScores();
        _exit(5);  // the sync ended: the close request was not seen
      },
      ::testing::ExitedWithCode(0), "");
  std::ifstream saved("saved.txt");
  EXPECT_TRUE(saved.good());
}

// ---- An X error, in a real window -----------------------------------------------------------------

// An error the X server reports that SDL does not catch itself (here a request about a window that
// does not exist) ends the program as a lost display does: saved, said in one line of the game's
// own and not in Xlib's report, exit code 1. (The game's own window destroyed by another program
// comes the same way, with its own line: the real-window leaving bed plays that.)
TEST(XErrorInAWindow, SavesThenSaysSoInOneLine) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  ScratchFolder folder("leaving-x-error");
  ASSERT_TRUE(folder.Ok());
  EXPECT_EXIT(
      {
        PlatformSetMode(PlatformMode::Real);
        SetLeaveSaver(MarkSaved);
        // A window of SDL's on the X server, watched as the game's is (SDL's video may run on its
        // dummy driver in this process, after the headless tests).
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) _exit(3);
        SDL_Window* window = SDL_CreateWindow("leaving x error test", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) _exit(4);
        sdlplat::WatchDisplay(window);
        void* xlib = SDL_LoadObject("libX11.so.6");
        auto map = reinterpret_cast<int (*)(Display*, unsigned long)>(SDL_LoadFunction(xlib, "XMapWindow"));
        auto sync = reinterpret_cast<int (*)(Display*, int)>(SDL_LoadFunction(xlib, "XSync"));
        map(info.info.x11.display, 0x1fffffff);
        sync(info.info.x11.display, 0);
        _exit(5);  // the error went unseen
      },
      ::testing::ExitedWithCode(1),
      ::testing::AllOf(::testing::ContainsRegex("Zorvath: the display [^ ]+ refused the game's request 8\\.0 "
                                                "\\(BadWindow[^\n]*\\); the game ends\\.\n"),
                       ::testing::Not(::testing::HasSubstr("X Error"))));
  EXPECT_TRUE(std::ifstream("saved.txt").good());
}

// ---- Signals that come together, in the program's own process -------------------------------------

// A slow disk, as a case asks for it: the save's flush to the disk takes 1.5 s, and the leave
// signals sent meanwhile (0.5 s into it) are held back until it is over, as the kernel holds them
// back from a process that waits on the disk.
std::vector<int> g_duringDiskWait;
bool g_slowDisk = false;

}  // namespace

extern "C" int fsync(int fd) {
  static auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (!g_slowDisk) return real(fd);
  g_slowDisk = false;  // the file's flush; its folder's is quick
  sigset_t leave, old;
  sigemptyset(&leave);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaddset(&leave, sig);
  sigprocmask(SIG_BLOCK, &leave, &old);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  for (int sig : g_duringDiskWait) ::kill(::getpid(), sig);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int result = real(fd);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return result;
}

namespace {

// A signal that comes while one waits or its save runs is one of a pair (a closed terminal's two
// SIGHUPs, a service manager's TERM and HUP): the save goes on and the program ends as the first
// one asked. Once the save has begun, however late a further one comes (or is let through by the
// disk), it never costs the save. Before it begins, a further one a second or more after the first
// ends the program at once, saying the settings were not saved. A signal during the save of a
// close request or of the title's exit prompt ends the program as that signal does, after the save.
TEST(LeavingSignals, SignalsThatComeTogetherSaveOnceThenEndAsTheFirstAsked) {
  enum class Way { Signal, CloseRequest, TitleExit };
  struct Case {
    const char* what;
    Way way;                      // how the program is asked to leave first
    std::vector<int> before;      // signals that come before the save begins...
    int beforeApartMillis;        // ...this far apart
    std::vector<int> during;      // signals that come while it writes
    std::vector<int> inDiskWait;  // signals sent while it waits on a slow disk (none: a quick disk)
    int endsBy;                   // the signal the program ends by
    bool saved;
  };
  const Case cases[] = {
      {"TERM and HUP together (a service manager)", Way::Signal, {SIGTERM, SIGHUP}, 0, {}, {}, SIGTERM, true},
      {"HUP twice (a closed terminal), the second during the save", Way::Signal, {SIGHUP}, 0, {SIGHUP}, {}, SIGHUP, true},
      {"INT, then TERM and HUP during the save", Way::Signal, {SIGINT}, 0, {SIGTERM, SIGHUP}, {}, SIGINT, true},
      {"HUP 1.1 s after TERM, the save not begun", Way::Signal, {SIGTERM, SIGHUP}, 1100, {}, {}, SIGHUP, false},
      {"TERM during a close request's save", Way::CloseRequest, {}, 0, {SIGTERM}, {}, SIGTERM, true},
      {"HUP during the title's exit prompt's save", Way::TitleExit, {}, 0, {SIGHUP}, {}, SIGHUP, true},
      {"HUP, then TERM 0.5 s later while the save waits on a slow disk", Way::Signal, {SIGHUP}, 0, {}, {SIGTERM}, SIGHUP, true},
      {"INT, then INT again while the save waits on a slow disk", Way::Signal, {SIGINT}, 0, {}, {SIGINT}, SIGINT, true},
      {"HUP during the title's exit prompt's save, TERM while it waits on a slow disk", Way::TitleExit, {}, 0,
       {SIGHUP}, {SIGTERM}, SIGHUP, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder("leaving-pairs");
    ASSERT_TRUE(folder.Ok());
    // An end at once says, in one line, that nothing was saved; an end after the save says nothing.
    using Said = ::testing::Matcher<const std::string&>;
    const Said said = c.saved ? Said(::testing::Not(::testing::HasSubstr("not saved")))
                              : Said(::testing::HasSubstr("the settings were not saved"));
    EXPECT_EXIT(
        {
          PlatformSetMode(PlatformMode::Real);
          CatchLeaveSignals();
          SetLeaveSaver(MarkSaved);
          g_duringSave = [&c] {
            for (int sig : c.during) ::kill(::getpid(), sig);
          };
          g_duringDiskWait = c.inDiskWait;
          g_slowDisk = !c.inDiskWait.empty();
          for (size_t i = 0; i < c.before.size(); ++i) {
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.beforeApartMillis));
            ::kill(::getpid(), c.before[i]);
          }
          switch (c.way) {
            case Way::Signal:
              PumpEvents();  // the event pump acts on the request
              break;
            case Way::CloseRequest:
              RequestWindowClose();
              PumpEvents();
              break;
            case Way::TitleExit:  // the title screen returned: the save, then the program's end
              MarkSaved();
              EndProgram(0);
          }
          _exit(5);  // the program went on
        },
        ::testing::KilledBySignal(c.endsBy), said);
    EXPECT_EQ(std::ifstream("saved.txt").good(), c.saved);
  }
}

// ---- Signals, to the real program ---------------------------------------------------------------

// The real program in a folder of its own (its library beside it, the settings of a player who
// has seen the notice), without a display or sound device of its own (SDL's dummy drivers).
class RealProgram {
 public:
  RealProgram() {
    char tmpl[] = "/tmp/zorvath-leaving-XXXXXX";
    if (!::mkdtemp(tmpl)) return;
    folder_ = tmpl;
    const std::string copy = "cp '" ZORVATH_BINARY_DIR "/zorvath' '" ZORVATH_BINARY_DIR "/libzubi.so' '" + folder_ + "/'";
    if (std::system(copy.c_str()) != 0) return;
    std::ofstream(folder_ + "/Settings.dat", std::ios::binary) << kAceSettings;
    ok_ = true;
  }
  ~RealProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (shell_ > 0) {
      ::kill(shell_, SIGKILL);
      ::waitpid(shell_, nullptr, 0);
    }
    if (!folder_.empty()) std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  bool Ok() const { return ok_; }

  // Starts it with the signal dispositions of a plain shell, but `ignored` ignored (as nohup
  // starts a program with SIGHUP).
  void Start(int ignored = 0) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (::chdir(folder_.c_str()) != 0) _exit(120);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) std::signal(sig, sig == ignored ? SIG_IGN : SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(err, 2);
    ::execl("./zorvath", "./zorvath", static_cast<char*>(nullptr));
    _exit(121);
  }

  // Starts it as a player does from a terminal window: typed into an interactive bash in a
  // pseudo-terminal of its own, where it runs as bash's foreground job. The test must be a
  // subreaper (bash ends first when the terminal closes, and its orphan is then the test's).
  bool StartInTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || !::ptsname(master_)) return false;
    const std::string terminal = ::ptsname(master_);
    shell_ = ::fork();
    if (shell_ == 0) {
      ::setsid();
      const int tty = ::open(terminal.c_str(), O_RDWR);
      if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0 || ::chdir(folder_.c_str()) != 0) _exit(120);
      for (int fd : {0, 1, 2}) ::dup2(tty, fd);
      for (int sig : {SIGTERM, SIGHUP, SIGINT}) std::signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execl("/bin/bash", "bash", "--norc", "--noprofile", "-i", static_cast<char*>(nullptr));
      _exit(121);
    }
    const std::string line =
        "(echo $BASHPID >game.pid; SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy exec ./zorvath 2>stderr.txt)\n";
    if (::write(master_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return false;
    for (int i = 0; i < 100 && pid_ <= 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::ifstream(folder_ + "/game.pid") >> pid_;
    }
    return pid_ > 0;
  }
  // The terminal window closed: the kernel hangs up the terminal (SIGHUP to bash and to its
  // foreground job), and bash passes its own SIGHUP on to the job.
  void CloseTerminal() {
    ::close(master_);
    master_ = -1;
  }

  // Waits (up to 30 s) for its window: the settings have been read by then.
  bool WaitForWindow() {
    for (int i = 0; i < 300; ++i) {
      if (StandardError().find("Zorvath: a window") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Its wait status once it has ended (up to `seconds`), -1 while it runs; with the milliseconds
  // it took.
  int WaitForEnd(double seconds, int64_t* tookMillis = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        if (tookMillis)
          *tookMillis = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        return status;
      }
      if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  void Send(int sig) { ::kill(pid_, sig); }
  std::string StandardError() const {
    std::ifstream f(folder_ + "/stderr.txt");
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  }
  SavedSettings Settings() const { return ReadSettings(folder_ + "/Settings.dat"); }

 private:
  std::string folder_;
  pid_t pid_ = -1;
  bool ok_ = false;
  int master_ = -1;  // a terminal's, as StartInTerminal opened it
  pid_t shell_ = -1;
};

// SIGTERM (a desktop's logout), SIGHUP (the terminal closed) and SIGINT (Ctrl-C): the settings
// are saved, then the program ends by the signal, as a shell sees it (143, 129, 130).
TEST(LeavingSignals, SaveTheSettingsThenEndByTheSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    RealProgram program;
    ASSERT_TRUE(program.Ok());
    program.Start();
    ASSERT_TRUE(program.WaitForWindow()) << program.StandardError();
    program.Send(sig);
    int64_t took = 0;
    const int status = program.WaitForEnd(10, &took);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "wait status " << status;
    std::printf("%s: the program ended %lld ms after the signal\n", strsignal(sig), static_cast<long long>(took));
    const SavedSettings saved = program.Settings();
    EXPECT_GT(saved.size, kAceSettings.size());  // written anew, whole
    EXPECT_EQ(saved.name, "ace");
    EXPECT_EQ(saved.best, 5);
  }
}

// Leaving signals come in pairs from outside: closing the terminal window that the game was started
// from (bash's SIGHUP and the kernel's), and a service manager's TERM and HUP together. Every run
// saves the settings, and the program ends as the first signal that reached it asks (of two sent
// together, the system may hand over either first).
TEST(LeavingSignals, ThePairsADesktopSendsStillSave) {
  struct Case {
    const char* what;
    bool fromTerminal;
    std::vector<int> endsBy;  // one of these
  };
  const Case cases[] = {
      {"the terminal window closed", true, {SIGHUP}},
      {"TERM and HUP together", false, {SIGTERM, SIGHUP}},
  };
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealProgram program;
    ASSERT_TRUE(program.Ok());
    if (c.fromTerminal) {
      ASSERT_TRUE(program.StartInTerminal());
    } else {
      program.Start();
    }
    ASSERT_TRUE(program.WaitForWindow()) << program.StandardError();
    if (c.fromTerminal) {
      program.CloseTerminal();
    } else {
      program.Send(SIGTERM);
      program.Send(SIGHUP);
    }
    const int status = program.WaitForEnd(10);
    ASSERT_NE(status, -1) << "the program did not end";
    EXPECT_TRUE(WIFSIGNALED(status) &&
                std::find(c.endsBy.begin(), c.endsBy.end(), WTERMSIG(status)) != c.endsBy.end())
        << "wait status " << status;
    const SavedSettings saved = program.Settings();
    EXPECT_GT(saved.size, kAceSettings.size()) << "not saved";  // written anew, whole
    EXPECT_EQ(saved.name, "ace");
    EXPECT_EQ(saved.best, 5);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A signal that the program was started with ignored (nohup's SIGHUP) stays ignored: the game
// plays on, and a SIGTERM after it still saves and ends.
TEST(LeavingSignals, AnInheritedIgnoreStaysHonoured) {
  RealProgram program;
  ASSERT_TRUE(program.Ok());
  program.Start(SIGHUP);
  ASSERT_TRUE(program.WaitForWindow()) << program.StandardError();
  program.Send(SIGHUP);
  EXPECT_EQ(program.WaitForEnd(1.5), -1) << "SIGHUP ended the program";
  EXPECT_EQ(program.Settings().size, kAceSettings.size());  // nothing written
  program.Send(SIGTERM);
  const int status = program.WaitForEnd(10);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
  EXPECT_GT(program.Settings().size, kAceSettings.size());
}

}  // namespace
