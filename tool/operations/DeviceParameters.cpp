#include "tool/operations/DeviceParameters.h"

namespace tool::operations {

namespace {

// Where each answer goes; fade time and rate share one answer.
enum class Target : uint8_t { Status, Field, FadeTimeRate };

struct ParameterQuery {
  uint8_t opcode;
  Target target;
  uint8_t DeviceReadings::*field;
};

// The order in which the panel asks.
constexpr std::array<ParameterQuery, 7> kQueries{{
    {dali::kQueryStatus, Target::Status, &DeviceReadings::status},
    {dali::kQueryMaxLevel, Target::Field, &DeviceReadings::maxLevel},
    {dali::kQueryMinLevel, Target::Field, &DeviceReadings::minLevel},
    {dali::kQueryPowerOnLevel, Target::Field, &DeviceReadings::powerOnLevel},
    {dali::kQueryFadeTimeFadeRate, Target::FadeTimeRate, nullptr},
    {dali::kQueryActualLevel, Target::Field, &DeviceReadings::actualLevel},
    {dali::kQuerySystemFailureLevel, Target::Field, &DeviceReadings::systemFailureLevel},
}};

constexpr bool kRestore = true;

}  // namespace

bool ReadDeviceParameters(FrameSender& sender, uint8_t address, DeviceReadings& readings) {
  bool statusAnswered = false;
  for (const ParameterQuery& q : kQueries) {
    const GatewayFrame answer = sender.send(dali::CodeOfOpcode(q.opcode),
                                            dali::ShortAddressCommand(address), q.opcode, kRestore);
    if (!DeviceAnswered(answer)) continue;
    switch (q.target) {
      case Target::Status:
        readings.status = answer.D2;
        statusAnswered = true;
        break;
      case Target::Field:
        readings.*q.field = answer.D2;
        break;
      case Target::FadeTimeRate:
        readings.fadeTime = static_cast<uint8_t>(answer.D2 >> 4);
        readings.fadeRate = static_cast<uint8_t>(answer.D2 & 0x0F);
        break;
    }
  }
  return statusAnswered;
}

bool SendParameter(FrameSender& sender, uint8_t address, int row, uint8_t value) {
  sender.send(dali::CodeOfSpecial(dali::kDataTransferRegister), dali::kDataTransferRegister, value,
              kRestore);
  const ParameterRow* p = ParameterRowOf(row);
  if (p == nullptr) return false;
  // The panel sends its level with the configuration code, unlike "On" in the Localize box.
  if (p->arcPower)
    sender.send(gateway::kForwardConfig, dali::ShortAddressArc(address), value, kRestore);
  else
    sender.send(dali::CodeOfOpcode(p->opcode), dali::ShortAddressCommand(address), p->opcode,
                kRestore);
  return true;
}

}  // namespace tool::operations
