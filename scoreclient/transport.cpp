// The HTTP layer over libcurl. Each transfer runs on a private multi handle that the caller
// drives, so that a GET can stop after its headers, wait while another request runs, and have
// its body read piece by piece later, as the request procedure expects.
#include "transport.h"

#include <curl/curl.h>

#include <chrono>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

namespace zubi {

namespace {

std::mutex g_settingsMutex;
TransportSettings g_settings;

int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One transfer on its own multi handle. It ends by its deadline, whatever the server does.
class Transfer {
 public:
  Transfer(int64_t deadline, const std::atomic<bool>* stop)
      : settings_(GetTransportSettings()), deadline_(deadline), stop_(stop) {
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
  }
  ~Transfer() {
    if (multi_ && easy_ && added_) curl_multi_remove_handle(multi_, easy_);
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    if (redirect_) curl_slist_free_all(redirect_);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  bool Ok() const { return easy_ && multi_; }

  // Options common to every request. Direct access: no proxy.
  bool Prepare(const std::string& url, const std::string& agent) {
    if (!Ok()) return false;
    bool ok = curl_easy_setopt(easy_, CURLOPT_URL, url.c_str()) == CURLE_OK;
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_PROXY, "");
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connectTimeoutMillis));
    // The whole transfer, from its start, besides the loop's own look at the deadline.
    int64_t left = deadline_ - NowMillis();
    curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(left > 1 ? left : 1));
    if (!agent.empty()) curl_easy_setopt(easy_, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    if (settings_.redirectAllToLoopbackPort != 0) {
      std::string rule = "::127.0.0.1:" + std::to_string(settings_.redirectAllToLoopbackPort);
      redirect_ = curl_slist_append(nullptr, rule.c_str());
      curl_easy_setopt(easy_, CURLOPT_CONNECT_TO, redirect_);
    }
    return ok;
  }

  CURL* Easy() { return easy_; }

  // Body bytes go to a file (download), at most kMaxReplyBytes of them, or into the pending
  // buffer (GET), which its reader empties.
  void BodyToFile(FILE* file) { file_ = file; }

  bool Start() {
    if (!Ok()) return false;
    if (NowMillis() >= deadline_ || Stopped()) {
      // No time is left: nothing is sent.
      EndTimedOut();
      return true;
    }
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return false;
    added_ = true;
    lastData_ = NowMillis();
    return true;
  }

  // Drives the transfer until stop() holds or it has ended. Returns false when it has ended.
  template <typename Stop>
  bool RunUntil(Stop stop) {
    int64_t waitStart = NowMillis();
    while (!done_) {
      int running = 0;
      curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
          done_ = true;
          result_ = msg->data.result;
        }
      }
      if (done_) break;
      // The deadline first: a server that always has more data must not keep it going. A
      // transfer told to stop ends as if its deadline had come.
      int64_t now = NowMillis();
      if (now >= deadline_ || Stopped()) {
        EndTimedOut();
        break;
      }
      if (stop()) return true;
      int64_t quietSince = lastData_ > waitStart ? lastData_ : waitStart;
      if (now - quietSince > settings_.idleTimeoutMillis) {
        EndTimedOut();
        break;
      }
      curl_multi_poll(multi_, nullptr, 0, 50, nullptr);
    }
    return false;
  }

  void RunToEnd() {
    RunUntil([] { return false; });
  }

  bool Done() const { return done_; }
  CURLcode Result() const { return result_; }
  // Ended by a time limit: the deadline, the idle time-out or libcurl's own.
  bool TimedOut() const { return done_ && result_ == CURLE_OPERATION_TIMEDOUT; }
  bool WriteFailed() const { return writeFailed_; }
  bool FinalHeaders() const { return finalHeaders_; }
  // A reply came, and the header block it began last has ended: it was not cut inside its
  // headers.
  bool HeadersEnded() const { return statusLines_ && !blockOpen_; }
  long ResponseCode() {
    long code = 0;
    if (curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK) return 0;
    return code;
  }
  std::string& Pending() { return pending_; }

 private:
  // "HTTP/" and a version digit: the start of every status line HTTP has. libcurl would take
  // any line beginning "http/" in any case as an HTTP/1.0 200, whatever followed.
  static bool IsStatusLine(const char* data, size_t n) {
    return n > 5 && std::memcmp(data, "HTTP/", 5) == 0 && data[5] >= '0' && data[5] <= '9';
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    t->lastData_ = NowMillis();
    // After the final headers come only the trailers of a chunked body.
    if (t->finalHeaders_) return n;
    if (n <= 2 && (n == 0 || data[0] == '\r' || data[0] == '\n')) {
      t->blockOpen_ = false;
      // End of a header block: final unless it is an interim reply or a redirect that is followed.
      long code = t->ResponseCode();
      bool redirect = false;
      if (code >= 300 && code < 400) {
        char* location = nullptr;
        curl_easy_getinfo(t->easy_, CURLINFO_REDIRECT_URL, &location);
        redirect = location != nullptr;
      }
      if (code >= 200 && !redirect) t->finalHeaders_ = true;
      return n;
    }
    if (!t->blockOpen_) {
      // The first line of a header block is its status line: one that is not HTTP's ends the
      // transfer (with a write error).
      if (!IsStatusLine(data, n)) return 0;
      t->blockOpen_ = true;
      t->statusLines_ = true;
    }
    return n;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<Transfer*>(self);
    size_t n = size * count;
    t->lastData_ = NowMillis();
    if (t->file_) {
      if (n > kMaxReplyBytes - t->written_) {
        t->writeFailed_ = true;  // too long: nothing past the limit is written
        return 0;
      }
      t->written_ += n;
      if (n != 0 && std::fwrite(data, 1, n, t->file_) != n) {
        t->writeFailed_ = true;
        return 0;  // ends the transfer with a write error
      }
      return n;
    }
    t->pending_.append(data, n);
    return n;
  }

  void EndTimedOut() {
    done_ = true;
    result_ = CURLE_OPERATION_TIMEDOUT;
  }

  bool Stopped() const { return stop_ && stop_->load(); }

  TransportSettings settings_;
  int64_t deadline_;
  const std::atomic<bool>* stop_;
  uint64_t written_ = 0;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* redirect_ = nullptr;
  bool added_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  bool finalHeaders_ = false;
  bool statusLines_ = false;  // a status line has come
  bool blockOpen_ = false;    // inside a header block: its status line came, its end not yet
  bool writeFailed_ = false;
  FILE* file_ = nullptr;
  std::string pending_;
  int64_t lastData_ = 0;
};

}  // namespace

struct InternetSession {
  std::string agent;
  int64_t deadline;
  const std::atomic<bool>* stop;
};

struct UrlHandle {
  UrlHandle(int64_t deadline, const std::atomic<bool>* stop) : transfer(deadline, stop) {}
  Transfer transfer;
  size_t readPos = 0;
};

struct Connection {
  InternetSession* session;
  std::string host;
  int port;
};

struct HttpRequest {
  std::string agent;
  int64_t deadline = 0;
  const std::atomic<bool>* stop = nullptr;
  std::string url;
  std::string verb;
  bool http10 = false;
  bool sent = false;
  long status = 0;
  curl_off_t contentLength = -1;
};

TransportSettings GetTransportSettings() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  return g_settings;
}

void SetTransportSettingsForTests(const TransportSettings& settings) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_settings = settings;
}

void TransportGlobalInit() { curl_global_init(CURL_GLOBAL_DEFAULT); }
void TransportGlobalCleanup() { curl_global_cleanup(); }

int64_t SteadyMillis() { return NowMillis(); }

bool UrlDownloadToFile(const std::string& url, const std::string& file, int64_t deadline,
                       const std::atomic<bool>* stop) {
  FILE* out = std::fopen(file.c_str(), "wb");
  if (!out) return false;
  bool ok = false;
  {
    Transfer t(deadline, stop);
    if (t.Prepare(url, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)")) {
      t.BodyToFile(out);
      if (t.Start()) {
        t.RunToEnd();
        long code = t.ResponseCode();
        ok = t.Result() == CURLE_OK && !t.WriteFailed() && t.HeadersEnded() && code >= 200 &&
             code < 300;
      }
    }
  }
  if (std::fclose(out) != 0) ok = false;
  if (!ok) ::unlink(file.c_str());
  return ok;
}

InternetSession* InternetOpen(const std::string& agent, int64_t deadline, const std::atomic<bool>* stop) {
  if (GetTransportSettings().failInternetOpen) return nullptr;
  return new (std::nothrow) InternetSession{agent, deadline, stop};
}

UrlHandle* InternetOpenUrl(InternetSession* session, const std::string& url) {
  if (!session) return nullptr;
  auto* h = new (std::nothrow) UrlHandle(session->deadline, session->stop);
  if (!h) return nullptr;
  Transfer& t = h->transfer;
  if (!t.Prepare(url, session->agent) || !t.Start()) {
    delete h;
    return nullptr;
  }
  // The request goes out now; wait for the reply to begin.
  t.RunUntil([&t] { return t.FinalHeaders() || !t.Pending().empty(); });
  if (t.Done() && (!t.HeadersEnded() || (t.Result() != CURLE_OK && !t.FinalHeaders()))) {
    delete h;  // no HTTP reply, or one whose headers never ended (cut, or cut by a time limit)
    return nullptr;
  }
  return h;
}

bool InternetReadFile(UrlHandle* handle, void* buffer, uint32_t size, uint32_t* read) {
  *read = 0;
  if (!handle) return false;
  Transfer& t = handle->transfer;
  std::string& pending = t.Pending();
  if (handle->readPos >= pending.size()) {
    pending.clear();
    handle->readPos = 0;
    t.RunUntil([&t] { return !t.Pending().empty(); });
  }
  size_t available = pending.size() - handle->readPos;
  if (available == 0) {
    // The body has ended: cleanly, or with an error.
    return t.Result() == CURLE_OK;
  }
  size_t n = available < size ? available : size;
  std::memcpy(buffer, pending.data() + handle->readPos, n);
  handle->readPos += n;
  *read = static_cast<uint32_t>(n);
  return true;
}

bool InternetTimedOut(UrlHandle* handle) { return handle && handle->transfer.TimedOut(); }

Connection* InternetConnect(InternetSession* session, const std::string& host, int port) {
  if (!session || host.empty()) return nullptr;
  return new (std::nothrow) Connection{session, host, port};
}

HttpRequest* HttpOpenRequest(Connection* connection, const std::string& verb,
                             const std::string& objectName, const std::string& version) {
  if (!connection) return nullptr;
  auto* r = new (std::nothrow) HttpRequest;
  if (!r) return nullptr;
  r->agent = connection->session->agent;
  r->deadline = connection->session->deadline;
  r->stop = connection->session->stop;
  r->url = "http://" + connection->host + ":" + std::to_string(connection->port) + "/" + objectName;
  r->verb = verb;
  r->http10 = version == "http/1.0" || version == "HTTP/1.0";
  return r;
}

bool HttpSendRequest(HttpRequest* request) {
  if (!request) return false;
  Transfer t(request->deadline, request->stop);
  if (!t.Prepare(request->url, request->agent)) return false;
  CURL* e = t.Easy();
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  if (request->verb == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (request->verb != "GET") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request->verb.c_str());
  }
  if (request->http10) curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  if (!t.Start()) return false;
  t.RunToEnd();
  long code = t.ResponseCode();
  // No reply, or one whose headers never ended, is a request that failed.
  if (!t.HeadersEnded() || (t.Result() != CURLE_OK && !t.FinalHeaders())) return false;
  request->sent = true;
  request->status = code;
  curl_off_t length = -1;
  if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
    request->contentLength = length;
  }
  return true;
}

bool HttpQueryStatusCode(HttpRequest* request, uint32_t* value) {
  if (!request || !request->sent || request->status <= 0) return false;
  *value = static_cast<uint32_t>(request->status);
  return true;
}

bool HttpQueryContentLength(HttpRequest* request, uint32_t* value) {
  if (!request || !request->sent || request->contentLength < 0 ||
      request->contentLength > static_cast<curl_off_t>(UINT32_MAX)) {
    return false;
  }
  *value = static_cast<uint32_t>(request->contentLength);
  return true;
}

void InternetCloseHandle(HttpRequest* handle) { delete handle; }
void InternetCloseHandle(Connection* handle) { delete handle; }
void InternetCloseHandle(UrlHandle* handle) { delete handle; }
void InternetCloseHandle(InternetSession* handle) { delete handle; }

}  // namespace zubi
