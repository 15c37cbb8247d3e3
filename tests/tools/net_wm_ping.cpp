// Pings a window as a desktop does to find the windows that stopped answering (_NET_WM_PING, a
// client message that the window's program must send back to the root window), a ping every
// INTERVAL-MS for SECONDS, then waits half a second for late answers.
//   usage: net_wm_ping WINDOW-ID SECONDS INTERVAL-MS
// Prints "ready" once it is connected, as it starts pinging, and at the end one line: "pings N
// answered M slowest MS", where MS is the longest a ping waited for its answer (a ping never
// answered waited until the end).
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

long NowMillis() {
  using namespace std::chrono;
  return static_cast<long>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WINDOW-ID SECONDS INTERVAL-MS\n", argv[0]);
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const long interval = std::atol(argv[3]);
  Display* display = XOpenDisplay(nullptr);
  if (!display || !window || interval <= 0) {
    std::fprintf(stderr, "net_wm_ping: no display, or no window\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);  // the answers come to the root window
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(display, "_NET_WM_PING", False);

  std::printf("ready\n");
  std::fflush(stdout);
  const long pingUntil = NowMillis() + static_cast<long>(std::atof(argv[2]) * 1000);
  std::map<long, long> sentAt;  // by the ping's stamp
  long answered = 0, slowest = 0, nextPing = NowMillis(), stamp = 0;
  const long end = pingUntil + 500;
  for (long now = NowMillis(); now < end; now = NowMillis()) {
    if (now >= nextPing && now < pingUntil) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = window;
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(ping);
      e.xclient.data.l[1] = ++stamp;
      e.xclient.data.l[2] = static_cast<long>(window);
      XSendEvent(display, window, False, NoEventMask, &e);
      XFlush(display);
      sentAt[stamp] = now;
      nextPing += interval;
    }
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type != ClientMessage || e.xclient.message_type != protocols ||
          static_cast<Atom>(e.xclient.data.l[0]) != ping ||
          static_cast<Window>(e.xclient.data.l[2]) != window)
        continue;
      auto it = sentAt.find(e.xclient.data.l[1]);
      if (it == sentAt.end()) continue;
      ++answered;
      if (NowMillis() - it->second > slowest) slowest = NowMillis() - it->second;
      sentAt.erase(it);
    }
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    poll(&p, 1, 5);
  }
  for (const auto& unanswered : sentAt)
    if (end - unanswered.second > slowest) slowest = end - unanswered.second;
  std::printf("pings %ld answered %ld slowest %ld\n", stamp, answered, slowest);
  XCloseDisplay(display);
  return 0;
}
