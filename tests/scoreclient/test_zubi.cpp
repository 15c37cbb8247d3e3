// The score-client library: cipher, reply splitting, the record, tagging and the queue, and the
// results, against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "zubi_fixture.h"

namespace {

using namespace zubitest;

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
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  // The fixed hex pins the cipher itself. A round trip alone would also pass for any cipher that
  // merely undoes its own work, so each vector is checked in both directions.
  for (const Case& c : cases) {
    EXPECT_EQ(zubi::EncryptToHex(c.text, c.key), c.hex) << c.key;
    EXPECT_EQ(zubi::DecryptFromHex(c.hex, c.key), c.text) << c.key;
  }
  EXPECT_EQ(zubi::EncryptToHex("", "Key"), "");
  EXPECT_EQ(zubi::DecryptFromHex("", "Key"), "");
}

TEST(Cipher, RoundTripOfAnyBytesUnderAnyKey) {
  // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string text(rng() % 64, ' ');
    // Bytes run from 1 to 255. A zero byte in the text would be dropped on decryption, and the
    // round trip below would fail.
    for (char& c : text) c = static_cast<char>(1 + rng() % 255);
    // Keys of every kind: empty, short, with high bytes, and longer than 256 characters.
    size_t keyLength = round % 10 == 0 ? 0 : (round % 10 == 1 ? 300 + rng() % 50 : rng() % 20);
    // Rounds 0, 10, 20 and so on use an empty key, rounds 1, 11, 21 one of 300 to 349 characters,
    // and the rest one of 0 to 19.
    std::string key(keyLength, ' ');
    for (char& c : key) c = static_cast<char>(1 + rng() % 255);
    std::string hex = zubi::EncryptToHex(text, key);
    ASSERT_EQ(hex.size(), text.size() * 2);
    ASSERT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Compares with the test helper's own RC4, which catches a mistake that encryption and
    // decryption share and so cancel out.
    ASSERT_EQ(hex, testhttp::Rc4Hex(text, key));
    ASSERT_EQ(zubi::EncryptToHex(text, key), hex);  // no state carried between calls
    ASSERT_EQ(zubi::DecryptFromHex(hex, key), text);
  }
}

TEST(Cipher, EmptyKeyIsOneZeroByte) {
  // The length constructor is needed: the literal "\0" would convert to an empty string, and the
  // test would compare the empty key with itself.
  EXPECT_EQ(zubi::EncryptToHex("score", ""), zubi::EncryptToHex("score", std::string(1, '\0')));
}

TEST(Cipher, LowerCaseOddLengthAndDroppedZeroBytes) {
  std::string hex = zubi::EncryptToHex("Attack at dawn", "Secret");
  std::string lower;
  for (char c : hex) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(zubi::DecryptFromHex(lower, "Secret"), "Attack at dawn");
  // A single last digit is one piece with one key byte: "A" (10) under "Key" gives 10 ^ 0xEB.
  std::string first = zubi::DecryptFromHex("A", "Key");
  // Stops the test here if the result is empty, because the next check reads first[0].
  ASSERT_EQ(first.size(), 1u);
  // 10 ^ 0xEB is 0xE1, or 225. Where char is signed that byte reads as -31, hence the cast before
  // comparing.
  EXPECT_EQ(static_cast<unsigned char>(first[0]), 10 ^ 0xEB);
  // A piece that decrypts to 0 adds nothing, but the key stream still moves on.
  std::string hexOfZeroThenX = "EB" + zubi::EncryptToHex("?x", "Key").substr(2);
  // The pair EB meets the first key byte 0xEB and gives 0. substr(2) cut off the two digits of
  // "?", so the pair for "x" still stands under the second key byte. If the dropped zero held the
  // key stream back, "x" would decrypt to something else.
  EXPECT_EQ(zubi::DecryptFromHex(hexOfZeroThenX, "Key"), "x");
}

TEST(Cipher, HexPairValueReadsAnyCharacterByItsFormula) {
  struct Case {
    const char* digits;
    int32_t value;
  };
  // The values fit a digit counted as its character code minus 48, and a capital letter as its
  // code minus 55: ":" is 58 - 48 = 10, a space 32 - 48 = -16, "G" 71 - 55 = 16. A pair is the
  // first digit times 16 plus the second, so "7F" is 7 * 16 + 15 = 127. Characters that are no hex
  // digits are not rejected.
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
  // The last line end adds no delimiter, so two ended lines give "a\rb" and not "a\rb\r". The NUL
  // case passes its length 3, since a plain literal would end at "a".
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
  // A delimiter at the start yields an empty first piece, but one at the very end opens no empty
  // last piece. In "a<>b<>>c" the delimiter is found at offsets 1 and 4, which leaves ">c" as the
  // rest.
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
    // A new vector for each case keeps the pieces of one case out of the next.
    std::vector<std::string> out;
    zubi::SplitLines(c.text, c.decrypted, out, c.delimiter);
    EXPECT_EQ(out, c.pieces) << c.text;
  }
}

// ---- The record at load ----------------------------------------------------------------------

TEST_F(Zubi, StraightAfterLoad) {
  EXPECT_EQ(ZUBI_GetState(), 0);
  EXPECT_EQ(ZUBI_GetNbOfLines(), 0);
  // An index outside the stored lines returns the whole text, which is empty here. 10000 is the
  // highest line number that can be stored, so both sides of that limit are tried.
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
  // Checked after the receive key was set, so a receive setter that wrote both keys would fail
  // here.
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
  // The tag is joined with "&" when the request already has a "?", and with "?" when it has none.
  // Encryption leaves the path readable and turns the arguments, tag included, into one hex value.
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
    // The tick goes into the request while ZUBI__Send runs, so it must be set first. In the last
    // case 0x80000005 is 2147483653, and minus 4294967296 that is -2147483643.
    g_tick = c.tick;
    ZUBI__Send(3, c.request, c.encrypt, 0);
    // The last argument 0 of the send puts the command at the tail, so back() is the record just
    // made. Its state 99 means waiting.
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
  // The last argument 1 puts this command at the head, before the two that are already waiting.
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
    // The delay keeps the channel busy through the second update, so the quick command is queued
    // while the slow one still runs.
    if (r.target.find("slow") != std::string::npos) reply.delayMillis = 150;
    return reply;
  });
  UseServer(server);
  ZUBI__Send(1, "slow", 0, 0);
  ZUBI_Update();
  // The slow command is still the front record here. Once the quick one is put at the head, the
  // slow one is back(), which is why the later checks change ends.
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
  // A successful receive takes its record out of the queue, so the same call then finds the next
  // record with id 5, and returns 0 once both are gone.
  ASSERT_EQ(ZUBI_Receive(5), 1);
  EXPECT_STREQ(ZUBI__GetResult(-1), "one");
  ASSERT_EQ(ZUBI_Receive(5), 1);
  EXPECT_STREQ(ZUBI__GetResult(-1), "two");
  EXPECT_EQ(ZUBI_Receive(5), 0);
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 0);
}

TEST_F(Zubi, CancelDeletesWaitingRecordsOfTheIdAndOfIdMinusOne) {
  // The records are placed by hand, so no request runs behind the one in state 1 and each state
  // can be chosen freely.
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
  // The states are compared along with the ids, because three of the five records share id 7 and
  // the id alone would not show which of them went.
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
  // The status is set by hand, with no worker behind it. At an age of 400000 both records are past
  // the limit, so only the busy channel keeps them.
  zubi::State().ThreadedStatus.store(1);
  ZUBI_Update();
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 2);
  zubi::State().ThreadedStatus.store(2);

  // An age of exactly 300000 is still kept; one millisecond more removes both records in a single
  // update.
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
  // As a signed number this is -256, that is 256 ms before the count wraps to 0.
  c.PollTime = static_cast<int32_t>(0xFFFFFF00u);
  zubi::State().Commands.push_back(c);
  // The sum wraps to 299744, and 299744 - (-256) is an age of exactly 300000, which is kept. A
  // plain comparison of the two unsigned ticks would see the time run backwards.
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

  // The shorter reply follows one of five lines on purpose: indexes 4 and 5 held "d" and "e"
  // before, and must now give the whole text instead of those old lines.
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
  // The temporary string lives until the end of the full statement, so the pointer from c_str()
  // stays valid during the call.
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
  // The id -999 bypasses the queue: the request has ended when the call returns, so neither
  // RunQueue nor ZUBI_Receive is needed before reading the result.
  ZUBI__Send(-999, "now please", 0, 0);
  EXPECT_EQ(ZUBI_GetNumberOfCommandsInQueue(), 0);
  EXPECT_EQ(ZUBI_GetState(), 2);
  EXPECT_EQ(ResultLines(), (std::vector<std::string>{"first", "", "third"}));
  EXPECT_STREQ(ZUBI__GetResult(-1), "first\r\rthird");
  EXPECT_FALSE(FileExists("CacheFileZUBI_NT.txt"));
  // Checks that there is exactly one request before the next line reads element 0.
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
  // Four F characters in either case mark the body as encrypted, and the rest is hex under the
  // receive key. Decrypted text keeps its own line ends, while a plain reply is joined with the
  // delimiter.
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
    // The delimiter must be in place before the send, because the direct request splits its reply
    // before it returns.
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
  // Index 10001 lies past the last stored line, so this fetches the whole text, where the line
  // that was not stored can still be found.
  std::string text = ZUBI__GetResult(10001);
  // The tail is 9 characters of "line10000", 1 delimiter and 9 of "line10001", 19 in all.
  EXPECT_EQ(text.substr(text.size() - 19), "line10000\rline10001");
}

}  // namespace
