#include "platform/channel/InMemoryChannel.h"

#include <algorithm>
#include <cstring>

namespace platform {

InMemoryChannelPair::InMemoryChannelPair() : server_(*this), client_(*this) {}

bool InMemoryChannelPair::Server::tryConnect() {
  return p_.attached_ && !p_.clientClosed_;
}

ssize_t InMemoryChannelPair::Server::tryRead(uint8_t* buf, std::size_t cap) {
  if (!p_.attached_) return -1;
  // Messages queued before the client closed are still delivered; -1 follows once they are used
  // up.
  if (p_.toServer_.empty()) return p_.clientClosed_ ? -1 : 0;
  std::vector<uint8_t> msg = std::move(p_.toServer_.front());
  p_.toServer_.pop_front();
  // The message has already left the queue, so anything beyond cap is lost.
  const std::size_t n = std::min(cap, msg.size());
  if (n > 0) std::memcpy(buf, msg.data(), n);
  return static_cast<ssize_t>(n);
}

bool InMemoryChannelPair::Server::write(const uint8_t* buf, std::size_t size) {
  if (!p_.attached_ || p_.clientClosed_ || p_.failServerWrites_) return false;
  p_.serverLog_.emplace_back(buf, buf + size);
  p_.toClient_.emplace_back(buf, buf + size);
  return true;
}

bool InMemoryChannelPair::Client::write(const uint8_t* buf, std::size_t size) {
  if (p_.clientClosed_ || p_.failClientWrites_) return false;
  p_.clientLog_.emplace_back(buf, buf + size);
  p_.toServer_.emplace_back(buf, buf + size);
  return true;
}

ssize_t InMemoryChannelPair::Client::read(uint8_t* buf, std::size_t cap) {
  if (p_.clientClosed_) return -1;
  for (int i = 0; p_.toClient_.empty(); ++i) {
    // With a limit of 3, the pump runs at most three times before the read fails.
    if (!p_.pump_ || i >= p_.pumpLimit_) return -1;
    p_.pump_();
    if (p_.clientClosed_) return -1;
  }
  std::vector<uint8_t> msg = std::move(p_.toClient_.front());
  p_.toClient_.pop_front();
  const std::size_t n = std::min(cap, msg.size());
  if (n > 0) std::memcpy(buf, msg.data(), n);
  return static_cast<ssize_t>(n);
}

ssize_t InMemoryChannelPair::Client::tryRead(uint8_t* buf, std::size_t cap) {
  if (p_.toClient_.empty()) return p_.clientClosed_ ? -1 : 0;
  std::vector<uint8_t> msg = std::move(p_.toClient_.front());
  p_.toClient_.pop_front();
  const std::size_t n = std::min(cap, msg.size());
  if (n > 0) std::memcpy(buf, msg.data(), n);
  return static_cast<ssize_t>(n);
}

std::size_t InMemoryChannelPair::Client::discardPending() {
  const std::size_t n = p_.toClient_.size();
  p_.toClient_.clear();
  return n;
}

}  // namespace platform
