#include "tool/operations/DeviceParameters.h"

namespace tool::operations {

namespace {

using tool::core::FrameReply;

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

}  // namespace

tool::Task<bool> ReadDeviceParameters(tool::core::Session& s, uint8_t address,
                                      DeviceReadings& readings) {
  bool statusAnswered = false;
  for (const ParameterQuery& q : kQueries) {
    const dali::Request query = q.query(address);
    const FrameReply r = co_await s.Send(query);
    if (r.stopped()) break;
    if (!r.affirmed(query)) continue;
    switch (q.target) {
      case Target::Status:
        readings.status = r.value();
        statusAnswered = true;
        break;
      case Target::Field:
        readings.*q.field = r.value();
        break;
      case Target::FadeTimeRate:
        readings.fadeTime = static_cast<uint8_t>(r.value() >> 4);
        readings.fadeRate = static_cast<uint8_t>(r.value() & 0x0F);
        break;
    }
  }
  co_return statusAnswered;
}

tool::Task<bool> SendParameter(tool::core::Session& s, uint8_t address, int row, uint8_t value) {
  const FrameReply dtr = co_await s.Send(cmd::Dtr(value));
  const ParameterRow* p = ParameterRowOf(row);
  if (p == nullptr || dtr.stopped()) co_return false;
  // The panel sends its level with the configuration code, unlike "On" in the Localize box.
  const dali::Request command =
      p->store == nullptr ? cmd::ArcPowerTwice(address, value) : (*p->store)(address);
  const FrameReply sent = co_await s.Send(command);
  co_return !sent.stopped();
}

}  // namespace tool::operations
