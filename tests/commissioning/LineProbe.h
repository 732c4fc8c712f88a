#pragma once

// What the commissioning tests look at on the simulated line: every frame the gateway carried
// out (code and data), and random addresses that stay what the test chose across RANDOMISE.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "sim/Gateway.h"

namespace commissioningtest {

struct WindowFrame {
  uint8_t c, d1, d2;
  bool operator==(const WindowFrame&) const = default;
};

// Records every window frame of the gateway; `onFrame` runs before the frame is carried out.
class FrameRecorder {
 public:
  explicit FrameRecorder(sim::Gateway& gw) {
    gw.setWindowMonitor([this](uint8_t d, uint8_t c, uint8_t d1, uint8_t d2) {
      frames.push_back({c, d1, d2});
      headers.push_back(d);
      if (onFrame) onFrame(frames.back());
    });
  }

  std::size_t count(uint8_t c, uint8_t d1) const {
    std::size_t n = 0;
    for (const auto& f : frames) n += f.c == c && f.d1 == d1;
    return n;
  }
  std::size_t countD1(uint8_t d1) const {
    std::size_t n = 0;
    for (const auto& f : frames) n += f.d1 == d1;
    return n;
  }
  // Index of the first frame at or after `from` with this D1, or frames.size().
  std::size_t find(uint8_t d1, std::size_t from = 0) const {
    for (std::size_t i = from; i < frames.size(); ++i)
      if (frames[i].d1 == d1) return i;
    return frames.size();
  }

  std::vector<WindowFrame> frames;
  std::vector<uint8_t> headers;  // the low byte of D of each frame
  std::function<void(const WindowFrame&)> onFrame;
};

// Gives gear i the random address randoms[i] again after every RANDOMISE the line takes, so
// that a test can choose the order and the descent of a search through the whole chain.
inline void PinRandomAddresses(sim::Gateway& gw, const std::vector<uint32_t>& randoms) {
  auto apply = [&gw, randoms] {
    for (std::size_t i = 0; i < randoms.size() && i < gw.line().size(); ++i)
      gw.line().gear(i).setRandomAddress(randoms[i]);
  };
  apply();
  gw.line().setMonitor([apply](uint8_t first, uint8_t second, const sim::BackwardFrame&) {
    if (first == 0xA7 && second == 0x00) apply();
  });
}

}  // namespace commissioningtest
