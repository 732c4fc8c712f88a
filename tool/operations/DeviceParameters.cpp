/*
 * Reads a device's parameters and writes single ones back through the gateway. Reading walks a
 * fixed query table and files each affirmed answer into the caller's record; writing loads the DTR
 * first and then sends the command that the grid row selects.
 */
#include "tool/operations/DeviceParameters.h"

namespace tool::operations {

namespace {

// Where each answer goes; fade time and rate share one answer.
enum class Target : uint8_t { Status, Field, FadeTimeRate };

// The field pointer is null for the shared fade answer, so only the Field case may dereference it.
struct ParameterQuery {
  dali::DeviceCommand query;
  Target target;
  uint8_t DeviceReadings::*field;
};

// The order in which the panel asks.
constexpr std::array<ParameterQuery, 7> kQueries{{
    {cmd::QueryStatus, Target::Status, &DeviceReadings::status},
    {cmd::QueryMaxLevel, Target::Field, &DeviceReadings::maxLevel},
    {cmd::QueryMinLevel, Target::Field, &DeviceReadings::minLevel},
    {cmd::QueryPowerOnLevel, Target::Field, &DeviceReadings::powerOnLevel},
    {cmd::QueryFadeTimeFadeRate, Target::FadeTimeRate, nullptr},
    {cmd::QueryActualLevel, Target::Field, &DeviceReadings::actualLevel},
    {cmd::QuerySystemFailureLevel, Target::Field, &DeviceReadings::systemFailureLevel},
}};

constexpr bool kRestore = true;

}  // namespace

bool ReadDeviceParameters(FrameSender& sender, uint8_t address, DeviceReadings& readings) {
  bool statusAnswered = false;
  for (const ParameterQuery& q : kQueries) {
    const dali::Request query = q.query(address);
    const GatewayFrame answer = sender.send(query, kRestore);
    // Skipping here keeps the earlier reading and still lets the remaining queries go out.
    if (!query.Affirmed(answer.D1, answer.D2)) continue;
    switch (q.target) {
      case Target::Status:
        readings.status = answer.D2;
        statusAnswered = true;
        break;
      case Target::Field:
        readings.*q.field = answer.D2;
        break;
      case Target::FadeTimeRate:
        // One answer byte carries both values: 0x47 gives fade time 4 and fade rate 7.
        readings.fadeTime = static_cast<uint8_t>(answer.D2 >> 4);
        readings.fadeRate = static_cast<uint8_t>(answer.D2 & 0x0F);
        break;
    }
  }
  return statusAnswered;
}

bool SendParameter(FrameSender& sender, uint8_t address, int row, uint8_t value) {
  // The DTR has to be loaded before the store command, which takes its value from there.
  sender.send(cmd::Dtr(value), kRestore);
  const ParameterRow* p = ParameterRowOf(row);
  if (p == nullptr) return false;
  // The panel sends its level with the configuration code, unlike "On" in the Localize box.
  if (p->store == nullptr)
    sender.send(cmd::ArcPowerTwice(address, value), kRestore);
  else
    sender.send((*p->store)(address), kRestore);
  return true;
}

}  // namespace tool::operations
