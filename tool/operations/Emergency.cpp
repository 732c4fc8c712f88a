#include "tool/operations/Emergency.h"

namespace tool::operations {

namespace {

using tool::core::FrameReply;

constexpr dali::Request kEnableEmergency = cmd::EnableDeviceType(dali::kDeviceTypeEmergency);

}  // namespace

tool::Task<void> ReadEmergencyParameters(tool::core::Session& s, uint8_t address,
                                         EmergencyReadings& readings) {
  for (const EmergencyQuery& q : kEmergencyQueries) {
    const FrameReply enable = co_await s.Send(kEnableEmergency);
    if (enable.stopped()) break;
    const dali::Request query = q.query(address);
    const FrameReply r = co_await s.Send(query);
    if (r.stopped()) break;
    if (r.affirmed(query)) readings.*q.field = r.value();
  }
}

tool::Task<bool> EmergencyTest(tool::core::Session& s, uint8_t address,
                               const dali::DeviceCommand& test) {
  const FrameReply enable = co_await s.Send(kEnableEmergency);
  if (enable.stopped()) co_return false;
  const FrameReply sent = co_await s.Send(test(address));
  co_return !sent.stopped();
}

}  // namespace tool::operations
