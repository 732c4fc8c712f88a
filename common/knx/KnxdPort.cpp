#include "common/knx/KnxdPort.h"

#include <eibclient.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace knx {

namespace {

// The daemon's client protocol: a request is a 16-bit length, then the 16-bit request type and
// its fields, big-endian.
constexpr uint16_t kApduPacket = 0x0025;  // EIB_APDU_PACKET: destination, then the TPDU
// How long the daemon may take to confirm the opening of the port.
constexpr int kOpenTimeoutMs = 2000;

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool WaitReadable(int fd, int64_t timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  const int timeout = timeoutMs > 60000 ? 60000 : static_cast<int>(timeoutMs);
  for (;;) {
    const int r = poll(&p, 1, timeout);
    if (r >= 0) return r > 0;
    if (errno != EINTR) return true;  // let the read report the failure
  }
}

}  // namespace

bool IsKnxdUrl(const std::string& url) {
  if (url.rfind("local:", 0) == 0) return url.size() > 6;
  if (url.rfind("ip:", 0) == 0) return url.size() > 3;
  return false;
}

std::unique_ptr<KnxdPort> KnxdPort::Open(const std::string& url, IndividualAddress own,
                                         std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "knxd at " + url + ": " + why;
    return nullptr;
  };
  if (!IsKnxdUrl(url)) return fail("not a knxd url (local:/PATH or ip:HOST[:PORT])");
  EIBConnection* connection = EIBSocketURL(url.c_str());
  if (!connection) return fail(std::strerror(errno));
  std::unique_ptr<KnxdPort> port(new KnxdPort(connection));
  if (EIBOpenT_TPDU_async(connection, own) < 0) return fail(std::strerror(errno));
  const int64_t deadline = NowMs() + kOpenTimeoutMs;
  for (;;) {
    const int done = EIB_Poll_Complete(connection);
    if (done < 0) return fail("the daemon closed the connection");
    if (done > 0) break;
    const int64_t left = deadline - NowMs();
    if (left <= 0 || !WaitReadable(port->fd_, left)) return fail("no answer to the open");
  }
  if (EIBComplete(connection) < 0) return fail("the daemon refused the raw transport connection");
  return port;
}

KnxdPort::KnxdPort(EIBConnection* connection)
    : connection_(connection),
      fd_(EIB_Poll_FD(connection)),
      buffer_(std::make_unique<uint8_t[]>(kBufferBytes)) {}

KnxdPort::~KnxdPort() {
  EIBClose(connection_);
}

bool KnxdPort::send(IndividualAddress destination, const uint8_t* tpdu, std::size_t n) {
  if (closed_ || !tpdu || n == 0 || n > kMaxTpduBytes) return false;
  // Written here rather than by the client library, which refuses transport data units of one
  // byte: every control telegram of a transport connection (connect, acknowledgement) is one.
  uint8_t request[2 + 4 + kMaxTpduBytes];
  const std::size_t body = 4 + n;
  request[0] = static_cast<uint8_t>(body >> 8);
  request[1] = static_cast<uint8_t>(body & 0xFF);
  request[2] = static_cast<uint8_t>(kApduPacket >> 8);
  request[3] = static_cast<uint8_t>(kApduPacket & 0xFF);
  request[4] = static_cast<uint8_t>(destination >> 8);
  request[5] = static_cast<uint8_t>(destination & 0xFF);
  std::memcpy(request + 6, tpdu, n);
  std::size_t at = 0;
  const std::size_t total = 2 + body;
  while (at < total) {
    const ssize_t w = ::send(fd_, request + at, total - at, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      closed_ = true;
      return false;
    }
    at += static_cast<std::size_t>(w);
  }
  return true;
}

bool KnxdPort::nextPacket(const uint8_t** packet, std::size_t* length) {
  if (end_ - begin_ < 2) return false;
  const std::size_t n = static_cast<std::size_t>(buffer_[begin_] << 8 | buffer_[begin_ + 1]);
  if (end_ - begin_ < 2 + n) return false;
  *packet = buffer_.get() + begin_ + 2;
  *length = n;
  begin_ += 2 + n;
  return true;
}

TelegramPort::Receive KnxdPort::receive(int64_t timeoutMs, IndividualAddress* source, uint8_t* tpdu,
                                        std::size_t* n) {
  if (closed_) return Receive::Closed;
  const int64_t deadline = NowMs() + (timeoutMs > 0 ? timeoutMs : 0);
  // After the open the client library has read nothing beyond its answer: from here on the
  // socket is read here, many packets at a time, and each packet is looked at in the buffer.
  for (;;) {
    const uint8_t* packet = nullptr;
    std::size_t length = 0;
    while (nextPacket(&packet, &length)) {
      // A telegram: the request type, the source address, the transport data unit.
      if (length < 4 || (packet[0] << 8 | packet[1]) != kApduPacket) continue;
      const IndividualAddress from = static_cast<IndividualAddress>(packet[2] << 8 | packet[3]);
      if (peer_ != 0 && from != peer_) {
        ++foreignDropped_;
        continue;
      }
      const std::size_t size = length - 4 < *n ? length - 4 : *n;
      std::memcpy(tpdu, packet + 4, size);
      *n = size;
      if (source) *source = from;
      return Receive::Telegram;
    }
    // Keep the start of a packet not yet read whole at the front of the buffer.
    if (begin_ > 0) {
      std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    const ssize_t got = ::recv(fd_, buffer_.get() + end_, kBufferBytes - end_, MSG_DONTWAIT);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      closed_ = true;
      return Receive::Closed;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0 || !WaitReadable(fd_, left)) return Receive::TimedOut;
  }
}

}  // namespace knx
