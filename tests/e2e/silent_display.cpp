// An X display on TCP that takes connections and never answers them, as a host behind a stale
// `ssh -X` forward or a firewall that lets the connection in does: listens on 127.0.0.1 at the
// first free port from 6000 + 60, prints the display's name (127.0.0.1:N) and keeps every
// connection open without a word until its standard input ends.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return 1;
  int number = 60;
  for (;; ++number) {
    if (number > 200) return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(6000 + number));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
  }
  if (listen(listener, 16) != 0) return 1;
  std::printf("127.0.0.1:%d\n", number);
  std::fflush(stdout);
  std::vector<int> held;
  for (;;) {
    pollfd fds[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) return 1;
    if (fds[1].revents) {
      char c;
      if (read(STDIN_FILENO, &c, 1) <= 0) return 0;
    }
    if (fds[0].revents & POLLIN) {
      const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) held.push_back(c);
    }
  }
}
