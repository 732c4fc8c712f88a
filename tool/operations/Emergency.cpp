/*
 * Exchanges the emergency frames with one unit, pairing every query or test with its own enable
 * frame.
 */
#include "tool/operations/Emergency.h"

namespace tool::operations {

namespace {

constexpr bool kRestore = true;

void EnableEmergency(FrameSender& sender) {
  sender.send(cmd::EnableDeviceType(dali::kDeviceTypeEmergency), kRestore);
}

}  // namespace

void ReadEmergencyParameters(FrameSender& sender, uint8_t address, EmergencyReadings& readings) {
  for (const EmergencyQuery& q : kEmergencyQueries) {
    // Stays inside the loop: sent once before it, the enable would cover the first query and leave
    // the other ten without one.
    EnableEmergency(sender);
    const dali::Request query = q.query(address);
    const GatewayFrame answer = sender.send(query, kRestore);
    if (query.Affirmed(answer.D1, answer.D2)) readings.*q.field = answer.D2;
  }
}

void EmergencyTest(FrameSender& sender, uint8_t address, const dali::DeviceCommand& test) {
  EnableEmergency(sender);
  sender.send(test(address), kRestore);
}

}  // namespace tool::operations
