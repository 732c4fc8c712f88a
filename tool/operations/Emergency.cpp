#include "tool/operations/Emergency.h"

namespace tool::operations {

namespace {

constexpr bool kRestore = true;

void EnableEmergency(FrameSender& sender) {
  sender.send(dali::CodeOfSpecial(dali::kEnableDeviceType), dali::kEnableDeviceType,
              dali::kDeviceTypeEmergency, kRestore);
}

}  // namespace

void ReadEmergencyParameters(FrameSender& sender, uint8_t address, EmergencyReadings& readings) {
  for (const EmergencyQuery& q : kEmergencyQueries) {
    EnableEmergency(sender);
    const GatewayFrame answer = sender.send(dali::CodeOfOpcode(q.opcode),
                                            dali::ShortAddressCommand(address), q.opcode, kRestore);
    if (DeviceAnswered(answer)) readings.*q.field = answer.D2;
  }
}

void EmergencyTest(FrameSender& sender, uint8_t address, uint8_t opcode) {
  EnableEmergency(sender);
  sender.send(dali::CodeOfOpcode(opcode), dali::ShortAddressCommand(address), opcode, kRestore);
}

}  // namespace tool::operations
