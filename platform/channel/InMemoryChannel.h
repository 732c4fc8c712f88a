#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/channel/Channel.h"

namespace platform {

// Both ends of the channel in one process, for tests. The client's blocking read calls the pump
// (typically: advance the FakeClock by 10 ms and run the server's Poll) until a message is there,
// so tool and plugin run on one thread; its tryRead takes what is there and never pumps (the
// test moves the plugin on by itself, as the plugin's own timer would).
class InMemoryChannelPair {
 public:
  using Pump = std::function<void()>;

  InMemoryChannelPair();
  InMemoryChannelPair(const InMemoryChannelPair&) = delete;
  InMemoryChannelPair& operator=(const InMemoryChannelPair&) = delete;

  ServerChannel& server() { return server_; }
  ClientChannel& client() { return client_; }

  void setPump(Pump pump) { pump_ = std::move(pump); }
  // A read that has pumped this many times without a message fails instead of hanging.
  void setPumpLimit(int limit) { pumpLimit_ = limit; }

  // Fault switches.
  void setClientAttached(bool attached) { attached_ = attached; }  // before: tryConnect false
  void closeClient() { clientClosed_ = true; }                     // the tool went away
  void failClientWrites(bool fail) { failClientWrites_ = fail; }
  void failServerWrites(bool fail) { failServerWrites_ = fail; }

  // What crossed the channel, oldest first.
  const std::vector<std::vector<uint8_t>>& clientWrites() const { return clientLog_; }
  const std::vector<std::vector<uint8_t>>& serverWrites() const { return serverLog_; }
  void clearLogs() {
    clientLog_.clear();
    serverLog_.clear();
  }

  std::size_t pendingToServer() const { return toServer_.size(); }
  std::size_t pendingToClient() const { return toClient_.size(); }
  // Puts a message straight into the client's inbox (a stale message, say).
  void injectToClient(std::vector<uint8_t> msg) { toClient_.push_back(std::move(msg)); }

 private:
  class Server final : public ServerChannel {
   public:
    explicit Server(InMemoryChannelPair& p) : p_(p) {}
    bool tryConnect() override;
    ssize_t tryRead(uint8_t* buf, std::size_t cap) override;
    bool write(const uint8_t* buf, std::size_t size) override;
    bool clientGone() const override { return p_.clientClosed_; }

   private:
    InMemoryChannelPair& p_;
  };
  class Client final : public ClientChannel {
   public:
    explicit Client(InMemoryChannelPair& p) : p_(p) {}
    bool write(const uint8_t* buf, std::size_t size) override;
    ssize_t read(uint8_t* buf, std::size_t cap) override;
    ssize_t tryRead(uint8_t* buf, std::size_t cap) override;
    std::size_t discardPending() override;

   private:
    InMemoryChannelPair& p_;
  };

  Server server_;
  Client client_;
  Pump pump_;
  int pumpLimit_ = 1000000;
  bool attached_ = true;
  bool clientClosed_ = false;
  bool failClientWrites_ = false;
  bool failServerWrites_ = false;
  std::deque<std::vector<uint8_t>> toServer_;
  std::deque<std::vector<uint8_t>> toClient_;
  std::vector<std::vector<uint8_t>> clientLog_;
  std::vector<std::vector<uint8_t>> serverLog_;
};

}  // namespace platform
