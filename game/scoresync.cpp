// Online score sync: the binding of the score-client library, the wrappers that hand it the
// game's texts, the score upload with the table download, and the version check.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game.h"
#include "globals.h"
#include "platform.h"
#include "settings.h"

#ifndef ZORVATH_SCORE_LIBRARY
#define ZORVATH_SCORE_LIBRARY "libzubi.so"
#endif

namespace {

// The library's exports as the game calls them (the platform's one C calling convention).
using TextCall = int32_t (*)(const char*);
using VoidCall = int32_t (*)();
using IntCall = int32_t (*)(int32_t);
using SendCall = int32_t (*)(int32_t, const char*, int32_t, int32_t);
using ResultCall = const char* (*)(int32_t);

// The entries, in binding order; each starts unbound.
TextCall SetServerEntry = nullptr;
TextCall SetDelimiterEntry = nullptr;
TextCall SetKeyEntry = nullptr;
TextCall SetKeySendEntry = nullptr;
TextCall SetKeyReceiveEntry = nullptr;
VoidCall UpdateEntry = nullptr;
SendCall SendEntry = nullptr;
VoidCall CommandsInQueueEntry = nullptr;
IntCall CancelEntry = nullptr;
IntCall ReceiveEntry = nullptr;
VoidCall GetStateEntry = nullptr;
ResultCall GetResultEntry = nullptr;
VoidCall NbOfLinesEntry = nullptr;

// Binds the entry to the export of that name; false (the entry unbound) when there is none.
template <typename Fn>
bool Bind(void* library, const char* name, Fn* entry) {
  void* address = GetProcAddress(library, name);
  *entry = reinterpret_cast<Fn>(address);
  return address != nullptr;
}

// Calling an entry that is not bound is a run-time error nothing catches.
template <typename Fn>
Fn Entry(Fn entry) {
  if (!entry) RuntimeError("Attempt to call uninitialized function pointer");
  return entry;
}

int CallWithText(TextCall entry, const std::string& text) {
  TextCall call = Entry(entry);
  char* narrow = ToNarrowCString(text);
  call(narrow);
  FreeCString(narrow);
  return 0;
}

// The characters that would change the shape of the query are sent as %XX; letters, digits,
// blanks and the rest go as they are.
std::string EscapeQueryValue(const std::string& value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : value) {
    bool structural = c == '&' || c == '=' || c == '#' || c == '?' || c == '%' || c == '+' ||
                      c < 32 || c == 127;
    if (structural) {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// When the scores screen's sync began (the machine's clock); 0 outside it.
int64_t g_syncStart = 0;
// What the sync keeps of its time for its end: the running request stopped (its worker notices
// within 50 ms) and the closing pause of SyncScores.
constexpr int kEndReserveMillis = 1000;
// How long a stopped request is waited for, at most.
constexpr int kStopWaitMillis = 300;

// The time by which the library's queue must be done: the sync's, or for a SyncScores or a
// CheckVersion on its own, one of its own from callStart.
int64_t QueueDeadline(int64_t callStart) {
  return (g_syncStart != 0 ? g_syncStart : callStart) + ScoreSyncLimitMillis - kEndReserveMillis;
}

// Polls the library until its queue is empty, or until the deadline: then the waiting commands
// are cancelled, and the running one is stopped and finishes at once in a failure state, which
// shows as any other. The reply of id 2, when it has come, goes to onReply; a failed one shows
// its state number. Between polls the window keeps answering the desktop (nothing is drawn; key
// presses are counted, for the flushes that follow).
template <typename OnReply>
void PollQueue(int64_t deadline, OnReply onReply) {
  int64_t giveUpAt = 0;
  while (Entry(CommandsInQueueEntry)() != 0) {
    const int64_t now = RealClockMillis();
    if (giveUpAt == 0 && now >= deadline) {
      Entry(CancelEntry)(1);
      Entry(CancelEntry)(2);
      giveUpAt = now + kStopWaitMillis;
    } else if (giveUpAt != 0 && now >= giveUpAt) {
      break;  // a request that does not stop is left to the library
    }
    Entry(UpdateEntry)();
    if (Entry(ReceiveEntry)(1) == 1) {
      int state = Entry(GetStateEntry)();
      SyncStatus = state == 2 ? "Synced..." : "Error: " + IntAsText(state);
    }
    if (Entry(ReceiveEntry)(2) == 1) {
      int state = Entry(GetStateEntry)();
      if (state == 2) {
        onReply();
      } else {
        SyncStatus = IntAsText(state);
      }
    }
    SleepMillis(10);
  }
}

// A line of the server's reply as the game keeps it: no longer than the settings file reads a
// table line back (so the file stays small and gives back what was saved); the rest is dropped.
std::string ServerLine(int line) {
  std::string text = ScoreGetResult(line);
  if (text.size() > kLongestTableLine) text.resize(kLongestTableLine);
  return text;
}

// The score library makes its cache files in the working directory, which start-up makes the
// program's folder. Where that cannot be written (a read-only install), the working directory
// becomes the folder the settings are kept in or, when that cannot be made, the user's cache
// folder, so that a sync works there too; it then stays there. It changes only while none of
// the game's requests is in the library's queue, so that no worker thread of the library is
// running a request then (the worker makes its cache file by the relative name, and the game
// reads it back by the same name). After start-up the game opens every other file by its full
// path.
void KeepScoreCacheWritable() {
  if (Entry(CommandsInQueueEntry)() != 0) return;
  const std::string here = CurrentFolder();
  // A working directory without a name of its own is left alone (the settings may be kept there
  // by a relative name).
  if (here.empty() || here[0] != '/' || FolderWritable(here)) return;
  const char* home = std::getenv("HOME");
  const std::string folders[] = {
      ChooseSettingsPlace(here, false, std::getenv("XDG_DATA_HOME"), home).folder,
      UserGameFolder(std::getenv("XDG_CACHE_HOME"), home, ".cache"),
  };
  for (const std::string& folder : folders) {
    std::string whyNot;
    if (folder.empty() || !MakeFolders(folder, &whyNot) || !FolderWritable(folder)) continue;
    if (SetCurrentFolder(folder)) return;
  }
}

// The row of the first score triple of the table reply. The download asks for the best ten
// scores, each reply line triple being one of them; the scores screen and the settings file use
// rows 1 to 5, so the best score goes to row 1 and the screen shows the top five.
constexpr int kFirstTableRow = 1;

}  // namespace

// The library's file name, looked for beside the program. The game's tests may bind a build of
// the library with short time limits instead.
std::string ScoreLibraryFile = ZORVATH_SCORE_LIBRARY;

// The whole sync (the upload, the table download and the version check) ends within this time,
// whatever the server does; the game's tests shorten it.
int ScoreSyncLimitMillis = 60000;

void BeginScoreSync() { g_syncStart = RealClockMillis(); }
void EndScoreSync() { g_syncStart = 0; }

namespace {

// One line on the error stream: the library, the folder it was looked for in, and the loader's
// reason.
void SayLibraryUnusable(const std::string& folder, const std::string& reason) {
  const std::string problem = ExecutableFolderProblem();
  const std::string where = problem.empty() ? folder
                                            : "the current folder, the program's own folder being unknown (" +
                                                  problem + ")";
  std::fprintf(stderr, "Zorvath: %s could not be loaded from %s: %s\n", ScoreLibraryFile.c_str(), where.c_str(),
               reason.c_str());
  std::fflush(stderr);
}

}  // namespace

int BindScoreLibrary() {
  const std::string folder = ExecutableFolder();
  std::string path = folder + "/" + ScoreLibraryFile;
  void* library = LoadLibraryA(path.c_str());
  if (!library) {
    SayLibraryUnusable(folder, LibraryLoadError());
    return 0;
  }
  // A library without one of the exports the game calls is not the game's: said as a library
  // that cannot be loaded (the first such export missing), rather than at the first call of the
  // missing one. The setters the game never calls may be missing: their entries stay unbound.
  std::string missing;
  auto bind = [&](const char* name, auto* entry, bool called = true) {
    if (!Bind(library, name, entry) && called && missing.empty()) missing = LibraryLoadError();
  };
  bind("ZUBI__SetServer", &SetServerEntry);
  bind("ZUBI__SetDelimiter", &SetDelimiterEntry, false);
  bind("ZUBI__SetKey", &SetKeyEntry);
  bind("ZUBI__SetKeySend", &SetKeySendEntry, false);
  bind("ZUBI__SetKeyReceive", &SetKeyReceiveEntry, false);
  bind("ZUBI_Update", &UpdateEntry);
  bind("ZUBI__Send", &SendEntry);
  bind("ZUBI_GetNumberOfCommandsInQueue", &CommandsInQueueEntry);
  bind("ZUBI_Cancel", &CancelEntry);  // the sync's time limit stops the requests with it
  bind("ZUBI_Receive", &ReceiveEntry);
  bind("ZUBI_GetState", &GetStateEntry);
  bind("ZUBI__GetResult", &GetResultEntry);
  bind("ZUBI_GetNbOfLines", &NbOfLinesEntry);
  if (!missing.empty()) {
    SayLibraryUnusable(folder, missing);
    return 0;
  }
  return 1;
}

int ScoreSetServer(const std::string& text) { return CallWithText(SetServerEntry, text); }
int ScoreSetDelimiter(const std::string& text) { return CallWithText(SetDelimiterEntry, text); }
int ScoreSetKey(const std::string& text) { return CallWithText(SetKeyEntry, text); }
int ScoreSetKeySend(const std::string& text) { return CallWithText(SetKeySendEntry, text); }
int ScoreSetKeyReceive(const std::string& text) { return CallWithText(SetKeyReceiveEntry, text); }

int ScoreSend(int id, const std::string& request, int encrypt, int front) {
  SendCall call = Entry(SendEntry);
  char* narrow = ToNarrowCString(request);
  call(id, narrow, encrypt, front);
  FreeCString(narrow);
  return 0;
}

std::string ScoreGetResult(int line) { return FromNarrowCString(Entry(GetResultEntry)(line)); }

int SyncScores() {
  const int64_t deadline = QueueDeadline(RealClockMillis());
  SleepMillis(150);
  FlushKeyboard();

  std::string user = EscapeQueryValue(LowerCaseText(PlayerName));
  std::string level = IntAsText(Wave) + "." + IntAsText(Stage + 1);
  std::string score = IntAsText(Score);
  std::string date = CurrentDateText("%d %b %Y");
  KeepScoreCacheWritable();
  if (CompareStrings(score, "0") > 0) {
    ScoreSend(1,
              "zorvath_win.php?option=addscore&user=" + user + "&level=" + level + "&score=" +
                  score + "&date=" + date + "&version=" + VersionText + "&platform=" + "windows",
              1, 0);
  }
  ScoreSend(2, "zorvath_win.php?option=getscore&nbscore=10", 1, 0);

  PollQueue(deadline, [] {
    int n = Entry(NbOfLinesEntry)();
    for (int k = 0; 3 * k + 1 <= n; ++k) {
      int row = kFirstTableRow + k;
      if (row >= kOnlineRows) break;
      OnlineColumnA[row] = ServerLine(3 * k + 1);
      OnlineColumnB[row] = ServerLine(3 * k + 2);
      OnlineColumnC[row] = ServerLine(3 * k + 3);
    }
  });

  SleepMillis(150);
  FlushKeyboard();
  return 0;
}

int CheckVersion() {
  const int64_t deadline = QueueDeadline(RealClockMillis());
  constexpr int kPairs = 100;
  std::vector<std::string> products(kPairs);
  std::vector<std::string> versions(kPairs);
  int pairs = 0;

  KeepScoreCacheWritable();
  ScoreSend(2, "VersionCheck.php?option=getversion&nbscore=30", 1, 0);
  PollQueue(deadline, [&] {
    int n = Entry(NbOfLinesEntry)();
    for (int k = 0; 2 * k + 1 <= n && k < kPairs; ++k) {
      products[k] = ServerLine(2 * k + 1);
      versions[k] = ServerLine(2 * k + 2);
      pairs = k + 1;
    }
  });

  std::string v;
  bool named = false;
  for (int k = 0; k < pairs; ++k) {
    if (CompareStrings(products[k], "zorvath") == 0) {
      v = versions[k];
      named = true;
    }
  }
  UpdateMessage = " ";
  if (named && CompareStrings(v, VersionText) != 0) {
    UpdateMessage = "updated version " + v + " available";
  }
  return 0;
}
