#include "sim/DaliLine.h"

namespace sim {

ControlGear& DaliLine::addGear(const GearConfig& config) {
  GearConfig c = config;
  if (c.randomSeed == 0) {
    // The position term gives gear sharing a random address different seeds.
    c.randomSeed = 0x5EED0001u + static_cast<uint32_t>(gear_.size()) * 7919u + c.randomAddress;
  }
  // Held by pointer, so the returned reference survives growth of the vector.
  gear_.push_back(std::make_unique<ControlGear>(clock_, c));
  return *gear_.back();
}

ControlGear* DaliLine::findByShortAddress(uint8_t shortAddress) {
  for (auto& g : gear_) {
    if (!g->failed() && g->shortAddress() == shortAddress) return g.get();
  }
  return nullptr;
}

ControlGear* DaliLine::findByRandomAddress(uint32_t randomAddress) {
  for (auto& g : gear_) {
    if (!g->failed() && g->randomAddress() == randomAddress) return g.get();
  }
  return nullptr;
}

std::vector<ControlGear*> DaliLine::gearAt(uint8_t shortAddress) {
  std::vector<ControlGear*> found;
  for (auto& g : gear_) {
    if (!g->failed() && g->shortAddress() == shortAddress) found.push_back(g.get());
  }
  return found;
}

void DaliLine::resetTraffic() {
  for (auto& g : gear_) g->resetTraffic();
}

BackwardFrame DaliLine::forward(uint8_t first, uint8_t second) {
  ++framesSent_;
  BackwardFrame back;
  for (auto& g : gear_) {
    const std::optional<uint8_t> answer = g->receive(first, second);
    if (!answer) continue;
    if (back.senders < 0xFF) ++back.senders;
    if (back.kind == BackwardFrame::Kind::None) {
      back.kind = BackwardFrame::Kind::Value;
      back.value = *answer;
    } else if (back.kind == BackwardFrame::Kind::Value && back.value != *answer) {
      // Backward frames that differ in any bit break each other's coding: the master sees a
      // framing error. Equal ones overlap unseen.
      back.kind = BackwardFrame::Kind::Collision;
      back.value = 0;
    }
  }
  if (monitor_) monitor_(first, second, back);
  return back;
}

}  // namespace sim
