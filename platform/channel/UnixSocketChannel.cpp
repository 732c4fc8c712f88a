#include "platform/channel/UnixSocketChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

// The largest message is 65006 bytes. A datagram-style AF_UNIX send refuses anything larger than
// the sender's buffer (less a small header), and a non-blocking send fails while the buffer is
// full, so both ends ask for room for several bulk messages plus the keep-alives between them.
constexpr int kSocketBuffer = 4 * 65536;
constexpr std::size_t kLargestMessage = 65006;
constexpr int kBacklog = 8;

void setError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string errnoText(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

void closeFd(int fd) {
  if (fd >= 0) ::close(fd);
}

void setBuffers(int fd) {
  const int size = kSocketBuffer;
  ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

// True when the kernel granted a send buffer that takes a bulk message in one piece.
bool sendBufferTakesBulk(int fd) {
  int size = 0;
  socklen_t len = sizeof size;
  if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, &len) != 0) return false;
  return static_cast<std::size_t>(size) > kLargestMessage + 64;
}

bool makeAddress(const std::string& path, sockaddr_un* addr, std::string* error) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty()) {
    setError(error, "channel path is empty");
    return false;
  }
  if (path.size() >= sizeof addr->sun_path) {
    setError(error, "channel path is too long: " + path);
    return false;
  }
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

// The user id at the other end of a connected socket, or -1 when it cannot be told.
long peerUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return -1;
  return static_cast<long>(cred.uid);
}

// True when the peer of `fd` has closed its end (or shut down its writing side).
bool peerHungUp(int fd) {
  pollfd p{fd, POLLIN | POLLRDHUP, 0};
  if (::poll(&p, 1, 0) < 0) return false;
  return (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}

// True when at least one message waits to be read on `fd`.
bool messageWaiting(int fd) {
  uint8_t byte;
  return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The socket lives in a directory that only its user may enter: a directory that someone else
// owns (or a symlink that could be turned to point elsewhere) could let another user replace the
// socket under our feet.
bool prepareDirectory(const std::string& dir, std::string* error) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT) {
      setError(error, errnoText("cannot examine channel directory " + dir, errno));
      return false;
    }
    if (::mkdir(dir.c_str(), 0700) == 0) {
      // The umask may have taken bits away; the mode is meant to be exactly 0700.
      ::chmod(dir.c_str(), 0700);
    } else if (errno != EEXIST) {
      setError(error, errnoText("cannot create channel directory " + dir, errno));
      return false;
    }
    if (::lstat(dir.c_str(), &st) != 0) {
      setError(error, errnoText("cannot examine channel directory " + dir, errno));
      return false;
    }
  }
  if (!S_ISDIR(st.st_mode)) {
    setError(error, "channel directory " + dir + " is not a directory");
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    setError(error, "channel directory " + dir + " is owned by another user");
    return false;
  }
  return true;
}

enum class Probe { kFree, kStale, kLive, kRefused };

// Looks at what sits at `path` now: nothing, a socket file nobody listens on, a live server, or
// something we must not touch.
Probe probePath(const std::string& path, const sockaddr_un& addr, std::string* error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Probe::kFree;
    setError(error, errnoText("cannot examine channel path " + path, errno));
    return Probe::kRefused;
  }
  if (!S_ISSOCK(st.st_mode)) {
    setError(error, "channel path " + path + " exists and is not a socket");
    return Probe::kRefused;
  }
  // A connection attempt tells a live server from a leftover file. The live server drops this
  // connection when it finds it already closed.
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    setError(error, errnoText("cannot create socket", errno));
    return Probe::kRefused;
  }
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  } while (rc != 0 && errno == EINTR);
  const int err = rc == 0 ? 0 : errno;
  closeFd(fd);
  if (rc == 0 || err == EAGAIN || err == EINPROGRESS) {
    setError(error, "a server is already listening on " + path);
    return Probe::kLive;
  }
  if (err == ECONNREFUSED) return Probe::kStale;
  setError(error, errnoText("channel path " + path + " is in use", err));
  return Probe::kRefused;
}

}  // namespace

std::string DefaultChannelPath() {
  const char* pipe = std::getenv("OSMER_PIPE");
  if (pipe && *pipe) return pipe;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/piping";
  return "/tmp/piping-" + std::to_string(::geteuid()) + "/piping";
}

// ---------------------------------------------------------------------------------------------
// Server

std::unique_ptr<UnixSocketServer> UnixSocketServer::create(const std::string& path,
                                                           std::string* error) {
  sockaddr_un addr;
  if (!makeAddress(path, &addr, error)) return nullptr;
  if (!prepareDirectory(directoryOf(path), error)) return nullptr;

  switch (probePath(path, addr, error)) {
    case Probe::kFree:
      break;
    case Probe::kStale:
      if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        setError(error, errnoText("cannot remove stale socket " + path, errno));
        return nullptr;
      }
      break;
    case Probe::kLive:
    case Probe::kRefused:
      return nullptr;
  }

  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    setError(error, errnoText("cannot create socket", errno));
    return nullptr;
  }
  setBuffers(fd);
  if (!sendBufferTakesBulk(fd)) {
    closeFd(fd);
    setError(error, "the system refuses a socket buffer large enough for a bulk message");
    return nullptr;
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    const int err = errno;
    closeFd(fd);
    setError(error, errnoText("cannot bind " + path, err));
    return nullptr;
  }
  // Nobody can connect before listen(), so restricting the file here leaves no window.
  ::chmod(path.c_str(), 0600);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || ::listen(fd, kBacklog) != 0) {
    const int err = errno;
    ::unlink(path.c_str());
    closeFd(fd);
    setError(error, errnoText("cannot listen on " + path, err));
    return nullptr;
  }
  return std::unique_ptr<UnixSocketServer>(new UnixSocketServer(fd, path, st.st_dev, st.st_ino));
}

UnixSocketServer::UnixSocketServer(int listenFd, std::string path, dev_t dev, ino_t ino)
    : listenFd_(listenFd), path_(std::move(path)), dev_(dev), ino_(ino) {}

UnixSocketServer::~UnixSocketServer() {
  closeFd(clientFd_);
  closeFd(listenFd_);
  // Remove the file only when it is still ours, never a socket that replaced it.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
    ::unlink(path_.c_str());
  }
}

void UnixSocketServer::acceptPending() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN: nothing more waiting; anything else: try again on the next poll
    }
    // A connection whose peer has already closed without writing anything is a liveness probe of
    // a second server (or a tool that died at once); it must not take the only client place. A
    // tool that wrote its messages (a Finish, say) and left before this poll is the client: what
    // it wrote is read first.
    const bool leftEmpty = peerHungUp(fd) && !messageWaiting(fd);
    if (attached_ || gone_ || peerUid(fd) != static_cast<long>(::geteuid()) || leftEmpty) {
      closeFd(fd);
      continue;
    }
    setBuffers(fd);
    clientFd_ = fd;
    attached_ = true;
  }
}

void UnixSocketServer::dropClient() {
  closeFd(clientFd_);
  clientFd_ = -1;
  gone_ = true;
}

bool UnixSocketServer::tryConnect() {
  acceptPending();
  return attached_ && !gone_;
}

ssize_t UnixSocketServer::tryRead(uint8_t* buf, std::size_t cap) {
  acceptPending();
  if (clientFd_ < 0) return -1;
  // A reset only says that the client went away with messages of ours unread; what it wrote
  // before (a Finish, say) is still queued, so the read is repeated until the queue is empty.
  for (int resets = 0;;) {
    const ssize_t n = ::recv(clientFd_, buf, cap, MSG_DONTWAIT);
    if (n > 0) return n;
    if (n == 0) {
      // An empty message reads as 0 too; only a hang-up means the client is gone.
      if (!peerHungUp(clientFd_)) return 0;
      dropClient();
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (resets == 0) return 0;
      dropClient();
      return -1;
    }
    if (errno == ECONNRESET && resets++ == 0) continue;
    if (errno == ECONNRESET || errno == EPIPE || errno == ENOTCONN) dropClient();
    return -1;
  }
}

bool UnixSocketServer::write(const uint8_t* buf, std::size_t size) {
  if (clientFd_ < 0) return false;
  for (;;) {
    const ssize_t n = ::send(clientFd_, buf, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n) == size;
    if (errno == EINTR) continue;
    // A full buffer or a vanished client: the write failed. A vanished client is noticed by
    // tryRead once its last messages have been read, so none of them is lost here.
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Client

std::unique_ptr<UnixSocketClient> UnixSocketClient::open(const std::string& path,
                                                         std::string* error) {
  sockaddr_un addr;
  if (!makeAddress(path, &addr, error)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    setError(error, errnoText("cannot create socket", errno));
    return nullptr;
  }
  setBuffers(fd);
  int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  while (rc != 0 && errno == EINTR) {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EISCONN) rc = 0;  // the interrupted attempt completed meanwhile
  }
  if (rc != 0) {
    const int err = errno;
    closeFd(fd);
    setError(error, errnoText("cannot connect to " + path, err));
    return nullptr;
  }
  // The other end of the channel gets every frame and the whole configuration: it must be a
  // server of our own user, not one that someone else put at this path.
  if (peerUid(fd) != static_cast<long>(::geteuid())) {
    closeFd(fd);
    setError(error, "the server at " + path + " belongs to another user");
    return nullptr;
  }
  return std::unique_ptr<UnixSocketClient>(new UnixSocketClient(fd));
}

UnixSocketClient::~UnixSocketClient() {
  closeFd(fd_);
}

bool UnixSocketClient::write(const uint8_t* buf, std::size_t size) {
  for (;;) {
    const ssize_t n = ::send(fd_, buf, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n) == size;
    if (errno != EINTR) return false;
  }
}

ssize_t UnixSocketClient::read(uint8_t* buf, std::size_t cap) {
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, cap, 0);
    if (n > 0) return n;
    // The server never sends an empty message, so 0 is its end of the channel.
    if (n == 0) return -1;
    if (errno != EINTR) return -1;
  }
}

ssize_t UnixSocketClient::tryRead(uint8_t* buf, std::size_t cap) {
  for (;;) {
    const ssize_t n = ::recv(fd_, buf, cap, MSG_DONTWAIT);
    if (n > 0) return n;
    // The server never sends an empty message, so 0 is its end of the channel.
    if (n == 0) return -1;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  }
}

bool UnixSocketClient::waitReadable(int timeoutMs) {
  pollfd p{fd_, POLLIN | POLLRDHUP, 0};
  const int rc = ::poll(&p, 1, timeoutMs);
  // An interrupted wait is a short one; the caller asks again.
  return rc > 0;
}

std::size_t UnixSocketClient::discardPending() {
  // A one-byte receive takes a whole message off a SOCK_SEQPACKET socket (the rest is cut).
  std::size_t dropped = 0;
  uint8_t byte = 0;
  for (;;) {
    const ssize_t n = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
    if (n > 0) {
      ++dropped;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return dropped;  // nothing more waiting, the end of the channel, or an error
  }
}

}  // namespace platform
