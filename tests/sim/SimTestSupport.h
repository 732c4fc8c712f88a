#pragma once

#include <cstdint>

#include "sim/Gateway.h"

namespace simtest {

// One window round trip as the plugin makes it: write the eight bytes, read them back.
struct WindowAnswer {
  uint8_t status;
  uint8_t value;
  uint8_t bytes[8];
};

inline WindowAnswer Exchange(sim::Gateway& gw, uint8_t code, uint8_t d1, uint8_t d2,
                             uint8_t d = 255) {
  const uint8_t frame[8] = {0, d, 0xFF, 0xFE, code, d1, d2, 0};
  WindowAnswer a{};
  gw.write(sim::Gateway::kFrameWindow, frame, 8);
  gw.read(sim::Gateway::kFrameWindow, a.bytes, 8);
  a.status = a.bytes[5];
  a.value = a.bytes[6];
  return a;
}

inline bool Answered(const WindowAnswer& a) {
  return a.status == sim::Gateway::kStatusAnswered;
}

}  // namespace simtest
