// The score-client library's insides: the one global record, the request channels, reply
// reading and the RC4 hexadecimal text. Nothing here is exported from the shared library.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zubi {

constexpr int kMaxLines = 10000;
constexpr int32_t kExpiryMillis = 300000;
constexpr int32_t kDirectId = -999;

extern const char* const kThreadedCacheFile;  // "CacheFileZUBI.txt"
extern const char* const kDirectCacheFile;    // "CacheFileZUBI_NT.txt"

// One queued send.
struct QueuedCommand {
  int32_t Id = 0;
  std::string Request;
  std::string Server;
  int32_t State = 0;
  std::string Result;
  std::vector<std::string> Lines;  // at most kMaxLines
  int32_t NbOfLines = 0;
  int32_t PollTime = 0;
};

// A worker thread that the library started; its handle is released once it has ended. Besides
// the channel's status word, the worker shares only these two flags: the one it sets when it has
// ended, and the one that tells it to stop its request (a cancel of its command).
struct Worker {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
  std::shared_ptr<std::atomic<bool>> stop;
};

// All of the library's state.
struct Record {
  std::string ThreadedHost;
  std::string DirectHost;
  std::string Delimiter;
  std::string KeyReceive;
  std::string KeySend;
  int32_t ResultLineCount = 0;
  std::string ResultText;
  std::string Server;
  int32_t ResultState = 0;
  std::atomic<int32_t> ThreadedStatus{0};  // shared with the worker thread
  int32_t DirectStatus = 0;
  std::string ThreadedUrl;
  std::string DirectUrl;
  std::vector<std::string> ResultLines;  // kMaxLines + 1 slots
  std::list<QueuedCommand> Commands;
  std::vector<std::string> SplitList;

  std::vector<Worker> Workers;
};

// The record; exists from load to unload.
Record& State();

// Load and unload (the loader's process attach and detach).
int32_t LibraryEntry(void* instance, int32_t reason, void* reserved);

// The millisecond tick count (wraps after 49.7 days).
uint32_t GetTickCount();

// Request engine. Results: 10 started, 11 the channel is busy.
constexpr int32_t kStarted = 10;
constexpr int32_t kBusy = 11;
int32_t StartThreadedRequest(const std::string& request, const std::string& server);
int32_t StartDirectRequest(const std::string& request, const std::string& server);
// The request procedure on its own copies; returns the final state (2 to 6). When *stop becomes
// true, the request ends at once as if its time limit had come.
int32_t RunRequest(const std::string& url, const std::string& host, const std::string& cacheFile,
                   const std::atomic<bool>* stop = nullptr);
// Tells the worker of the running queued request to stop it (nothing when none runs).
void StopThreadedRequest(Record& r);
// Host text of a URL: up to the first "/" at or after its eighth character, "http://" removed.
std::string HostOfUrl(const std::string& url);
int32_t GetThreadedStatus();
int32_t GetDirectStatus();
// Releases the handles of ended workers; with waitForAll, detaches the rest (unload).
void ReleaseWorkers(Record& r, bool unloading);
bool AnyWorkerRunning(const Record& r);

// Reply reading.
std::string ReadCacheFile(int32_t channel);
// Joins the lines of a reply file's bytes with the delimiter (lines end at CR, LF, CR LF, NUL).
std::string JoinReplyLines(const std::string& bytes, const std::string& delimiter);
// Splits into at most maxPieces pieces (the later ones are never used).
void SplitLines(const std::string& text, int32_t decrypted, std::vector<std::string>& out,
                const std::string& delimiter, size_t maxPieces = kMaxLines);
void SplitLines(const std::string& text, int32_t decrypted);
void CollectResult(QueuedCommand& command);
void ReadDirectResult();

// RC4 hexadecimal text.
std::string EncryptToHex(const std::string& text, const std::string& key);
std::string DecryptFromHex(const std::string& hex, const std::string& key);
int32_t HexPairValue(const std::string& digits);

// ---- Test hooks (not exported) ----------------------------------------------------------------
// Replaces the tick source; nullptr restores the real one.
void SetTickSourceForTests(uint32_t (*source)());
// Unloads and reloads the record, as if the library had been loaded anew.
void ReloadForTests();
// Makes the next worker thread fail to start.
void FailNextWorkerStartForTests();
// The size of the pieces the last request that read a GET body read it in (its buffer's size).
uint32_t LastReadPieceForTests();

}  // namespace zubi
