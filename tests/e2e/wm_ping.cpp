// Measures how soon a window answers the window manager's ping (_NET_WM_PING), the way a window
// manager decides that a window "is not responding": a ping goes to the window every interval,
// the window's event loop sends it back to the root window, and the time each ping waited is
// recorded. A ping still unanswered counts for as long as it has waited.
//   wm_ping WINDOW_ID SECONDS [INTERVAL_MS]   (or until the file named by WM_PING_STOP exists)
// Prints one line: "pings=N answered=N max_ms=N median_ms=N p99_ms=N".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool StopFileThere() {
  const char* stop = std::getenv("WM_PING_STOP");
  if (stop == nullptr) return false;
  FILE* f = std::fopen(stop, "r");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: wm_ping WINDOW_ID SECONDS [INTERVAL_MS]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int64_t seconds = std::atoll(argv[2]);
  const int64_t interval = argc > 3 ? std::atoll(argv[3]) : 50;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "wm_ping: no display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(dpy);
  const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(dpy, "_NET_WM_PING", False);
  // The answer goes to the root window (with the structure or the substructure masks).
  XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);

  std::map<long, int64_t> outstanding;  // ping number -> sent at
  std::vector<int64_t> waited;
  long next = 1;
  int64_t worstOpen = 0;
  const int64_t end = NowMs() + seconds * 1000;
  int64_t nextPing = NowMs();
  while (NowMs() < end && !StopFileThere()) {
    const int64_t now = NowMs();
    if (now >= nextPing) {
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = window;
      e.xclient.message_type = protocols;
      e.xclient.format = 32;
      e.xclient.data.l[0] = static_cast<long>(ping);
      e.xclient.data.l[1] = next;  // the "time stamp" comes back unchanged: our ping number
      e.xclient.data.l[2] = static_cast<long>(window);
      XSendEvent(dpy, window, False, NoEventMask, &e);
      XFlush(dpy);
      outstanding[next++] = now;
      nextPing = now + interval;
    }
    while (XPending(dpy) > 0) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type != ClientMessage || static_cast<Atom>(e.xclient.data.l[0]) != ping) continue;
      if (static_cast<Window>(e.xclient.data.l[2]) != window) continue;
      auto it = outstanding.find(e.xclient.data.l[1]);
      if (it == outstanding.end()) continue;
      waited.push_back(NowMs() - it->second);
      outstanding.erase(it);
    }
    if (!outstanding.empty())
      worstOpen = std::max(worstOpen, NowMs() - outstanding.begin()->second);
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(5, nextPing - NowMs()))));
  }
  const std::size_t answered = waited.size();
  for (const auto& [n, sent] : outstanding) waited.push_back(NowMs() - sent);
  std::sort(waited.begin(), waited.end());
  const int64_t maxMs = std::max(waited.empty() ? 0 : waited.back(), worstOpen);
  const int64_t median = waited.empty() ? 0 : waited[waited.size() / 2];
  const int64_t p99 = waited.empty() ? 0 : waited[(waited.size() * 99) / 100];
  std::printf("pings=%zu answered=%zu max_ms=%lld median_ms=%lld p99_ms=%lld\n", waited.size(),
              answered, static_cast<long long>(maxMs), static_cast<long long>(median),
              static_cast<long long>(p99));
  XCloseDisplay(dpy);
  return 0;
}
