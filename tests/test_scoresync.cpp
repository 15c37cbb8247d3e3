// The game's online score sync through the real score-client library (libzubi.so beside the
// test program), against a loopback HTTP server that reads the encrypted requests.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "game.h"
#include "settings.h"
#include "headless.h"
#include "globals.h"
#include "platform.h"
#include "scoreclient/http_test_server.h"

// The library's file name beside the program (game/scoresync.cpp).
extern std::string ScoreLibraryFile;

namespace {

using testhttp::Reply;
using testhttp::Request;

const std::string kKey = "test-key-123456";

// The query a request carried, decrypted: "option=...&ZUBI_id=...".
std::string Query(const Request& r) {
  const std::string marker = "?ZUBI_argEncrypted=";
  size_t at = r.target.find(marker);
  if (at == std::string::npos) return "(plain) " + r.target;
  return testhttp::Rc4FromHex(r.target.substr(at + marker.size()), kKey);
}

std::string Encrypted(const std::string& text) { return "FFFF" + testhttp::Rc4Hex(text, kKey); }

// Score triples; a plain reply ends its lines with CR LF, an encrypted one with LF.
std::string Triples(int count, const std::string& end = "\r\n") {
  std::string s;
  for (int i = 1; i <= count; ++i) {
    s += "name" + std::to_string(i) + end + "w" + std::to_string(i) + end +
         std::to_string(1000 * i) + end;
  }
  return s;
}

class ScoreSync : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetMode(PlatformMode::Headless);
    PlatformReset();
    ResetGameState();
    ASSERT_TRUE(folder_.Ok());
    static int bound = BindScoreLibrary();
    ASSERT_EQ(bound, 1) << "libzubi.so must be built beside the test program";
    ScoreSetServer(server_.BaseUrl());
    ScoreSetKey(kKey);
    for (int row = 0; row < kOnlineRows; ++row) {
      OnlineColumnA[row] = "old";
      OnlineColumnB[row] = "old";
      OnlineColumnC[row] = "old";
    }
    SyncStatus = "Ready...";
    UpdateMessage = "untouched";
  }

  // The server answers each option with its own reply.
  void Answer(std::map<std::string, Reply> byOption) {
    server_.SetHandler([byOption](const Request& r, int) {
      std::string q = Query(r);
      for (const auto& [option, reply] : byOption) {
        if (q.rfind("option=" + option, 0) == 0) return reply;
      }
      return testhttp::Status(404);
    });
  }

  std::vector<std::string> Queries() {
    std::vector<std::string> out;
    for (const Request& r : server_.Requests()) out.push_back(Query(r));
    return out;
  }

  // The scores screen as a player uses it: fire (held) syncs, ESC leaves.
  static void SyncOnTheScoresScreen() {
    int64_t base = FrameCounter();
    ScriptKeyDown(base + 3, KeyFire);  // the sync's closing flush forgets the held key
    ScriptKeyDown(base + 8, 27);
    SetPresentHook([](int64_t f) {
      if (f > 100000) throw StopRun{f};
    });
    ScoresScreen();
    SetPresentHook(nullptr);
  }

  testhttp::Server server_;
  ScratchFolder folder_{"sync"};
};

TEST_F(ScoreSync, UploadsTheScoreThenFillsTheTableFromRowOne) {
  Answer({{"addscore", testhttp::Ok("ok")}, {"getscore", testhttp::Ok(Encrypted(Triples(2, "\n")))}});
  PlayerName = "Ace Pilot";
  Score = 1234;
  Wave = 3;
  Stage = 1;
  EXPECT_EQ(SyncScores(), 0);

  std::vector<std::string> q = Queries();
  ASSERT_EQ(q.size(), 2u);
  std::string upload = "option=addscore&user=ace pilot&level=3.2&score=1234&date=" +
                       CurrentDateText("%d %b %Y") + "&version=1.2&platform=windows&ZUBI_id=";
  EXPECT_EQ(q[0].substr(0, upload.size()), upload);
  EXPECT_TRUE(std::regex_match(q[0].substr(upload.size()), std::regex("-?[0-9]+"))) << q[0];
  EXPECT_TRUE(std::regex_match(q[1], std::regex("option=getscore&nbscore=10&ZUBI_id=-?[0-9]+")))
      << q[1];
  EXPECT_EQ(server_.Requests()[0].target.substr(0, 35), "/scores/zorvath_win.php?ZUBI_argEnc");

  EXPECT_EQ(SyncStatus, "Synced...");
  EXPECT_EQ(OnlineColumnA[0], "old");
  EXPECT_EQ(OnlineColumnA[1], "name1");
  EXPECT_EQ(OnlineColumnB[1], "w1");
  EXPECT_EQ(OnlineColumnC[1], "1000");
  EXPECT_EQ(OnlineColumnA[2], "name2");
  EXPECT_EQ(OnlineColumnC[2], "2000");
  EXPECT_EQ(OnlineColumnA[3], "old");  // rows the reply does not reach keep their texts
  EXPECT_EQ(CurrentFolder(), folder_.Path());  // a folder that can be written stays the working one
}

TEST_F(ScoreSync, ScoreZeroSendsNoUploadAndLeavesTheStatus) {
  Answer({{"getscore", testhttp::Ok(Triples(1))}});
  Score = 0;
  SyncScores();
  std::vector<std::string> q = Queries();
  ASSERT_EQ(q.size(), 1u);
  EXPECT_EQ(q[0].rfind("option=getscore", 0), 0u);
  EXPECT_EQ(SyncStatus, "Ready...");
  EXPECT_EQ(OnlineColumnA[1], "name1");
}

TEST_F(ScoreSync, TableReplyLengths) {
  // 31 lines: 11 triples, the last with line 31 and then the whole reply text twice.
  std::string reply = Triples(10) + "extra\r\n";
  Answer({{"getscore", testhttp::Ok(reply)}});
  SyncScores();
  EXPECT_EQ(OnlineColumnA[10], "name10");
  EXPECT_EQ(OnlineColumnA[11], "extra");
  std::string whole = ReplaceSubstrings(reply.substr(0, reply.size() - 2), "\r\n", "\r");
  EXPECT_EQ(OnlineColumnB[11], whole);
  EXPECT_EQ(OnlineColumnC[11], whole);
  EXPECT_EQ(OnlineColumnA[12], "old");

  // More triples than rows: rows 1 to 20 are filled, the rest ignored, row 0 untouched.
  Answer({{"getscore", testhttp::Ok(Triples(25))}});
  SyncScores();
  EXPECT_EQ(OnlineColumnA[0], "old");
  EXPECT_EQ(OnlineColumnA[20], "name20");
  EXPECT_EQ(OnlineColumnC[20], "20000");

  // A line longer than the settings file reads back (255 characters) is cut as it comes, and
  // so is the whole reply text a line past the last stands for: the saved file stays a few
  // kilobytes and gives back what was saved.
  const std::string huge(300000, 'h');
  Answer({{"getscore", testhttp::Ok(huge + "\r\nw1\r\n")}});
  SyncScores();
  EXPECT_EQ(OnlineColumnA[1], std::string(255, 'h'));
  EXPECT_EQ(OnlineColumnB[1], "w1");
  EXPECT_EQ(OnlineColumnC[1], std::string(255, 'h'));
  ASSERT_TRUE(SaveSettingsTo("Settings.dat"));
  std::ifstream saved("Settings.dat", std::ios::binary | std::ios::ate);
  EXPECT_LT(saved.tellg(), 4096);
  const std::vector<std::string> before(OnlineColumnC + 1, OnlineColumnC + 6);
  const std::string a1 = OnlineColumnA[1];
  LoadSettingsFrom("Settings.dat");
  EXPECT_EQ(OnlineColumnA[1], a1);
  EXPECT_EQ(std::vector<std::string>(OnlineColumnC + 1, OnlineColumnC + 6), before);
}

TEST_F(ScoreSync, TheNameCannotChangeTheShapeOfTheRequest) {
  struct Case {
    std::string name;
    std::string user;
  };
  const Case cases[] = {
      {"ACE PILOT 7", "ace pilot 7"},  // what name entry makes is sent as it is
      {"A&B=C#D?E%F+G", "a%26b%3Dc%23d%3Fe%25f%2Bg"},
      {std::string("x\x01y\ty\x7f"), "x%01y%09y%7F"},
  };
  Answer({{"addscore", testhttp::Ok("ok")}, {"getscore", testhttp::Ok("")}});
  Score = 50;
  size_t seen = 0;
  for (const Case& c : cases) {
    PlayerName = c.name;
    SyncScores();
    std::vector<std::string> q = Queries();
    ASSERT_EQ(q.size(), seen + 2);
    EXPECT_EQ(q[seen].substr(0, q[seen].find("&level=")), "option=addscore&user=" + c.user);
    seen = q.size();
  }
}

TEST_F(ScoreSync, VersionCheck) {
  struct Case {
    Reply reply;
    std::string message;
  };
  const Case cases[] = {
      {testhttp::Ok("other\r\n9.9\r\nzorvath\r\n1.3\r\n"), "updated version 1.3 available"},
      {testhttp::Ok(Encrypted("zorvath\n1.4\nzorvath\n1.2\n")), " "},  // the last pair wins
      {testhttp::Ok("zorvath\r\n1.2\r\n"), " "},
      {testhttp::Ok("other\r\n1.3\r\n"), " "},
      {testhttp::Status(404), " "},
      // A version line is kept to 255 characters, as every line the game keeps from the server.
      {testhttp::Ok("zorvath\r\n" + std::string(300000, '9') + "\r\n"),
       "updated version " + std::string(255, '9') + " available"},
  };
  for (const Case& c : cases) {
    Answer({{"getversion", c.reply}});
    UpdateMessage = "untouched";
    EXPECT_EQ(CheckVersion(), 0);
    EXPECT_EQ(UpdateMessage, c.message);
  }
  EXPECT_TRUE(std::regex_match(Queries().back(),
                               std::regex("option=getversion&nbscore=30&ZUBI_id=-?[0-9]+")));
}

TEST_F(ScoreSync, FailuresShowTheirStateNumbers) {
  // The upload fails (its HEAD cannot reach a host text with a port): "Error: 4".
  Answer({{"getscore", testhttp::Ok(Triples(1))}});
  Score = 10;
  SyncScores();
  EXPECT_EQ(SyncStatus, "Error: 4");
  EXPECT_EQ(OnlineColumnA[1], "name1");

  // Nothing listens: the download's number replaces the upload's text, the table stays.
  OnlineColumnA[1] = "kept";
  ScoreSetServer("http://127.0.0.1:" + std::to_string(testhttp::Server::UnusedPort()) + "/scores");
  SyncScores();
  EXPECT_EQ(SyncStatus, "4");
  EXPECT_EQ(OnlineColumnA[1], "kept");
  SyncStatus = "Ready...";
  CheckVersion();
  EXPECT_EQ(SyncStatus, "4");
  EXPECT_EQ(UpdateMessage, " ");
}

TEST_F(ScoreSync, ScoresScreenSyncsWhileTheFireKeyIsHeld) {
  Answer({{"addscore", testhttp::Ok("ok")},
          {"getscore", testhttp::Ok(Encrypted(Triples(5, "\n")))},
          {"getversion", testhttp::Ok("zorvath\r\n1.3\r\n")}});
  Score = 500;
  SyncOnTheScoresScreen();
  EXPECT_EQ(SyncStatus, "Synced...");
  EXPECT_EQ(OnlineColumnA[1], "name1");
  EXPECT_EQ(OnlineColumnC[5], "5000");
  EXPECT_EQ(UpdateMessage, "updated version 1.3 available");
  EXPECT_EQ(Queries().size(), 3u);  // one sync: upload, table, version
}

TEST_F(ScoreSync, ScoresScreenShowsTheStateNumberWhenNothingListens) {
  ScoreSetServer("http://127.0.0.1:" + std::to_string(testhttp::Server::UnusedPort()) + "/scores");
  Score = 0;
  SyncOnTheScoresScreen();
  EXPECT_EQ(SyncStatus, "4");
  EXPECT_EQ(OnlineColumnA[1], "old");
}

TEST_F(ScoreSync, ScoresScreenSyncEndsAgainstAServerThatTrickles) {
  // The build of the library for tests: a request ends within 1.5 s, its download step within
  // 0.5 s (the real library: 60 s and 30 s). Everything else is the real library.
  ScoreLibraryFile = "libzubi-testlimits.so";
  ASSERT_EQ(BindScoreLibrary(), 1);
  struct Rebind {
    ~Rebind() {
      ScoreLibraryFile = "libzubi.so";
      BindScoreLibrary();
    }
  } rebind;
  ScoreSetServer(server_.BaseUrl());
  ScoreSetKey(kKey);
  // A byte every 100 ms: 10 s a reply, and never a pause long enough for the idle time-out.
  server_.ReplyAlways(testhttp::Trickling(100));
  Score = 0;
  auto start = std::chrono::steady_clock::now();
  SyncOnTheScoresScreen();
  auto took = std::chrono::steady_clock::now() - start;
  // The download step is cut by its limit; the GET + HEAD path then fails (its HEAD cannot
  // reach a host text with a port), so the table download and the version query end in 4.
  EXPECT_EQ(SyncStatus, "4");
  EXPECT_EQ(OnlineColumnA[1], "old");
  EXPECT_EQ(UpdateMessage, " ");
  EXPECT_FALSE(std::ifstream("CacheFileZUBI.txt").good());
  EXPECT_LT(took, std::chrono::seconds(8));  // two requests of at most 1.5 s, generously
  EXPECT_EQ(Queries().size(), 4u);  // the download and the GET, for the table and the version
}

// The whole sync on the scores screen (upload, table download, version check) ends within its
// one time limit whatever the server does, here 1.5 s of the real library's 60 s for a request
// against a server sending a byte a second: the running upload is stopped, the table download
// and the version query never go out. The library's queue is left empty: the next sync is whole.
TEST_F(ScoreSync, TheWholeSyncEndsWithinItsTimeLimitWhateverTheServerDoes) {
  struct Limit {
    ~Limit() { ScoreSyncLimitMillis = 60000; }
  } restore;
  ScoreSyncLimitMillis = 1500;
  server_.ReplyAlways(testhttp::Trickling(1000));
  Score = 100;
  auto start = std::chrono::steady_clock::now();
  SyncOnTheScoresScreen();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_LT(took, std::chrono::milliseconds(1500 + 1500));  // the limit, and a margin for a loaded machine
  EXPECT_EQ(SyncStatus, "Error: 4");  // the upload, stopped in its download step
  EXPECT_EQ(OnlineColumnA[1], "old");
  EXPECT_EQ(UpdateMessage, " ");
  EXPECT_EQ(Queries().size(), 1u);
  EXPECT_FALSE(std::ifstream("CacheFileZUBI.txt").good());

  FlushKeyboard();  // ESC, still held from leaving the screen
  Answer({{"addscore", testhttp::Ok("ok")},
          {"getscore", testhttp::Ok(Encrypted(Triples(5, "\n")))},
          {"getversion", testhttp::Ok("zorvath\r\n1.3\r\n")}});
  SyncOnTheScoresScreen();
  EXPECT_EQ(SyncStatus, "Synced...");
  EXPECT_EQ(OnlineColumnA[1], "name1");
  EXPECT_EQ(UpdateMessage, "updated version 1.3 available");
  EXPECT_EQ(Queries().size(), 1u + 3u);
}

std::string FileText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Makes `folder` read-only for this process alone: a mount namespace of its own (in a user
// namespace of its own when it is not root; the process must have one thread) and a read-only
// bind mount of the folder on itself. "" when done, otherwise why it cannot be.
std::string MakeFolderReadOnlyHere(const std::string& folder) {
  if (unshare(CLONE_NEWNS) != 0) {
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("no mount namespace: ") + std::strerror(errno);
    std::ofstream("/proc/self/setgroups") << "deny";
    std::ofstream("/proc/self/uid_map") << "0 " + uid + " 1";
    std::ofstream("/proc/self/gid_map") << "0 " + gid + " 1";
  }
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("mounts not private: ") + std::strerror(errno);
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return std::string("no bind mount: ") + std::strerror(errno);
  // A remount keeps the flags of the mount the folder is on (a user namespace may not drop them).
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return std::string("statvfs: ") + std::strerror(errno);
  unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
  if (fs.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (fs.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (fs.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (fs.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (fs.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (fs.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  if (mount(nullptr, folder.c_str(), nullptr, flags, nullptr) != 0)
    return std::string("not made read-only: ") + std::strerror(errno);
  return "";
}

// A read-only install: the program's folder cannot be written, so the settings are kept in the
// user's data folder, and the score library's cache files go there too (or, where that folder
// cannot be made, to the user's cache folder): the sync works and its table is saved. Run in a
// child process, whose mounts are its own; what it saw comes back in a file.
TEST_F(ScoreSync, ASyncFromAReadOnlyProgramFolderEndsInTheSavedSettings) {
  std::atomic<int> tables{0};
  server_.SetHandler([&tables](const Request& r, int) {
    const std::string q = Query(r);
    if (q.rfind("option=getversion", 0) == 0) return testhttp::Ok("zorvath\r\n1.2\r\n");
    if (q.rfind("option=getscore", 0) != 0) return testhttp::Status(404);
    // The first table, then another.
    const std::string name = tables.fetch_add(1) == 0 ? "first" : "second";
    return testhttp::Ok(Encrypted(name + "\n" + "w\n" + "4321\n"));
  });
  const std::string top = folder_.Path();
  const std::string program = top + "/program", data = top + "/data", cache = top + "/cache";
  ASSERT_EQ(::mkdir(program.c_str(), 0755), 0);
  const std::string report = top + "/report.txt";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    std::ofstream out(report);
    const std::string why = MakeFolderReadOnlyHere(program);
    if (!why.empty()) {
      out << "skip " << why << "\n";
      out.close();
      _exit(0);
    }
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    if (::chdir(program.c_str()) != 0) _exit(2);
    // Start-up, a sync on the scores screen, leaving.
    LoadSettings();
    Score = 0;
    SyncOnTheScoresScreen();
    out << "status " << SyncStatus << "\n";
    SaveSettings();
    // Now the user's data folder cannot be made either (it would lie in the program's folder):
    // the cache files go to the user's cache folder.
    if (::chdir(program.c_str()) != 0) _exit(2);
    setenv("XDG_DATA_HOME", (program + "/data").c_str(), 1);
    SyncStatus = "Ready...";
    FlushKeyboard();  // ESC, still held from leaving the screen
    SyncOnTheScoresScreen();
    out << "status " << SyncStatus << "\n" << "row 1 " << OnlineColumnA[1] << "\n";
    out.close();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  const std::string seen = FileText(report);
  if (seen.rfind("skip ", 0) == 0) GTEST_SKIP() << seen;
  EXPECT_EQ(seen, "status Ready...\nstatus Ready...\nrow 1 second\n");
  // The table of the first sync, saved with the settings; no cache file left behind.
  const std::string saved = FileText(data + "/zorvath/Settings.dat");
  EXPECT_NE(saved.find("first\r\nw\r\n4321\r\n"), std::string::npos) << saved;
  EXPECT_FALSE(FileExists(program + "/Settings.dat"));
  for (const std::string& folder : {data + "/zorvath", cache + "/zorvath"}) {
    EXPECT_TRUE(FileExists(folder));
    EXPECT_FALSE(FileExists(folder + "/CacheFileZUBI.txt")) << folder;
  }
  EXPECT_EQ(tables.load(), 2);
}

// Slow (a minute): run with ZORVATH_SLOW_TESTS=1 to see the program's own limit hold.
TEST_F(ScoreSync, TheWholeSyncEndsWithinAMinuteAtFullLength) {
  if (!std::getenv("ZORVATH_SLOW_TESTS")) GTEST_SKIP() << "set ZORVATH_SLOW_TESTS=1 to run";
  server_.ReplyAlways(testhttp::Trickling(1000));
  Score = 100;
  auto start = std::chrono::steady_clock::now();
  SyncOnTheScoresScreen();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("the whole sync against a server sending a byte a second: %.2f s, status %s\n", seconds,
              SyncStatus.c_str());
  EXPECT_LT(seconds, 60.0);
}

TEST(ScoreSyncBinding, AnUnboundEntryEndsTheProgram) {
  // A fresh process, in which nothing was bound.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ScoreSetServer("http://x/scores"), ::testing::ExitedWithCode(255),
              "Attempt to call uninitialized function pointer");
  // A library without the setters the game never calls is bound; a call of one of them ends the
  // program as the call of any unbound entry does.
  EXPECT_EXIT(
      {
        ScoreLibraryFile = "libzubi-setters-unused.so";
        if (BindScoreLibrary() != 1) std::_Exit(7);
        ScoreSetServer("http://x/scores");
        ScoreSetKey("k");
        ScoreSetKeySend("k");
      },
      ::testing::ExitedWithCode(255), "Attempt to call uninitialized function pointer");
}

// Runs a command line with bash (from a script file in the folder); returns the wait status.
int RunInBash(const std::string& folder, const std::string& commands) {
  std::ofstream(folder + "/run.sh") << commands << "\n";
  return std::system(("bash '" + folder + "/run.sh'").c_str());
}

// A library that cannot be had ends the program at start-up with one line that names it, the
// folder it was looked for in and the loader's reason, and exit code 1, before the window opens
// (nothing written). One that lacks only exports the game never calls lets it go on to open its
// window (which fails here, for want of a display). The program runs from a folder of its own with what
// the case puts beside it.
TEST(ScoreSyncBinding, AProgramWithoutAUsableLibraryEndsAtStartUpSayingWhy) {
  // Deeper than the system's path limit: 11 folders of 200 letters (2211 bytes) for the current
  // folder, and as many again to the program, started by its path from there (a path within the
  // limit, while the program's whole path is past it). Its own folder cannot be known.
  std::string deep;
  for (int i = 0; i < 11; ++i) deep += std::string(200, 'd') + "/";
  struct Case {
    const char* name;
    const char* setUp;     // run in the program's folder
    std::string folder;    // where the program lives, from the test's folder
    std::string run;       // the program, from the current folder
    std::string said;      // what the line says: the folder, and the loader's reason
    std::string start = "Zorvath: libzubi.so could not be loaded ";  // the line's start, before `said`
  } cases[] = {
      {"no library", "true", ".", "./zorvath", "from @: @/libzubi.so: cannot open shared object file"},
      {"an empty file", ": > libzubi.so", ".", "./zorvath", "from @: @/libzubi.so: file too short"},
      {"not a library", "yes not a library | head -c 4096 > libzubi.so", ".", "./zorvath", "from @: @/libzubi.so: invalid ELF header"},
      {"a library without the exports", "cp \"$(ldconfig -p | awk '/libz.so.1 .*x86-64/ {print $NF; exit}')\" libzubi.so",
       ".", "./zorvath", "from @: @/libzubi.so: undefined symbol: ZUBI__SetServer"},
      {"a library without the exports the game never calls",
       "cp '" ZORVATH_BINARY_DIR "/libzubi-setters-unused.so' libzubi.so", ".", "env SDL_VIDEODRIVER=none ./zorvath",
       "", "Zorvath: no display could be opened; tried SDL_VIDEODRIVER=none"},
      {"a program path past the limit", "cp '" ZORVATH_BINARY_DIR "/libzubi.so' .", deep + deep, deep + "zorvath",
       "from the current folder, the program's own folder being unknown (its path is longer than the system's "
       "limit of 4096 bytes): ./libzubi.so: cannot open shared object file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char tmpl[] = "/tmp/zorvath-nolib-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string top = tmpl;
    // (Each folder made and entered one name at a time: no path given to the system is past its limit.)
    std::string cd = "cd '" + top + "'";
    for (size_t at = 0; c.folder != "." && at < c.folder.size(); at = c.folder.find('/', at) + 1) {
      const std::string name = c.folder.substr(at, c.folder.find('/', at) - at);
      cd += " && mkdir " + name + " && cd " + name;
    }
    const std::string prepare = cd + " && cp '" ZORVATH_BINARY_DIR "/zorvath' . && " + c.setUp;
    // (bash: its cd goes one name at a time where the whole path would be past the limit.)
    ASSERT_EQ(RunInBash(top, prepare), 0) << c.setUp;
    // Started from the top folder, or for the deep case from half way down.
    std::string from = "cd '" + top + "'";
    if (c.folder != ".")
      for (size_t at = 0; at < deep.size(); at = deep.find('/', at) + 1)
        from += " && cd " + deep.substr(at, deep.find('/', at) - at);
    const std::string run = from + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 " + c.run +
                            " </dev/null >/dev/null 2>'" + top + "/stderr.txt'";
    int status = RunInBash(top, run);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream err(top + "/stderr.txt");
    // (A sanitizer's runtime may say a line of its own: "==pid==WARNING ...".)
    std::string text;
    for (std::string line; std::getline(err, line);)
      if (line.rfind("==", 0) != 0) text += line + "\n";
    std::string said = c.said;
    for (size_t at; (at = said.find('@')) != std::string::npos;) said.replace(at, 1, top);
    EXPECT_EQ(text.rfind(c.start + said, 0), 0u) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_FALSE(std::ifstream(top + "/Settings.dat").good());  // ended before anything else
    ASSERT_EQ(std::system(("rm -rf '" + top + "'").c_str()), 0);
  }
}

}  // namespace
