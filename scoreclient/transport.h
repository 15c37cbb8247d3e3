// A small HTTP layer over libcurl with the calls the request procedure makes: a URL download
// into a file, and an internet session with a GET whose body is read in pieces, a connection
// to a host and a HEAD request whose status and content length can be queried.
//
// Every transfer has time-outs, so that a server that accepts and never answers ends the call
// in a failure: one for the connection and one for a while without any data.
#pragma once

#include <cstdint>
#include <string>

namespace zubi {

// Real values: a connection within 15 s, and never 20 s without data.
constexpr int kConnectTimeoutMillis = 15000;
constexpr int kIdleTimeoutMillis = 20000;

struct TransportSettings {
  int connectTimeoutMillis = kConnectTimeoutMillis;
  int idleTimeoutMillis = kIdleTimeoutMillis;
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

// Downloads the URL into the file. True only when the server answered with a 2xx status and the
// whole body was written; the file is removed on failure.
bool UrlDownloadToFile(const std::string& url, const std::string& file);

struct InternetSession;
struct UrlHandle;
struct Connection;
struct HttpRequest;

InternetSession* InternetOpen(const std::string& agent);  // nullptr on failure
// Sends the GET request for the URL; returns once the reply's headers (or its first data) have
// come. nullptr when no HTTP reply came at all.
UrlHandle* InternetOpenUrl(InternetSession* session, const std::string& url);
// Reads up to size bytes of the body. False on failure; *read = 0 ends the body.
bool InternetReadFile(UrlHandle* handle, void* buffer, uint32_t size, uint32_t* read);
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
