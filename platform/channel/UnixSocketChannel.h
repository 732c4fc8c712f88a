#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/channel/Channel.h"

namespace platform {

// Where the plugin serves the channel and the tool looks for it: $OSMER_PIPE when set (and not
// empty), else $XDG_RUNTIME_DIR/piping, else /tmp/piping-<uid>/piping.
std::string DefaultChannelPath();

// The plugin's end: a listening AF_UNIX SOCK_SEQPACKET socket, so one write is one message and one
// read returns one message. Only a peer of our own user id is served, and only one at a time;
// every call is non-blocking and allocates nothing, since it runs on the plugin's 10 ms poll.
class UnixSocketServer final : public ServerChannel {
 public:
  // Creates the directory of `path` with mode 0700 when missing (refuses when it exists and is
  // owned by another user, or is not a directory), refuses when a live server already listens on
  // the path, replaces a stale socket file, binds and listens (non-blocking). nullptr + *error on
  // failure.
  static std::unique_ptr<UnixSocketServer> create(const std::string& path, std::string* error);

  UnixSocketServer(const UnixSocketServer&) = delete;
  UnixSocketServer& operator=(const UnixSocketServer&) = delete;
  // Closes both sockets and removes the socket file (when it is still the one bound here).
  ~UnixSocketServer() override;

  bool tryConnect() override;
  ssize_t tryRead(uint8_t* buf, std::size_t cap) override;
  bool write(const uint8_t* buf, std::size_t size) override;
  bool clientGone() const override { return gone_; }
  int readableHandle() const override { return attached_ && !gone_ ? clientFd_ : -1; }

  const std::string& path() const { return path_; }

 private:
  UnixSocketServer(int listenFd, std::string path, dev_t dev, ino_t ino);
  // Accepts every pending connection; the first acceptable one becomes the client when none is
  // attached, all others are closed at once.
  void acceptPending();
  void dropClient();

  int listenFd_;
  int clientFd_ = -1;
  bool attached_ = false;
  bool gone_ = false;
  std::string path_;
  dev_t dev_;
  ino_t ino_;
};

// The tool's end: whole messages, read without waiting (tryRead, with the descriptor for the
// event loop) or with a blocking read.
class UnixSocketClient final : public ClientChannel {
 public:
  // Connects to the server at `path`; refuses a server that runs under another user id.
  static std::unique_ptr<UnixSocketClient> open(const std::string& path, std::string* error);

  UnixSocketClient(const UnixSocketClient&) = delete;
  UnixSocketClient& operator=(const UnixSocketClient&) = delete;
  ~UnixSocketClient() override;

  bool write(const uint8_t* buf, std::size_t size) override;
  ssize_t read(uint8_t* buf, std::size_t cap) override;
  ssize_t tryRead(uint8_t* buf, std::size_t cap) override;
  int readableHandle() const override { return fd_; }
  bool waitReadable(int timeoutMs) override;
  std::size_t discardPending() override;

 private:
  explicit UnixSocketClient(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
