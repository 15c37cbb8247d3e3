// The score-client library: cipher, queue, tagging, request engine and reply reading, against
// a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "http_test_server.h"
#include "transport.h"
#include "zubi.h"
#include "zubi_internal.h"

namespace {

using testhttp::Reply;
using testhttp::Request;
using testhttp::Server;

uint32_t g_tick = 5000;
uint32_t TestTick() { return g_tick; }

bool FileExists(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0;
}

std::string Lines(int count) {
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

// ---- Cipher ---------------------------------------------------------------------------------

TEST(Cipher, PublishedVectors) {
  struct Case {
    const char* key;
    const char* text;
    const char* hex;
  };
  const Case cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "45A01F645FC35B383552544B9BF5"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zubi::EncryptToHex(c.text, c.key), c.hex) << c.key;
    EXPECT_EQ(zubi::DecryptFromHex(c.hex, c.key), c.text) << c.key;
  }
  EXPECT_EQ(zubi::EncryptToHex("", "Key"), "");
  EXPECT_EQ(zubi::DecryptFromHex("", "Key"), "");
}

TEST(Cipher, RoundTripOfAnyBytesUnderAnyKey) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string text(rng() % 64, ' ');
    for (char& c : text) c = static_cast<char>(1 + rng() % 255);
    // Keys of every kind: empty, short, with high bytes, and longer than 256 characters.
    size_t keyLength = round % 10 == 0 ? 0 : (round % 10 == 1 ? 300 + rng() % 50 : rng() % 20);
    std::string key(keyLength, ' ');
    for (char& c : key) c = static_cast<char>(1 + rng() % 255);
    std::string hex = zubi::EncryptToHex(text, key);
    ASSERT_EQ(hex.size(), text.size() * 2);
    ASSERT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    ASSERT_EQ(hex, testhttp::Rc4Hex(text, key));
    ASSERT_EQ(zubi::EncryptToHex(text, key), hex);  // no state carried between calls
    ASSERT_EQ(zubi::DecryptFromHex(hex, key), text);
  }
}

TEST(Cipher, EmptyKeyIsOneZeroByte) {
  EXPECT_EQ(zubi::EncryptToHex("score", ""), zubi::EncryptToHex("score", std::string(1, '\0')));
}

TEST(Cipher, LowerCaseOddLengthAndDroppedZeroBytes) {
  std::string hex = zubi::EncryptToHex("Attack at dawn", "Secret");
  std::string lower;
  for (char c : hex) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(zubi::DecryptFromHex(lower, "Secret"), "Attack at dawn");
  // A single last digit is one piece with one key byte: "A" (10) under "Key" gives 10 ^ 0xEB.
  std::string first = zubi::DecryptFromHex("A", "Key");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(static_cast<unsigned char>(first[0]), 10 ^ 0xEB);
  // A piece that decrypts to 0 adds nothing, but the key stream still moves on.
  std::string hexOfZeroThenX = "EB" + zubi::EncryptToHex("?x", "Key").substr(2);
  EXPECT_EQ(zubi::DecryptFromHex(hexOfZeroThenX, "Key"), "x");
}

TEST(Cipher, HexPairValueReadsAnyCharacterByItsFormula) {
  struct Case {
    const char* digits;
    int32_t value;
  };
  const Case cases[] = {{"7F", 127}, {"7f", 127}, {"FF", 255}, {"A", 10}, {"", 0},
                        {"00", 0},   {"G", 16},   {":", 10},   {" ", -16}};
  for (const Case& c : cases) EXPECT_EQ(zubi::HexPairValue(c.digits), c.value) << c.digits;
}

// ---- Reply splitting ------------------------------------------------------------------------

TEST(Replies, FileLinesAreJoinedWithTheDelimiter) {
  struct Case {
    std::string file;
    std::string text;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "a\rb"},
      {"\r\n\n\r\na\r\nb", "a\rb"},        // leading empty lines vanish
      {"a\r\n\r\nb\r\n", "a\r\rb"},        // an empty line after the first stays
      {"a\rb\nc\r\nd", "a\rb\rc\rd"},      // CR, LF and CR LF all end a line
      {"a\r\r\nb", "a\r\rb"},              // a lone CR ends its line; CR LF the next
      {std::string("a\0b", 3), "a\rb"},    // NUL ends a line
      {"", ""},
      {"\r\n", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(zubi::JoinReplyLines(c.file, "\r"), c.text) << c.file;
  EXPECT_EQ(zubi::JoinReplyLines("a\r\nb\r\n", "<br>"), "a<br>b");
}

TEST(Replies, SplittingTable) {
  struct Case {
    std::string text;
    std::string delimiter;
    int decrypted;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a\rb", "\r", 0, {"a", "b"}},
      {"a\r\rb", "\r", 0, {"a", "", "b"}},
      {"\ra", "\r", 0, {"", "a"}},
      {"a\r", "\r", 0, {"a"}},
      {"", "\r", 0, {}},
      {"a\nb", "\r", 1, {"a", "b"}},            // decrypted text splits at LF
      {"a\r\nb\r\n", "\r", 1, {"a\r", "b\r"}},  // its CRs stay
      {"a\nb|c", "|", 1, {"a\nb", "c"}},         // another delimiter is kept when decrypted
      {"a<>b<>>c", "<>", 0, {"a", "b", ">c"}},   // a long delimiter is matched whole
      {"abc", "", 0, {"abc"}},                   // an empty delimiter: the whole text
  };
  for (const Case& c : cases) {
    std::vector<std::string> out;
    zubi::SplitLines(c.text, c.decrypted, out, c.delimiter);
    EXPECT_EQ(out, c.pieces) << c.text;
  }
}

// ---- The record at load ----------------------------------------------------------------------

TEST_F(Zubi, StraightAfterLoad) {
  EXPECT_EQ(ZUBI_GetState(), 0);
  EXPECT_EQ(ZUBI_GetNbOfLines(), 0);
  for (int line : {-1, 0, 1, 10000, 10001}) EXPECT_STREQ(ZUBI__GetResult(line), "");
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 0);
  EXPECT_EQ(zubi::State().Delimiter, "\r");
  EXPECT_EQ(zubi::GetThreadedStatus(), 0);
  EXPECT_EQ(zubi::GetDirectStatus(), 0);
  EXPECT_EQ(ZUBI_Update(), 0);  // an empty queue: nothing happens
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 0);
}

TEST_F(Zubi, SettersAndTheirTwins) {
  ZUBI__SetKey("k1");
  EXPECT_EQ(zubi::State().KeySend, "k1");
  EXPECT_EQ(zubi::State().KeyReceive, "k1");
  ZUBI_SetKeySend("s");
  ZUBI__SetKeyReceive("r");
  EXPECT_EQ(zubi::State().KeySend, "s");
  EXPECT_EQ(zubi::State().KeyReceive, "r");
  ZUBI__SetDelimiter("|");
  EXPECT_EQ(zubi::State().Delimiter, "|");
  ZUBI_SetServer(nullptr);  // a null pointer is the empty text
  EXPECT_EQ(zubi::State().Server, "");
}

// ---- Tagging, encryption and the queue -------------------------------------------------------

TEST_F(Zubi, SendTagsAndEncrypts) {
  ZUBI__SetKey("zorvath-k3y-015");
  ZUBI__SetServer("http://scores.test/scores");
  struct Case {
    const char* request;
    int encrypt;
    uint32_t tick;
    std::string expected;
  };
  const std::string key = "zorvath-k3y-015";
  const Case cases[] = {
      {"zorvath_win.php?option=getscore&nbscore=10", 0, 5000,
       "zorvath_win.php?option=getscore&nbscore=10&ZUBI_id=5000"},
      {"zorvath_win.php?option=getscore&nbscore=10", 1, 5000,
       "zorvath_win.php?ZUBI_argEncrypted=" +
           testhttp::Rc4Hex("option=getscore&nbscore=10&ZUBI_id=5000", key)},
      {"VersionCheck.php", 1, 5000,
       "VersionCheck.php?ZUBI_argEncrypted=" + testhttp::Rc4Hex("ZUBI_id=5000", key)},
      {"VersionCheck.php", 0, 42, "VersionCheck.php?ZUBI_id=42"},
      // Everything after the first "?" is encrypted, a later "?" included.
      {"a.php?x=1?y", 1, 7, "a.php?ZUBI_argEncrypted=" + testhttp::Rc4Hex("x=1?y&ZUBI_id=7", key)},
      // A tick count above 2147483647 is written as a negative number.
      {"p", 0, 0x80000005u, "p?ZUBI_id=-2147483643"},
  };
  for (const Case& c : cases) {
    g_tick = c.tick;
    ZUBI__Send(3, c.request, c.encrypt, 0);
    const zubi::QueuedCommand& q = zubi::State().Commands.back();
    EXPECT_EQ(q.Request, c.expected) << c.request;
    EXPECT_EQ(q.Server, "http://scores.test/scores");
    EXPECT_EQ(q.State, 99);
    EXPECT_EQ(q.Id, 3);
  }
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 6);
}

TEST_F(Zubi, TailAndHeadOrderIsTheOrderOfTheRequests) {
  Server server;
  UseServer(server);
  ZUBI__Send(1, "first", 0, 0);
  ZUBI__Send(2, "second", 0, 0);
  ZUBI__Send(3, "ahead", 0, 1);
  RunQueue();
  std::vector<std::string> targets;
  for (const Request& r : server.Requests()) targets.push_back(r.target);
  EXPECT_EQ(targets, (std::vector<std::string>{"/scores/ahead?ZUBI_id=5000",
                                               "/scores/first?ZUBI_id=5000",
                                               "/scores/second?ZUBI_id=5000"}));
}

TEST_F(Zubi, HeadCommandWhileOneRunsTakesTheChannelFirst) {
  Server server;
  server.SetHandler([](const Request& r, int) {
    Reply reply = testhttp::Ok(r.target.find("slow") != std::string::npos ? "slow\r\n" : "quick\r\n");
    if (r.target.find("slow") != std::string::npos) reply.delayMillis = 150;
    return reply;
  });
  UseServer(server);
  ZUBI__Send(1, "slow", 0, 0);
  ZUBI_Update();
  ASSERT_EQ(zubi::State().Commands.front().State, 1);
  ZUBI__Send(2, "quick", 0, 1);
  ZUBI_Update();  // the channel runs: nothing changes
  EXPECT_EQ(zubi::State().Commands.front().State, 99);
  WaitChannelFree();
  ZUBI_Update();  // the head command starts before the running one is polled
  EXPECT_EQ(zubi::State().Commands.back().State, 1);
  RunQueue();
  // The running record took the channel's state of the moment it was polled; the reply it
  // waited for was replaced by the head command's.
  ASSERT_EQ(ZUBI_Receive(2), 1);
  EXPECT_EQ(ZUBI_GetState(), 2);
  EXPECT_STREQ(ZUBI__GetResult(1), "quick");
  ASSERT_EQ(ZUBI_Receive(1), 1);
  EXPECT_EQ(ZUBI_GetState(), 2);
  EXPECT_EQ(ZUBI_GetNbOfLines(), 0);
}

TEST_F(Zubi, EqualIdsAreReceivedInQueueOrder) {
  Server server;
  server.SetHandler([](const Request& r, int) {
    return testhttp::Ok(r.target.find("one") != std::string::npos ? "one" : "two");
  });
  UseServer(server);
  ZUBI__Send(5, "one", 0, 0);
  ZUBI__Send(5, "two", 0, 0);
  EXPECT_EQ(ZUBI_Receive(5), 0);  // waiting records are not received
  RunQueue();
  ASSERT_EQ(ZUBI_Receive(5), 1);
  EXPECT_STREQ(ZUBI__GetResult(-1), "one");
  ASSERT_EQ(ZUBI_Receive(5), 1);
  EXPECT_STREQ(ZUBI__GetResult(-1), "two");
  EXPECT_EQ(ZUBI_Receive(5), 0);
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 0);
}

TEST_F(Zubi, CancelDeletesWaitingRecordsOfTheIdAndOfIdMinusOne) {
  auto& commands = zubi::State().Commands;
  auto add = [&](int id, int state) {
    zubi::QueuedCommand c;
    c.Id = id;
    c.State = state;
    commands.push_back(c);
  };
  add(7, 1);   // running: stays
  add(7, 99);  // waiting: goes
  add(-1, 99); // waiting with id -1: goes
  add(8, 99);  // another id: stays
  add(7, 2);   // finished: stays
  EXPECT_EQ(ZUBI_Cancel(7), 0);
  std::vector<std::pair<int, int>> left;
  for (const auto& c : commands) left.push_back({c.Id, c.State});
  EXPECT_EQ(left, (std::vector<std::pair<int, int>>{{7, 1}, {8, 99}, {7, 2}}));
  commands.clear();
}

TEST_F(Zubi, FinishedRecordsExpireAfter300000MillisSinceTheirLastPoll) {
  Server server;
  UseServer(server);
  ZUBI__Send(1, "a", 0, 0);
  ZUBI__Send(2, "b", 0, 0);
  RunQueue();
  ASSERT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 2);
  int32_t polled = zubi::State().Commands.front().PollTime;
  EXPECT_EQ(polled, 5000);

  // While the channel runs, nothing expires.
  g_tick = 5000 + 400000;
  zubi::State().ThreadedStatus.store(1);
  ZUBI_Update();
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 2);
  zubi::State().ThreadedStatus.store(2);

  g_tick = 5000 + 300000;
  ZUBI_Update();
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 2);
  g_tick = 5000 + 300001;
  ZUBI_Update();
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 0);
}

TEST_F(Zubi, ExpiryCountsAcrossTheWrapOfTheTickCount) {
  zubi::QueuedCommand c;
  c.Id = 1;
  c.State = 2;
  c.PollTime = static_cast<int32_t>(0xFFFFFF00u);
  zubi::State().Commands.push_back(c);
  g_tick = 0xFFFFFF00u + 300000u;  // wrapped past 0
  ZUBI_Update();
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 1);
  g_tick += 1;
  ZUBI_Update();
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 0);
}

// ---- Results ---------------------------------------------------------------------------------

TEST_F(Zubi, GetResultOutsideTheLinesGivesTheWholeText) {
  Server server;
  server.ReplyAlways(testhttp::Ok("a\r\nb\r\nc\r\nd\r\ne\r\n"));
  UseServer(server);
  ZUBI__Send(1, "five", 0, 0);
  RunQueue();
  ASSERT_EQ(ZUBI_Receive(1), 1);
  EXPECT_EQ(ResultLines(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));

  server.ReplyAlways(testhttp::Ok("x\r\ny\r\nz\r\n"));
  ZUBI__Send(1, "three", 0, 0);
  RunQueue();
  ASSERT_EQ(ZUBI_Receive(1), 1);
  EXPECT_EQ(ZUBI_GetState(), 2);
  EXPECT_EQ(ZUBI_GetNbOfLines(), 3);
  for (int line : {0, -1, 4, 5, -7}) EXPECT_STREQ(ZUBI__GetResult(line), "x\ry\rz") << line;
  EXPECT_STREQ(ZUBI__GetResult(3), "z");
}

TEST_F(Zubi, AFailedResultHasNoTextAndNoLines) {
  ZUBI__SetServer(("http://127.0.0.1:" + std::to_string(Server::UnusedPort()) + "/scores").c_str());
  ZUBI__Send(1, "x", 0, 0);
  RunQueue();
  ASSERT_EQ(ZUBI_Receive(1), 1);
  EXPECT_EQ(ZUBI_GetState(), 4);
  EXPECT_EQ(ZUBI_GetNbOfLines(), 0);
  EXPECT_STREQ(ZUBI__GetResult(1), "");
  EXPECT_STREQ(ZUBI__GetResult(-1), "");
}

TEST_F(Zubi, DirectSendFillsTheCurrentResultAtOnce) {
  Server server;
  server.ReplyAlways(testhttp::Ok("\r\nfirst\r\n\r\nthird\r\n"));
  UseServer(server);
  ZUBI__Send(-999, "now please", 0, 0);
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 0);
  EXPECT_EQ(ZUBI_GetState(), 2);
  EXPECT_EQ(ResultLines(), (std::vector<std::string>{"first", "", "third"}));
  EXPECT_STREQ(ZUBI__GetResult(-1), "first\r\rthird");
  EXPECT_FALSE(FileExists("CacheFileZUBI_NT.txt"));
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/scores/now%20please?ZUBI_id=5000");
}

TEST_F(Zubi, EncryptedRepliesAreDecryptedUnderTheReceiveKey) {
  struct Case {
    std::string body;
    std::string delimiter;
    std::vector<std::string> lines;
    std::string text;
  };
  const std::string key = "receive";
  const Case cases[] = {
      {"FFFF" + testhttp::Rc4Hex("a\nb", key), "\r", {"a", "b"}, "a\nb"},
      {"ffff" + testhttp::Rc4Hex("a\r\nb\r\n", key), "\r", {"a\r", "b\r"}, "a\r\nb\r\n"},
      {"FfFf" + testhttp::Rc4Hex("a\nb|c", key), "|", {"a\nb", "c"}, "a\nb|c"},
      {"FFFF", "\r", {}, ""},
      {"ffff\r\n", "\r", {}, ""},
      {"FFF", "\r", {"FFF"}, "FFF"},  // not marked: plain text
  };
  Server server;
  UseServer(server);
  ZUBI__SetKeyReceive(key.c_str());
  for (const Case& c : cases) {
    server.ReplyAlways(testhttp::Ok(c.body));
    ZUBI__SetDelimiter(c.delimiter.c_str());
    ZUBI__Send(-999, "q", 0, 0);
    EXPECT_EQ(ZUBI_GetState(), 2) << c.body;
    EXPECT_EQ(ResultLines(), c.lines) << c.body;
    EXPECT_EQ(std::string(ZUBI__GetResult(-1)), c.text) << c.body;
  }
}

TEST_F(Zubi, AtMost10000LinesAreStoredButTheTextHoldsThemAll) {
  Server server;
  server.ReplyAlways(testhttp::Ok(Lines(10001)));
  UseServer(server);
  ZUBI__Send(1, "many", 0, 0);
  RunQueue();
  EXPECT_FALSE(FileExists("CacheFileZUBI.txt"));
  ASSERT_EQ(ZUBI_Receive(1), 1);
  EXPECT_EQ(ZUBI_GetNbOfLines(), 10000);
  EXPECT_STREQ(ZUBI__GetResult(10000), "line10000");
  std::string text = ZUBI__GetResult(10001);
  EXPECT_EQ(text.substr(text.size() - 19), "line10000\rline10001");
}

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
  // The download fails (an error page is no download); the GET, the HEAD on port 80 for the
  // object name and its vetting then decide.
  struct Case {
    const char* name;
    Reply get;   // the second GET, whose body is kept
    Reply head;
    int state;
    std::string text;
  };
  Reply noLength = testhttp::Ok("");
  noLength.mode = Reply::NoLength;
  Reply zeroLength = testhttp::Ok("");
  std::string big(10000, 'x');
  const Case cases[] = {
      {"all passes", testhttp::Ok("from get\r\n"), testhttp::Ok("len 10"), 2, "from get"},
      {"content length 0 reads in pieces", testhttp::Ok(big), zeroLength, 2, big},
      {"HEAD 404", testhttp::Ok("body"), testhttp::Status(404), 5, ""},
      {"HEAD without a length", testhttp::Ok("body"), noLength, 5, ""},
      {"GET body cut short", testhttp::WithMode(Reply::Truncated, "part"), testhttp::Ok("12"), 6, ""},
      {"GET garbage", testhttp::WithMode(Reply::Garbage), testhttp::Ok("12"), 4, ""},
  };
  for (const Case& c : cases) {
    Server server;
    server.SetHandler([&c](const Request& r, int index) {
      if (index == 0) return testhttp::Status(500);
      return r.method == "HEAD" ? c.head : c.get;
    });
    RouteAllTo(server);
    ZUBI__Send(-999, "zorvath win.php?x=1", 0, 0);
    EXPECT_EQ(ZUBI_GetState(), c.state) << c.name;
    EXPECT_EQ(std::string(ZUBI__GetResult(-1)), c.text) << c.name;
    std::vector<Request> seen = server.Requests();
    if (c.state == 4) continue;
    ASSERT_EQ(seen.size(), 3u) << c.name;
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
