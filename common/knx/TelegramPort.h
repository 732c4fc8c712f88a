#pragma once

#include <cstddef>
#include <cstdint>

#include "common/knx/Telegram.h"

namespace knx {

// Where transport data units go to and come from: a daemon's connection on the real bus, a
// scripted fake in tests. The port knows its own address; telegrams name only the far end.
class TelegramPort {
 public:
  enum class Receive { Telegram, TimedOut, Closed };
  virtual ~TelegramPort() = default;
  // False when the port can no longer send (the daemon went away).
  virtual bool send(IndividualAddress destination, const uint8_t* tpdu, std::size_t n) = 0;
  // Waits at most timeoutMs for one telegram; *n is the capacity on entry and the length on
  // return. A telegram longer than the capacity is cut to it.
  virtual Receive receive(int64_t timeoutMs, IndividualAddress* source, uint8_t* tpdu,
                          std::size_t* n) = 0;
};

}  // namespace knx
