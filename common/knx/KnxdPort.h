#pragma once

#include <memory>
#include <string>

#include "common/knx/TelegramPort.h"

// knxd's client library names its connection so.
typedef struct _EIBConnection EIBConnection;  // NOLINT(bugprone-reserved-identifier)

namespace knx {

// A raw transport connection of the KNX daemon (knxd): every telegram sent goes on the bus as it
// is, and every individual telegram to this port's address comes back. The daemon gives the
// port its address from its client address range unless `own` names one.
class KnxdPort final : public TelegramPort {
 public:
  // `url` as the daemon's clients take it: "local:/run/knx", "ip:HOST" or "ip:HOST:PORT".
  // nullptr and *error (naming the url) when there is no daemon or it refuses the connection.
  static std::unique_ptr<KnxdPort> Open(const std::string& url, IndividualAddress own,
                                        std::string* error);
  ~KnxdPort() override;
  KnxdPort(const KnxdPort&) = delete;
  KnxdPort& operator=(const KnxdPort&) = delete;

  bool send(IndividualAddress destination, const uint8_t* tpdu, std::size_t n) override;
  Receive receive(int64_t timeoutMs, IndividualAddress* source, uint8_t* tpdu,
                  std::size_t* n) override;
  bool closed() const { return closed_; }

  // Hands over only the telegrams of `peer` (0: of every sender). Any other sender's telegram is
  // dropped as it is read, by its source address alone, without being copied or decoded, so a
  // flood from another device on the bus costs a few instructions a telegram.
  void acceptOnly(IndividualAddress peer) { peer_ = peer; }
  // Telegrams dropped for their sender since the port was opened.
  uint64_t foreignDropped() const { return foreignDropped_; }

 private:
  explicit KnxdPort(EIBConnection* connection);
  // The next whole packet of the daemon in the buffer, or false when it holds none yet.
  bool nextPacket(const uint8_t** packet, std::size_t* length);
  EIBConnection* connection_;
  int fd_;
  bool closed_ = false;
  IndividualAddress peer_ = 0;
  uint64_t foreignDropped_ = 0;
  // What was read from the daemon's socket and not yet handed over: many packets are read with
  // one call, so a flood is taken in bulk. A packet is at most 2 + 65535 bytes.
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 17;
  std::unique_ptr<uint8_t[]> buffer_;
  std::size_t begin_ = 0, end_ = 0;
};

// Whether `url` has a form the daemon's clients take (it is not looked up).
bool IsKnxdUrl(const std::string& url);

}  // namespace knx
