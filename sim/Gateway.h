#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/clock/Clock.h"
#include "sim/DaliLine.h"
#include "sim/LineDescription.h"

namespace sim {

// The KNX-DALI gateway as the live device connection reaches it: device memory with an
// eight-byte frame window at 0xF123 and the programming-mode byte at 0x0060.
//
// Window written: 0, D, 0xFF, 0xFE, C, D1, D2, 0. Writing all eight bytes at 0xF123 makes the
// gateway carry out code C at once; reading the window gives D high (0), D low, 0xFF, 0xFE, C,
// status, answer, 0. The whole round trip costs `latencyMs` of clock time, spent inside the
// write (the read returns at once).
class Gateway {
 public:
  static constexpr uint16_t kFrameWindow = 0xF123;
  static constexpr std::size_t kFrameWindowSize = 8;
  static constexpr uint16_t kProgrammingModeByte = 0x0060;

  // Command codes (C).
  static constexpr uint8_t kCodeSend = 170;             // send D1 D2 once
  static constexpr uint8_t kCodeSendTwice = 171;        // send D1 D2 twice within 100 ms
  static constexpr uint8_t kCodeFastSearchProbe = 172;  // answers 52, 18 when fast search is on
  static constexpr uint8_t kCodeFastSearch = 173;       // start / poll the gateway's own search

  // Status byte of the answer (window byte 5).
  static constexpr uint8_t kStatusAnswered = 0xFF;      // backward frame in byte 6; or a command
                                                        // acknowledged
  static constexpr uint8_t kStatusNoAnswer = 0x00;      // no backward frame
  static constexpr uint8_t kStatusFramingError = 0xFD;  // backward frames collided
  static constexpr uint8_t kStatusRejected = 0xFC;      // unknown code or malformed window
  // Fast-search answers (status, answer).
  static constexpr uint8_t kProbeAnswer1 = 52, kProbeAnswer2 = 18;
  static constexpr uint8_t kSearchDone1 = 86, kSearchDone2 = 52;
  static constexpr uint8_t kSearchBusy1 = 0x00, kSearchBusy2 = 0x00;

  explicit Gateway(platform::Clock& clock, const GatewaySettings& settings = {});
  // A gateway with the line of a line file.
  Gateway(platform::Clock& clock, const LineDescription& description);

  // Device memory access. false: the range is not gateway memory (nothing is changed or read).
  bool write(uint16_t address, const uint8_t* bytes, std::size_t n);
  bool read(uint16_t address, uint8_t* bytes, std::size_t n) const;

  // Replaces the line and the settings by those of a line file (a fast search in progress is
  // dropped).
  void load(const LineDescription& description);

  DaliLine& line() { return line_; }
  GatewaySettings& settings() { return settings_; }
  const GatewaySettings& settings() const { return settings_; }

  uint8_t programmingModeByte() const { return programmingMode_; }
  bool programmingMode() const { return (programmingMode_ & 0x01) != 0; }
  bool fastSearchRunning() const { return search_ == SearchState::Running; }
  // Frames carried out through the window (codes 170 to 173 and rejected ones).
  uint64_t windowFrames() const { return windowFrames_; }
  // Called for every frame carried out through the window, with its header byte (D), code and
  // data bytes (a monitor of what the tool sent, codes included).
  using WindowMonitor = std::function<void(uint8_t d, uint8_t code, uint8_t d1, uint8_t d2)>;
  void setWindowMonitor(WindowMonitor monitor) { windowMonitor_ = std::move(monitor); }

 private:
  enum class SearchState : uint8_t { Idle, Running };

  void carryOut();
  void forwardFrame(uint8_t first, uint8_t second, bool twice);
  void runFastSearch();

  platform::Clock& clock_;
  GatewaySettings settings_;
  DaliLine line_;
  std::array<uint8_t, kFrameWindowSize> written_{};
  std::array<uint8_t, kFrameWindowSize> answer_{};
  uint8_t programmingMode_ = 0;
  SearchState search_ = SearchState::Idle;
  int64_t searchDoneMs_ = 0;
  uint64_t windowFrames_ = 0;
  // The device type the last frame on the line enabled (ENABLE DEVICE TYPE), for reading the
  // next one; dali::kNoDeviceType after any other frame.
  uint8_t enabledDeviceType_;
  WindowMonitor windowMonitor_;
};

}  // namespace sim
