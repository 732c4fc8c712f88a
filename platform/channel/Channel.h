#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// The local message channel between the tool (client) and the plugin (server). One write is one
// message and one read returns one message, whatever its size.

// Plugin side: never blocks.
class ServerChannel {
 public:
  virtual ~ServerChannel() = default;
  // Non-blocking "connect": true when a client is (or has just become) attached.
  virtual bool tryConnect() = 0;
  // Non-blocking read of one message into buf. Returns its size (cut at cap), 0 when nothing is
  // waiting, -1 on an error or when no client is attached.
  virtual ssize_t tryRead(uint8_t* buf, std::size_t cap) = 0;
  // Writes one message; false when it could not be written.
  virtual bool write(const uint8_t* buf, std::size_t size) = 0;
  // True once an attached client has gone away (closed its end or died).
  virtual bool clientGone() const = 0;
  // A descriptor that becomes readable when a message (or the client's end) arrives from the
  // attached client, for a poll to wait on; -1 when there is none.
  virtual int readableHandle() const { return -1; }
};

// Tool side. The tool reads without waiting: it takes what has arrived (tryRead) when the
// descriptor says a message is there or when its own time says to look, so nothing waits inside a
// window handler. The blocking read is for the programs and tests that talk to a plugin in a
// straight line.
class ClientChannel {
 public:
  virtual ~ClientChannel() = default;
  virtual bool write(const uint8_t* buf, std::size_t size) = 0;
  // Blocks until one message arrives; returns its size (cut at cap) or -1 on failure.
  virtual ssize_t read(uint8_t* buf, std::size_t cap) = 0;
  // Takes one message that has already arrived, without waiting: its size (cut at cap), 0 when
  // none is there, -1 when the channel failed or the server has gone. A channel that can only
  // block has nothing to give without waiting: it says failed.
  virtual ssize_t tryRead(uint8_t* buf, std::size_t cap) {
    (void)buf;
    (void)cap;
    return -1;
  }
  // A descriptor that becomes readable when a message (or the server's end) arrives, for an
  // event loop to watch; -1 when there is none (the caller then looks at its own times).
  virtual int readableHandle() const { return -1; }
  // Throws away, without waiting, every message that has already arrived; returns how many.
  virtual std::size_t discardPending() { return 0; }
  // Waits at most timeoutMs for a message; true when a read would not block now (a message is
  // there, or the channel failed). A channel that cannot wait says true at once.
  virtual bool waitReadable(int timeoutMs) {
    (void)timeoutMs;
    return true;
  }
};

}  // namespace platform
