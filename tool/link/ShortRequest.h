#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/pipe/PipeMessage.h"

namespace tool {

// Values the short requests of the tool carry or look for.
inline constexpr std::size_t kConnectResultOffset = piping::kByte4Offset;
inline constexpr uint8_t kNoResult = 0xFF;  // preset where a result byte is expected
// The connect results as the plugin names them, in the byte the answer carries them.
inline constexpr uint8_t kConnected = static_cast<uint8_t>(piping::ConnectResult::Connected);
inline constexpr uint8_t kConnectFailed = static_cast<uint8_t>(piping::ConnectResult::Failed);
inline constexpr uint8_t kNoConnectionObject =
    static_cast<uint8_t>(piping::ConnectResult::NoConnectionObject);
inline constexpr std::size_t kProgLedOffset = piping::kIdOffset;  // byte 6
inline constexpr uint8_t kProgLedOn = 0x9F;
inline constexpr uint8_t kProgLedOff = 0x1E;

// A 30-byte request of one type (ConnectDevice, DisconnectDevice, ProgLed, Finish); bytes not set
// are 0. The answer, when one is read, comes into a copy of the same bytes, so a byte preset
// before the exchange keeps its value when the answer is missing or too short to reach it:
//   ShortRequest r(piping::PipeMessageType::ConnectDevice);
//   r.set(kConnectResultOffset, kNoResult);
//   std::array<uint8_t, piping::kShortSize> answer = r.bytes();
//   co_await runner.Exchange(r.bytes(), answer);
//   if (answer[kConnectResultOffset] == kConnected) ...
class ShortRequest {
 public:
  explicit ShortRequest(piping::PipeMessageType type);

  ShortRequest& set(std::size_t offset, uint8_t value);

  uint8_t operator[](std::size_t offset) const { return bytes_[offset]; }
  const std::array<uint8_t, piping::kShortSize>& bytes() const { return bytes_; }

 private:
  std::array<uint8_t, piping::kShortSize> bytes_{};
};

}  // namespace tool
