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

 private:
  explicit KnxdPort(EIBConnection* connection);
  EIBConnection* connection_;
  int fd_;
  bool closed_ = false;
};

// Whether `url` has a form the daemon's clients take (it is not looked up).
bool IsKnxdUrl(const std::string& url);

}  // namespace knx
