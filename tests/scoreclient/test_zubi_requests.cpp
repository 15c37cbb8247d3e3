// The score-client library's request engine against a real HTTP server on 127.0.0.1: every state
// a request can end in, and the limits that end it whatever the server does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "zubi_fixture.h"

namespace {

using namespace zubitest;

// ---- The request engine: every state --------------------------------------------------------

TEST_F(Zubi, DownloadSucceedsWithOneRequest) {
  Server server;
  server.ReplyAlways(testhttp::Ok("hello\r\n"));
  UseServer(server);
  ZUBI__Send(1, "zorvath_win.php?option=getscore", 0, 0);
  RunQueue();
  ASSERT_EQ(ZUBI_Receive(1), 1);
  EXPECT_EQ(ZUBI_GetState(), 2);
  EXPECT_STREQ(ZUBI__GetResult(1), "hello");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].method, "GET");
  EXPECT_EQ(server.Requests()[0].target, "/scores/zorvath_win.php?option=getscore&ZUBI_id=5000");
}

TEST_F(Zubi, ASlowServerWithinTheTimeOutsStillAnswers) {
  Server server;
  Reply slow = testhttp::Ok(Lines(40));
  slow.delayMillis = 200;
  slow.pieceDelayMillis = 100;  // 0.8 s in all, never 0.4 s without data
  server.ReplyAlways(slow);
  UseServer(server);
  ZUBI__Send(-999, "slowly", 0, 0);
  EXPECT_EQ(ZUBI_GetState(), 2);
  EXPECT_EQ(ZUBI_GetNbOfLines(), 40);
}

TEST_F(Zubi, GetAndHeadPathStates) {
  // The download fails (an error page is no download, nor is a reply that is not HTTP's whole);
  // the GET, the HEAD on port 80 for the object name and its vetting then decide.
  struct Case {
    const char* name;
    Reply get;   // the second GET, whose body is kept
    Reply head;
    int state;
    std::string text;
    uint32_t piece = 0;  // the size of the pieces the body is read in (0: not looked at)
    Reply download = testhttp::Status(500);
  };
  Reply noLength = testhttp::Ok("");
  noLength.mode = Reply::NoLength;
  Reply zeroLength = testhttp::Ok("");
  Reply claims4GiB = testhttp::Ok("");
  claims4GiB.contentLength = 4294967295;
  std::string big(10000, 'x');
  const Reply cut = testhttp::WithMode(Reply::HeadersCut);
  const std::string errorPage = "<html><b>Fatal error</b>: database down</html>";
  const uint32_t cap = static_cast<uint32_t>(zubi::kMaxReplyBytes);
  const Case cases[] = {
      {"all passes", testhttp::Ok("from get\r\n"), testhttp::Ok("len 10"), 2, "from get", 6},
      {"content length 0 reads in pieces", testhttp::Ok(big), zeroLength, 2, big, 4096},
      // A length beyond the largest reply taken reserves no more than that.
      {"a HEAD that claims 4 GiB", testhttp::Ok("get ok"), claims4GiB, 2, "get ok", cap},
      {"HEAD 404", testhttp::Ok("body"), testhttp::Status(404), 5, ""},
      {"HEAD without a length", testhttp::Ok("body"), noLength, 5, ""},
      {"GET body cut short", testhttp::WithMode(Reply::Truncated, "part"), testhttp::Ok("12"), 6, ""},
      {"GET garbage", testhttp::WithMode(Reply::Garbage), testhttp::Ok("12"), 4, ""},
      // A reply that is not HTTP's whole fails its step: the download goes on to the GET.
      {"download cut inside its headers", testhttp::Ok("from get\r\n"), testhttp::Ok("len 10"), 2,
       "from get", 0, cut},
      {"download status line not HTTP's", testhttp::Ok("from get\r\n"), testhttp::Ok("len 10"), 2,
       "from get", 0, testhttp::StatusLine("http/1.1 500 Internal Server Error", errorPage)},
      {"GET cut inside its headers", cut, testhttp::Ok("12"), 4, ""},
      {"GET status line not HTTP's", testhttp::StatusLine("Http/1.1 404", errorPage),
       testhttp::Ok("12"), 4, ""},
      {"HEAD cut inside its headers", testhttp::Ok("body"), cut, 4, ""},
      {"HEAD status line not HTTP's", testhttp::Ok("body"),
       testhttp::StatusLine("http/1.1 500 Internal Server Error", ""), 4, ""},
  };
  for (const Case& c : cases) {
    Server server;
    server.SetHandler([&c](const Request& r, int index) {
      if (index == 0) return c.download;
      return r.method == "HEAD" ? c.head : c.get;
    });
    RouteAllTo(server);
    ZUBI__Send(-999, "zorvath win.php?x=1", 0, 0);
    EXPECT_EQ(ZUBI_GetState(), c.state) << c.name;
    EXPECT_EQ(std::string(ZUBI__GetResult(-1)), c.text) << c.name;
    if (c.piece != 0) {
      EXPECT_EQ(zubi::LastReadPieceForTests(), c.piece) << c.name;
    }
    std::vector<Request> seen = server.Requests();
    if (c.state == 4) continue;
    EXPECT_EQ(seen.size(), 3u) << c.name;
    if (seen.size() != 3u) continue;
    EXPECT_EQ(seen[1].method, "GET");
    EXPECT_EQ(seen[2].method, "HEAD");
    EXPECT_EQ(seen[2].target, "/scores/zorvath%20win.php?x=1&ZUBI_id=5000");
    EXPECT_EQ(seen[2].version, "HTTP/1.0");
    EXPECT_EQ(seen[2].host, "scores.test");  // port 80 is the default
    EXPECT_EQ(seen[2].userAgent,
              "Mozilla/5.0 (Windows; U; Windows NT 5.1; es-ES; rv:1.7.8) Gecko/20050511 "
              "Firefox/1.0.4");
    // State 5: the GET body was fetched, and its cache file deleted; state 6 leaves it as it was.
    if (c.state == 5) {
      EXPECT_FALSE(FileExists("CacheFileZUBI_NT.txt")) << c.name;
    }
  }
}

TEST_F(Zubi, ConnectionFailures) {
  // Nothing answers, or the HEAD goes to a host text that holds a port or an upper-case prefix.
  Server notFound;
  notFound.ReplyAlways(testhttp::Status(404));
  Server garbage;
  garbage.ReplyAlways(testhttp::WithMode(Reply::Garbage));
  std::string port = std::to_string(notFound.Port());
  struct Case {
    std::string server;
    const char* name;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(Server::UnusedPort()) + "/scores", "nothing listens"},
      {garbage.BaseUrl(), "garbage"},
      {notFound.BaseUrl(), "port in the address"},
      {"HTTP://127.0.0.1:" + port + "/scores", "upper-case prefix"},
  };
  for (const Case& c : cases) {
    ZUBI__SetServer(c.server.c_str());
    ZUBI__Send(1, "q", 0, 0);
    RunQueue();
    ASSERT_EQ(ZUBI_Receive(1), 1);
    EXPECT_EQ(ZUBI_GetState(), 4) << c.name;
  }
  // The 404 server saw the download and the GET, and no HEAD (its host text held the port).
  for (const Request& r : notFound.Requests()) EXPECT_EQ(r.method, "GET");
  EXPECT_EQ(notFound.Requests().size(), 4u);
}

TEST_F(Zubi, UpperCasePrefixStillDownloads) {
  Server server;
  server.ReplyAlways(testhttp::Ok("fine"));
  ZUBI__SetServer(("HTTP://" + server.Address() + "/scores").c_str());
  ZUBI__Send(-999, "q", 0, 0);
  EXPECT_EQ(ZUBI_GetState(), 2);
  EXPECT_EQ(zubi::State().DirectHost, "HTTP://" + server.Address());
}

TEST_F(Zubi, AServerThatNeverAnswersEndsInAFailureState) {
  Server server;
  server.ReplyAlways(testhttp::WithMode(Reply::Never));
  UseServer(server);
  auto start = std::chrono::steady_clock::now();
  ZUBI__Send(1, "q", 0, 0);
  RunQueue();
  ASSERT_EQ(ZUBI_Receive(1), 1);
  EXPECT_EQ(ZUBI_GetState(), 4);
  // Generous bound: only the time-outs (0.4 s without data) end it.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

// Watches a cache file while a request runs and keeps the largest size it saw.
class CacheFileWatch {
 public:
  explicit CacheFileWatch(std::string name) : name_(std::move(name)), thread_([this] { Run(); }) {}
  ~CacheFileWatch() { Stop(); }
  long long Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    return largest_.load();
  }

 private:
  void Run() {
    while (!stop_.load()) {
      struct stat st {};
      if (::stat(name_.c_str(), &st) == 0 && st.st_size > largest_.load()) largest_.store(st.st_size);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  }
  std::string name_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> largest_{0};
  std::thread thread_;
};

TEST_F(Zubi, AHostileServerEndsTheRequestWithinItsLimitsAndLeavesNoCacheFile) {
  // The whole request may take 1.5 s, its download step 0.5 s of them.
  constexpr int kLimitMillis = 1500;
  UseLimits(kLimitMillis, 500);
  const size_t cap = static_cast<size_t>(zubi::kMaxReplyBytes);
  Reply endlessHeaders = testhttp::WithMode(Reply::EndlessHeaders);
  endlessHeaders.pieceDelayMillis = 100;
  struct Case {
    const char* name;
    Reply reply;
    int state;
    bool getAndHead;  // the GET + HEAD path ran after the download step
  };
  const Case cases[] = {
      // A byte every 100 ms: no idle time-out (0.4 s) ever fires; the request limit does.
      {"a body trickling a byte at a time", testhttp::Trickling(100), 6, true},
      // The reply never gets past its headers: the GET is cut, and no time is left for a HEAD.
      {"header lines without end", endlessHeaders, 4, false},
      {"an endless chunked body", testhttp::WithMode(Reply::Endless), 6, true},
      {"one line of 1 MiB and one byte", testhttp::Ok(std::string(cap + 1, 'x')), 6, true},
      {"one line of exactly 1 MiB", testhttp::Ok(std::string(cap, 'x')), 2, false},
  };
  for (const Case& c : cases) {
    Server server;
    server.ReplyAlways(c.reply);
    RouteAllTo(server);
    CacheFileWatch watch("CacheFileZUBI.txt");
    auto start = std::chrono::steady_clock::now();
    ZUBI__Send(1, "q", 0, 0);
    RunQueue();
    auto took = std::chrono::steady_clock::now() - start;
    long long largest = watch.Stop();
    ASSERT_EQ(ZUBI_Receive(1), 1) << c.name;
    EXPECT_EQ(ZUBI_GetState(), c.state) << c.name;
    // Generous: only the limits end these requests, and they end them at 1.5 s.
    EXPECT_LT(took, std::chrono::milliseconds(kLimitMillis + 3000)) << c.name;
    EXPECT_LE(largest, static_cast<long long>(cap)) << c.name;
    EXPECT_FALSE(FileExists("CacheFileZUBI.txt")) << c.name;
    if (c.state == 2) {
      EXPECT_EQ(ZUBI_GetNbOfLines(), 1);
      EXPECT_EQ(std::string(ZUBI__GetResult(1)).size(), cap);
    } else {
      EXPECT_EQ(ZUBI_GetNbOfLines(), 0) << c.name;
    }
    std::vector<std::string> methods;
    for (const Request& r : server.Requests()) methods.push_back(r.method);
    if (c.getAndHead) {
      EXPECT_EQ(methods, (std::vector<std::string>{"GET", "GET", "HEAD"})) << c.name;
    }
  }
}

// A cancel stops the running command of its id (or of id -1) at once, whatever the server does:
// it ends in the state of a request cut by its time limit, leaves no cache file, and is received
// as any other; a running command of another id goes on.
TEST_F(Zubi, CancelStopsTheRunningCommandOfItsIdPromptly) {
  UseLimits(20000, 10000);  // far beyond the time the test waits
  struct Case {
    const char* name;
    int runningId;
    int cancelledId;
    bool stops;
  };
  const Case cases[] = {
      {"its own id", 7, 7, true},
      {"a running command of id -1", -1, 3, true},
      {"another id", 7, 8, false},
  };
  for (const Case& c : cases) {
    Server server;
    server.ReplyAlways(testhttp::Trickling(100));  // 10 s a reply
    RouteAllTo(server);
    ZUBI__Send(c.runningId, "q", 0, 0);
    ZUBI__Send(c.runningId, "r", 0, 0);  // waiting behind it
    ZUBI_Update();
    ASSERT_EQ(zubi::State().Commands.front().State, 1) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the reply is trickling in
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ZUBI_Cancel(c.cancelledId), 0);
    while (zubi::GetThreadedStatus() == 1 &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto took = std::chrono::steady_clock::now() - start;
    if (!c.stops) {
      EXPECT_EQ(zubi::GetThreadedStatus(), 1) << c.name;  // still going after 1.5 s
      EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 2) << c.name;
      ZUBI_Cancel(c.runningId);  // now it goes
      WaitChannelFree();
      ZUBI_Update();
      ZUBI_Update();
      zubi::State().Commands.clear();
      continue;
    }
    // Generous: a stopped transfer ends within one of its 50 ms waits.
    EXPECT_LT(took, std::chrono::milliseconds(1000)) << c.name;
    ZUBI_Update();
    EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 1) << c.name;  // the waiting one is gone
    ASSERT_EQ(ZUBI_Receive(c.runningId), 1) << c.name;
    EXPECT_EQ(ZUBI_GetState(), 4) << c.name;  // cut in its download step, before any reply
    EXPECT_EQ(ZUBI_GetNbOfLines(), 0) << c.name;
    EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 0) << c.name;
    EXPECT_FALSE(FileExists("CacheFileZUBI.txt")) << c.name;
    EXPECT_EQ(server.Requests().size(), 1u) << c.name;  // nothing more was sent
  }
}

TEST_F(Zubi, RealLimitsAtFullLength) {
  // Slow (a minute a case): run with ZORVATH_SLOW_TESTS=1 to check the real limits.
  if (!std::getenv("ZORVATH_SLOW_TESTS")) GTEST_SKIP() << "set ZORVATH_SLOW_TESTS=1 to run";
  zubi::TransportSettings real;
  struct Case {
    const char* name;
    Reply reply;
  };
  const Case cases[] = {
      {"a byte every 2 s", testhttp::Trickling(2000)},
      {"an endless chunked body", testhttp::WithMode(Reply::Endless)},
  };
  for (const Case& c : cases) {
    Server server;
    server.ReplyAlways(c.reply);
    real.redirectAllToLoopbackPort = server.Port();
    zubi::SetTransportSettingsForTests(real);
    ZUBI__SetServer("http://scores.test/scores");
    CacheFileWatch watch("CacheFileZUBI.txt");
    auto start = std::chrono::steady_clock::now();
    ZUBI__Send(1, "q", 0, 0);
    while (ZUBI_GetNumberOfCommandsInQueue() != 0 && ZUBI_Receive(1) == 0) {
      ZUBI_Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long long largest = watch.Stop();
    std::printf("%s: state %d after %.2f s, cache file at most %lld bytes\n", c.name,
                ZUBI_GetState(), seconds, largest);
    EXPECT_EQ(ZUBI_GetState(), 6) << c.name;
    EXPECT_LT(seconds, 61.0) << c.name;
    EXPECT_LE(largest, static_cast<long long>(zubi::kMaxReplyBytes)) << c.name;
    EXPECT_FALSE(FileExists("CacheFileZUBI.txt")) << c.name;
  }
}

TEST_F(Zubi, NoInternetHandleIsState3) {
  Server server;
  server.ReplyAlways(testhttp::Status(404));
  UseServer(server);
  zubi::TransportSettings t = zubi::GetTransportSettings();
  t.failInternetOpen = true;
  zubi::SetTransportSettingsForTests(t);
  ZUBI__Send(-999, "q", 0, 0);
  EXPECT_EQ(ZUBI_GetState(), 3);
}

TEST_F(Zubi, ACacheFileThatCannotBeCreatedIsState6) {
  Server server;
  server.SetHandler([](const Request&, int) { return testhttp::Ok("data"); });
  RouteAllTo(server);
  ASSERT_EQ(::mkdir("CacheFileZUBI_NT.txt", 0755), 0);
  ZUBI__Send(-999, "q", 0, 0);
  EXPECT_EQ(ZUBI_GetState(), 6);
  EXPECT_EQ(ZUBI_GetNbOfLines(), 0);
}

TEST_F(Zubi, AWorkerThatCannotStartEndsItsCommandInState6) {
  Server server;
  UseServer(server);
  zubi::FailNextWorkerStartForTests();
  ZUBI__Send(1, "a", 0, 0);
  ZUBI__Send(2, "b", 0, 0);
  RunQueue();
  ASSERT_EQ(ZUBI_Receive(1), 1);
  EXPECT_EQ(ZUBI_GetState(), 6);
  ASSERT_EQ(ZUBI_Receive(2), 1);  // the channel is free for the next command
  EXPECT_EQ(ZUBI_GetState(), 2);
}

TEST_F(Zubi, ABusyChannelRefusesAndKeepsItsUrl) {
  zubi::State().ThreadedStatus.store(1);
  zubi::State().ThreadedUrl = "http://a/b";
  zubi::State().ThreadedHost = "a";
  EXPECT_EQ(zubi::StartThreadedRequest("other", "http://c/d"), zubi::kBusy);
  EXPECT_EQ(zubi::State().ThreadedUrl, "http://a/b");
  EXPECT_EQ(zubi::State().ThreadedHost, "a");
  // The server can change while it runs, but the channel stays busy.
  ZUBI__SetServer("http://elsewhere/scores");
  EXPECT_EQ(zubi::GetThreadedStatus(), 1);
  zubi::State().ThreadedStatus.store(2);
  ZUBI__SetServer("http://elsewhere/scores");
  EXPECT_EQ(zubi::GetThreadedStatus(), 0);
}

TEST_F(Zubi, UrlAndHostOfARequest) {
  struct Case {
    std::string server;
    std::string request;
    std::string url;
    std::string host;
  };
  const Case cases[] = {
      {"http://h", "a b.php?x=1 2", "http://h/a%20b.php?x=1%202", "h"},
      {"http://h/scores", "r", "http://h/scores/r", "h"},
      {"http://h:8080/scores", "r", "http://h:8080/scores/r", "h:8080"},
      {"HTTP://h/scores", "r", "HTTP://h/scores/r", "HTTP://h"},
      {"", "r", "/r", ""},  // no server at all
  };
  Server server;  // a server that answers, so each direct request ends quickly
  zubi::TransportSettings t = zubi::GetTransportSettings();
  t.redirectAllToLoopbackPort = server.Port();
  zubi::SetTransportSettingsForTests(t);
  for (const Case& c : cases) {
    ZUBI__SetServer(c.server.c_str());
    zubi::StartDirectRequest(c.request, "");  // the empty argument uses the server set
    EXPECT_EQ(zubi::State().DirectUrl, c.url);
    EXPECT_EQ(zubi::State().DirectHost, c.host);
    EXPECT_EQ(zubi::HostOfUrl(c.url), c.host);
  }
  EXPECT_EQ(zubi::HostOfUrl("http://h"), "");  // no "/" after the host
}

}  // namespace
