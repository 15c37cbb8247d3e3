// A small HTTP layer over libcurl with the calls the request procedure makes: a URL download
// into a file, and an internet session with a GET whose body is read in pieces, a connection
// to a host and a HEAD request whose status and content length can be queried.
//
// Every transfer has time-outs, so that a server that accepts and never answers ends the call
// in a failure: one for the connection and one for a while without any data. Besides them, a
// request as a whole has a time limit that its steps share (a server that sends a byte now and
// then still ends it), and a reply has a size limit.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace zubi {

// Real values: a connection within 15 s, and never 20 s without data.
constexpr int kConnectTimeoutMillis = 15000;
constexpr int kIdleTimeoutMillis = 20000;
// A whole request, every step of it, ends within 60 s of its start; its first step, the
// download, has the first 30 s of them, so that the GET + HEAD path keeps a share of its own.
#ifndef ZUBI_SHORT_LIMITS_FOR_TESTS
constexpr int kRequestLimitMillis = 60000;
constexpr int kDownloadLimitMillis = 30000;
#else
// The build for the game's tests only (libzubi-testlimits.so): 1.5 s and 0.5 s.
constexpr int kRequestLimitMillis = 1500;
constexpr int kDownloadLimitMillis = 500;
#endif
// The largest reply taken: 1 MiB, far above the largest honest one (10,000 lines of a score
// table). A longer one is a failure, and no more than this is ever written to a cache file.
constexpr uint64_t kMaxReplyBytes = uint64_t{1} << 20;

struct TransportSettings {
  int connectTimeoutMillis = kConnectTimeoutMillis;
  int idleTimeoutMillis = kIdleTimeoutMillis;
  int requestLimitMillis = kRequestLimitMillis;
  int downloadLimitMillis = kDownloadLimitMillis;
  // Tests: when not 0, every connection goes to 127.0.0.1 at this port, whatever the host and
  // port of the URL (so the port-80 connection of the HEAD request reaches a test server).
  int redirectAllToLoopbackPort = 0;
  // Tests: the internet session cannot be opened.
  bool failInternetOpen = false;
};
TransportSettings GetTransportSettings();
void SetTransportSettingsForTests(const TransportSettings& settings);

void TransportGlobalInit();
void TransportGlobalCleanup();

// Milliseconds of a steady clock; the deadlines below are told in it.
int64_t SteadyMillis();

// Every transfer below also ends, as if its deadline had come, as soon as *stop is true (when a
// stop flag is given): within one of its waits for the network, 50 ms at most.

// Downloads the URL into the file. True only when the server answered with a 2xx status and the
// whole body was written by the deadline, and it is no longer than kMaxReplyBytes (no more than
// that is ever written); the file is removed on failure.
bool UrlDownloadToFile(const std::string& url, const std::string& file, int64_t deadline,
                       const std::atomic<bool>* stop = nullptr);

struct InternetSession;
struct UrlHandle;
struct Connection;
struct HttpRequest;

// nullptr on failure. Every transfer of the session ends by the deadline: one that has not
// ended by then fails as a time-out (and so does one that is told to stop).
InternetSession* InternetOpen(const std::string& agent, int64_t deadline,
                              const std::atomic<bool>* stop = nullptr);
// Sends the GET request for the URL; returns once the reply's headers (or its first data) have
// come. nullptr when no HTTP reply came at all, or its headers never ended.
UrlHandle* InternetOpenUrl(InternetSession* session, const std::string& url);
// Reads up to size bytes of the body. False on failure; *read = 0 ends the body.
bool InternetReadFile(UrlHandle* handle, void* buffer, uint32_t size, uint32_t* read);
// True when the GET ended on a time limit (the session's deadline or the idle time-out).
bool InternetTimedOut(UrlHandle* handle);
Connection* InternetConnect(InternetSession* session, const std::string& host, int port);
HttpRequest* HttpOpenRequest(Connection* connection, const std::string& verb,
                             const std::string& objectName, const std::string& version);
bool HttpSendRequest(HttpRequest* request);
// Leave *value unchanged on failure.
bool HttpQueryStatusCode(HttpRequest* request, uint32_t* value);
bool HttpQueryContentLength(HttpRequest* request, uint32_t* value);

void InternetCloseHandle(HttpRequest* handle);
void InternetCloseHandle(Connection* handle);
void InternetCloseHandle(UrlHandle* handle);
void InternetCloseHandle(InternetSession* handle);

}  // namespace zubi
