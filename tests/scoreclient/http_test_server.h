// A small HTTP server on 127.0.0.1 for the score-client tests: it listens on a free port in a
// thread of the test program, records every request, and answers as the test tells it to
// (normally, with an error status, with garbage, slowly, cut short, never, a byte at a time,
// or without end).
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testhttp {

struct Request {
  std::string method;   // "GET", "HEAD"
  std::string target;   // "/scores/..."
  std::string version;  // "HTTP/1.1"
  std::string host;     // the Host header
  std::string userAgent;
};

struct Reply {
  enum Mode {
    Normal,     // status, headers, body
    Garbage,    // bytes that are not HTTP, then close
    Never,      // accept, read the request, never answer
    Truncated,  // a content length 100 bytes longer than the body that is sent, then close
    NoLength,   // no Content-Length: the body ends when the connection closes
    Trickle,    // the body's length announced, then one byte of it after each pieceDelayMillis
    Endless,    // a chunked body sent as fast as the client reads, up to kEndlessBytes
    EndlessHeaders,  // the status line, then one more header line after each pieceDelayMillis
    HeadersCut,      // the status line and some header lines, then close before their end
  };
  // Far past any limit of the client, yet a bound, so that a client without one cannot fill
  // the disk of the machine that runs the tests.
  static constexpr size_t kEndlessBytes = size_t{64} << 20;
  int status = 200;
  std::string body;
  Mode mode = Normal;
  int delayMillis = 0;       // before anything is sent
  int pieceDelayMillis = 0;  // slowly: the body in 8 pieces with this pause before each
                             // (Trickle, EndlessHeaders: the pause before each byte or line)
  std::string statusLine;    // instead of "HTTP/1.1 <status> Whatever" when not empty
  int64_t contentLength = -1;  // the Content-Length said instead of the body's (Normal)
};

inline Reply Ok(std::string body) {
  Reply r;
  r.body = std::move(body);
  return r;
}
inline Reply Status(int status, std::string body = "<html>error page</html>") {
  Reply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}
inline Reply WithMode(Reply::Mode mode, std::string body = "") {
  Reply r;
  r.mode = mode;
  r.body = std::move(body);
  return r;
}
// A reply whose status line is the given text (HTTP's or not), with a body.
inline Reply StatusLine(std::string line, std::string body) {
  Reply r = Ok(std::move(body));
  r.statusLine = std::move(line);
  return r;
}
// A body that comes one byte after each pause, so that no idle time-out ever fires.
inline Reply Trickling(int pauseMillis, size_t length = 100) {
  Reply r = WithMode(Reply::Trickle, std::string(length, 't'));
  r.pieceDelayMillis = pauseMillis;
  return r;
}

// index: the number of the request since the server started, from 0.
using Handler = std::function<Reply(const Request& request, int index)>;

class Server {
 public:
  Server() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listen_, 64);
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    handler_ = [](const Request&, int) { return Ok("ok"); };
    acceptor_ = std::thread([this] { AcceptLoop(); });
  }

  ~Server() {
    stop_.store(true);
    acceptor_.join();
    std::vector<std::thread> connections;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      connections.swap(connections_);
    }
    for (std::thread& t : connections) t.join();
    ::close(listen_);
  }

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  int Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The base address the game would be given: http:// + host:port + /scores.
  std::string BaseUrl() const { return "http://" + Address() + "/scores"; }

  void SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    handler_ = std::move(handler);
  }
  void ReplyAlways(const Reply& reply) {
    SetHandler([reply](const Request&, int) { return reply; });
  }
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  // A port on 127.0.0.1 where nothing listens (it was free a moment ago).
  static int UnusedPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
  }

 private:
  void AcceptLoop() {
    while (!stop_.load()) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      connections_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  // Sleeps up to ms, in short steps; false when the server is stopping.
  bool Pause(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (stop_.load()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return !stop_.load();
  }

  static bool SendAll(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  // Sends while the client reads; false when it has gone or the server is stopping.
  bool SendWhileReading(int fd, const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      if (stop_.load()) return false;
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  static std::string Header(const std::string& head, const std::string& name) {
    size_t pos = 0;
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
      pos += 2;
      size_t colon = head.find(':', pos);
      size_t eol = head.find("\r\n", pos);
      if (colon == std::string::npos || eol == std::string::npos || colon > eol) continue;
      std::string key = head.substr(pos, colon - pos);
      std::string lower;
      for (char c : key) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      if (lower == name) {
        size_t v = colon + 1;
        while (v < eol && head[v] == ' ') ++v;
        return head.substr(v, eol - v);
      }
    }
    return std::string();
  }

  void Serve(int fd) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos && !stop_.load()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    if (head.find("\r\n\r\n") == std::string::npos) {
      ::close(fd);
      return;
    }
    Request req;
    size_t sp1 = head.find(' ');
    size_t sp2 = head.find(' ', sp1 + 1);
    size_t eol = head.find("\r\n");
    req.method = head.substr(0, sp1);
    req.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = head.substr(sp2 + 1, eol - sp2 - 1);
    req.host = Header(head, "host");
    req.userAgent = Header(head, "user-agent");
    Reply reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      int index = static_cast<int>(requests_.size());
      requests_.push_back(req);
      reply = handler_(req, index);
    }
    Respond(fd, req, reply);
    ::shutdown(fd, SHUT_WR);
    // Let the client read everything before the connection goes.
    for (int i = 0; i < 50 && !stop_.load(); ++i) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 10) > 0 && ::recv(fd, buf, sizeof buf, 0) <= 0) break;
    }
    ::close(fd);
  }

  void Respond(int fd, const Request& req, const Reply& reply) {
    if (reply.delayMillis > 0 && !Pause(reply.delayMillis)) return;
    if (reply.mode == Reply::Never) {
      Pause(1000 * 3600);
      return;
    }
    if (reply.mode == Reply::Garbage) {
      SendAll(fd, "\x01\x02 this is not a web server\r\n\r\nat all\r\n");
      return;
    }
    std::string head = reply.statusLine.empty()
                           ? "HTTP/1.1 " + std::to_string(reply.status) + " Whatever"
                           : reply.statusLine;
    head += "\r\nContent-Type: text/plain\r\nConnection: close\r\n";
    if (reply.mode == Reply::HeadersCut) {
      SendAll(fd, head);
      return;
    }
    if (reply.mode == Reply::EndlessHeaders) {
      if (!SendAll(fd, head)) return;
      for (int i = 0; Pause(reply.pieceDelayMillis); ++i) {
        if (!SendWhileReading(fd, "X-More-" + std::to_string(i) + ": yes\r\n")) return;
      }
      return;
    }
    if (reply.mode == Reply::Endless) {
      if (!SendAll(fd, head + "Transfer-Encoding: chunked\r\n\r\n") || req.method == "HEAD") return;
      const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
      for (size_t sent = 0; sent < Reply::kEndlessBytes; sent += 0x10000) {
        if (!SendWhileReading(fd, chunk)) return;
      }
      SendWhileReading(fd, "0\r\n\r\n");
      return;
    }
    if (reply.mode == Reply::Truncated) {
      head += "Content-Length: " + std::to_string(reply.body.size() + 100) + "\r\n";
    } else if (reply.contentLength >= 0) {
      head += "Content-Length: " + std::to_string(reply.contentLength) + "\r\n";
    } else if (reply.mode != Reply::NoLength) {
      head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    head += "\r\n";
    if (!SendAll(fd, head) || req.method == "HEAD") return;
    if (reply.mode == Reply::Trickle) {
      for (char c : reply.body) {
        if (!Pause(reply.pieceDelayMillis) || !SendWhileReading(fd, std::string(1, c))) return;
      }
      return;
    }
    if (reply.pieceDelayMillis <= 0) {
      SendAll(fd, reply.body);
      return;
    }
    size_t piece = reply.body.size() / 8 + 1;
    for (size_t pos = 0; pos < reply.body.size(); pos += piece) {
      if (!Pause(reply.pieceDelayMillis)) return;
      if (!SendAll(fd, reply.body.substr(pos, piece))) return;
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  Handler handler_;
  std::vector<Request> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

// An RC4 of our own for the tests, to check the library against: upper-case hexadecimal.
inline std::string Rc4Hex(const std::string& text, const std::string& key) {
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<uint8_t>(i);
  for (int i = 0, j = 0; i < 256; ++i) {
    int k = key.empty() ? 0 : static_cast<uint8_t>(key[i % key.size()]);
    j = (j + s[i] + k) & 255;
    std::swap(s[i], s[j]);
  }
  std::string out;
  const char* digits = "0123456789ABCDEF";
  int i = 0, j = 0;
  for (unsigned char c : text) {
    i = (i + 1) & 255;
    j = (j + s[i]) & 255;
    std::swap(s[i], s[j]);
    uint8_t x = static_cast<uint8_t>(c ^ s[(s[i] + s[j]) & 255]);
    out += digits[x >> 4];
    out += digits[x & 15];
  }
  return out;
}

// The inverse, for reading what a client sent (valid upper-case hexadecimal only).
inline std::string Rc4FromHex(const std::string& hex, const std::string& key) {
  std::string bytes;
  for (size_t p = 0; p + 1 < hex.size(); p += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(p, 2), nullptr, 16));
  }
  // RC4 is its own inverse: encrypt the cipher bytes and read the hex back.
  std::string plainHex = Rc4Hex(bytes, key);
  std::string out;
  for (size_t p = 0; p + 1 < plainHex.size(); p += 2) {
    out += static_cast<char>(std::stoi(plainHex.substr(p, 2), nullptr, 16));
  }
  return out;
}

}  // namespace testhttp
