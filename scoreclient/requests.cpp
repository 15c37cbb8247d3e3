// The request engine: one procedure that fetches a request into its channel's cache file,
// run on a worker thread for the queue and on the caller's thread for a direct send.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

#include "transport.h"
#include "zubi_internal.h"

namespace zubi {

const char* const kThreadedCacheFile = "CacheFileZUBI.txt";
const char* const kDirectCacheFile = "CacheFileZUBI_NT.txt";

namespace {

const char* const kAgent =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; es-ES; rv:1.7.8) Gecko/20050511 Firefox/1.0.4";
constexpr int kHttpPort = 80;
constexpr uint32_t kDefaultPiece = 4096;

bool g_failNextWorkerStart = false;
std::atomic<uint32_t> g_lastReadPiece{0};

std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t at = s.find(from, pos);
    if (at == std::string::npos) break;
    out.append(s, pos, at - pos);
    out += to;
    pos = at + from.size();
  }
  out.append(s, pos, std::string::npos);
  return out;
}

// Everything the request procedure opened, closed on every way out.
struct Handles {
  InternetSession* session = nullptr;
  UrlHandle* url = nullptr;
  Connection* connection = nullptr;
  HttpRequest* head = nullptr;
  unsigned char* buffer = nullptr;
  FILE* file = nullptr;
  ~Handles() {
    if (file) std::fclose(file);
    std::free(buffer);
    InternetCloseHandle(head);
    InternetCloseHandle(connection);
    InternetCloseHandle(url);
    InternetCloseHandle(session);
  }
};

// Blanks in the request are sent as "%20"; the URL is server + "/" + request.
void PrepareChannel(const std::string& request, std::string server, std::string* url,
                    std::string* host) {
  if (server.empty()) server = State().Server;
  *url = server + "/" + ReplaceAll(request, " ", "%20");
  *host = HostOfUrl(*url);
}

}  // namespace

std::string HostOfUrl(const std::string& url) {
  size_t slash = url.size() > 7 ? url.find('/', 7) : std::string::npos;
  if (slash == std::string::npos) return std::string();
  return ReplaceAll(url.substr(0, slash), "http://", "");
}

int32_t RunRequest(const std::string& url, const std::string& host, const std::string& cacheFile,
                   const std::atomic<bool>* stop) {
  // The state is kept here and handed to the channel's status word only when the procedure has
  // ended, so the caller never sees a final state while the cache file is still being written.
  int32_t s = 1;
  // Whatever the server does, the request ends by its deadline; the download step has a share
  // of the time, and the GET + HEAD path the rest.
  const TransportSettings limits = GetTransportSettings();
  const int64_t start = SteadyMillis();
  const int64_t deadline = start + limits.requestLimitMillis;
  const int64_t downloadDeadline =
      start + std::min(limits.downloadLimitMillis, limits.requestLimitMillis);
  ::unlink(cacheFile.c_str());
  if (UrlDownloadToFile(url, cacheFile, downloadDeadline, stop)) return 2;

  Handles h;
  h.session = InternetOpen(kAgent, deadline, stop);
  if (!h.session) return 3;
  // The GET goes out now, before the HEAD request; its body is the one kept.
  h.url = InternetOpenUrl(h.session, url);
  if (!h.url) return 4;
  h.connection = InternetConnect(h.session, host, kHttpPort);
  if (!h.connection) return 4;
  std::string objectName = ReplaceAll(url, "http://" + host + "/", "");
  h.head = HttpOpenRequest(h.connection, "HEAD", objectName, "http/1.0");
  if (!h.head || !HttpSendRequest(h.head)) return 4;

  // Vetting: one value serves both queries; a failure is noted and the body is read anyway.
  uint32_t v = 0;
  if (!HttpQueryStatusCode(h.head, &v)) s = 5;
  if (v != 200) s = 5;
  if (!HttpQueryContentLength(h.head, &v)) s = 5;

  // The pieces are as long as the content length said, but a reply is never longer than the
  // largest one taken: a claim beyond it reserves no more.
  uint32_t piece = v != 0 ? v : kDefaultPiece;
  if (piece > kMaxReplyBytes) piece = static_cast<uint32_t>(kMaxReplyBytes);
  g_lastReadPiece.store(piece);
  h.buffer = static_cast<unsigned char*>(std::calloc(piece, 1));
  if (!h.buffer) return 6;
  h.file = std::fopen(cacheFile.c_str(), "wb");
  if (!h.file) return 6;
  uint64_t written = 0;
  for (;;) {
    uint32_t got = 0;
    if (!InternetReadFile(h.url, h.buffer, piece, &got)) {
      // A body cut short by the time limit leaves nothing behind; another failed read leaves
      // what was written.
      if (InternetTimedOut(h.url)) ::unlink(cacheFile.c_str());
      return 6;
    }
    if (got == 0) break;
    // A reply longer than any honest one is a failure, and the part written so far goes.
    if (got > kMaxReplyBytes - written) {
      ::unlink(cacheFile.c_str());
      return 6;
    }
    written += got;
    // A piece that cannot be written would leave a short reply: a local error, not a success.
    if (std::fwrite(h.buffer, 1, got, h.file) != got) return 6;
  }
  FILE* file = h.file;
  h.file = nullptr;
  if (std::fclose(file) != 0) return 6;

  if (s == 1) return 2;
  ::unlink(cacheFile.c_str());
  return s;
}

int32_t StartThreadedRequest(const std::string& request, const std::string& server) {
  Record& r = State();
  if (r.ThreadedStatus.load() == 1) return kBusy;
  r.ThreadedStatus.store(1);
  PrepareChannel(request, server, &r.ThreadedUrl, &r.ThreadedHost);

  ReleaseWorkers(r, false);
  auto ended = std::make_shared<std::atomic<bool>>(false);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int32_t>* status = &r.ThreadedStatus;
  try {
    if (g_failNextWorkerStart) {
      g_failNextWorkerStart = false;
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    // The worker has its own copies of the URL, the host and the file name.
    std::thread worker([url = r.ThreadedUrl, host = r.ThreadedHost, status, ended, stop] {
      int32_t s = RunRequest(url, host, kThreadedCacheFile, stop.get());
      status->store(s);
      ended->store(true);
    });
    r.Workers.push_back(Worker{std::move(worker), ended, stop});
  } catch (const std::exception&) {
    // No worker: the command ends at once instead of holding the channel for ever.
    r.ThreadedStatus.store(6);
  }
  return kStarted;
}

int32_t StartDirectRequest(const std::string& request, const std::string& server) {
  Record& r = State();
  if (r.DirectStatus == 1) return kBusy;
  r.DirectStatus = 1;
  PrepareChannel(request, server, &r.DirectUrl, &r.DirectHost);
  r.DirectStatus = RunRequest(r.DirectUrl, r.DirectHost, kDirectCacheFile);
  return kStarted;
}

int32_t GetThreadedStatus() { return State().ThreadedStatus.load(); }
int32_t GetDirectStatus() { return State().DirectStatus; }

void ReleaseWorkers(Record& r, bool unloading) {
  for (auto it = r.Workers.begin(); it != r.Workers.end();) {
    if (it->ended->load()) {
      it->thread.join();  // it has ended: this does not wait
      it = r.Workers.erase(it);
    } else if (unloading) {
      it->thread.detach();
      it = r.Workers.erase(it);
    } else {
      ++it;
    }
  }
}

void StopThreadedRequest(Record& r) {
  // At most one worker runs at a time (a new request starts only once the channel is free).
  for (Worker& w : r.Workers) {
    if (!w.ended->load()) w.stop->store(true);
  }
}

bool AnyWorkerRunning(const Record& r) {
  for (const Worker& w : r.Workers) {
    if (!w.ended->load()) return true;
  }
  return false;
}

void FailNextWorkerStartForTests() { g_failNextWorkerStart = true; }
uint32_t LastReadPieceForTests() { return g_lastReadPiece.load(); }

}  // namespace zubi
