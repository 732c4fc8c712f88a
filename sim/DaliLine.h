#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/clock/Clock.h"
#include "sim/ControlGear.h"

namespace sim {

// What the line carries back after a forward frame.
struct BackwardFrame {
  enum class Kind : uint8_t {
    None,       // no gear answered
    Value,      // one gear answered, or several with the same byte
    Collision,  // several gear answered different bytes: read as a framing error
  };
  Kind kind = Kind::None;
  uint8_t value = 0;
  // How many gear sent a backward frame (up to 255): what the line knows and no master can read,
  // for tests (two gear answering alike read as one).
  uint8_t senders = 0;
};

// A DALI line: every forward frame reaches every gear, and their answers superimpose.
class DaliLine {
 public:
  // Called after every forward frame with the frame and what came back (a bus monitor).
  using Monitor = std::function<void(uint8_t first, uint8_t second, const BackwardFrame&)>;

  explicit DaliLine(platform::Clock& clock) : clock_(clock) {}

  ControlGear& addGear(const GearConfig& config);
  void clear() { gear_.clear(); }
  std::size_t size() const { return gear_.size(); }
  ControlGear& gear(std::size_t index) { return *gear_[index]; }
  const ControlGear& gear(std::size_t index) const { return *gear_[index]; }
  // The first gear with this short address or random address, or null. A failed gear is not
  // found: it is no longer on the line.
  ControlGear* findByShortAddress(uint8_t shortAddress);
  ControlGear* findByRandomAddress(uint32_t randomAddress);
  // Every gear that holds this short address, in line order (failed gear left out).
  std::vector<ControlGear*> gearAt(uint8_t shortAddress);
  // Starts the traffic count of every gear again (after a test has set its line up).
  void resetTraffic();

  // Sends one forward frame to every gear at the clock's present time.
  BackwardFrame forward(uint8_t first, uint8_t second);

  void setMonitor(Monitor monitor) { monitor_ = std::move(monitor); }
  uint64_t framesSent() const { return framesSent_; }
  platform::Clock& clock() { return clock_; }

 private:
  platform::Clock& clock_;
  std::vector<std::unique_ptr<ControlGear>> gear_;
  Monitor monitor_;
  uint64_t framesSent_ = 0;
};

}  // namespace sim
