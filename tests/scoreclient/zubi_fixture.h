// What the score-client tests share: a fresh library in a folder of its own for each test, a tick
// count the test controls, and the loopback HTTP server.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "http_test_server.h"
#include "transport.h"
#include "zubi.h"
#include "zubi_internal.h"

namespace zubitest {

using testhttp::Reply;
using testhttp::Request;
using testhttp::Server;

inline uint32_t g_tick = 5000;
inline uint32_t TestTick() { return g_tick; }

inline bool FileExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

inline std::string Lines(int count) {
  std::string s;
  for (int i = 1; i <= count; ++i) s += "line" + std::to_string(i) + "\r\n";
  return s;
}

// Every test runs in a folder of its own (the cache files are relative), on a freshly loaded
// library, with a tick count it controls and short transport time-outs.
class Zubi : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zubi-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    oldFolder_ = cwd;
    ASSERT_EQ(::chdir(folder_.c_str()), 0);
    zubi::ReloadForTests();
    g_tick = 5000;
    zubi::SetTickSourceForTests(&TestTick);
    zubi::TransportSettings t;
    t.connectTimeoutMillis = 1000;
    t.idleTimeoutMillis = 400;
    zubi::SetTransportSettingsForTests(t);
  }

  void TearDown() override {
    WaitChannelFree();
    zubi::SetTickSourceForTests(nullptr);
    zubi::SetTransportSettingsForTests(zubi::TransportSettings());
    ASSERT_EQ(::chdir(oldFolder_.c_str()), 0);
    std::string cmd = "rm -rf '" + folder_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  static void WaitChannelFree() {
    for (int i = 0; i < 1000 && zubi::GetThreadedStatus() == 1; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Updates until no command waits or runs (each update starts or polls one).
  static void RunQueue() {
    for (int i = 0; i < 2000; ++i) {
      bool busy = false;
      for (const auto& c : zubi::State().Commands) busy = busy || c.State == 99 || c.State == 1;
      if (!busy) return;
      ZUBI_Update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FAIL() << "the queue never finished";
  }

  void UseServer(const Server& server) { ZUBI__SetServer(server.BaseUrl().c_str()); }

  // The HEAD request goes to the host on port 80: send every connection to the test server.
  void RouteAllTo(const Server& server) {
    zubi::TransportSettings t = zubi::GetTransportSettings();
    t.redirectAllToLoopbackPort = server.Port();
    zubi::SetTransportSettingsForTests(t);
    ZUBI__SetServer("http://scores.test/scores");
  }

  // Limits of a whole request and of its download step, short enough for a test.
  static void UseLimits(int requestMillis, int downloadMillis) {
    zubi::TransportSettings t = zubi::GetTransportSettings();
    t.requestLimitMillis = requestMillis;
    t.downloadLimitMillis = downloadMillis;
    zubi::SetTransportSettingsForTests(t);
  }

  std::vector<std::string> ResultLines() {
    std::vector<std::string> out;
    for (int i = 1; i <= ZUBI_GetNbOfLines(); ++i) out.push_back(ZUBI__GetResult(i));
    return out;
  }

  std::string folder_;
  std::string oldFolder_;
};

}  // namespace zubitest
