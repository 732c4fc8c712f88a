/*
 * Builds tree labels from a fixed head that opens a parenthesis, the decimal address and the
 * closing parenthesis.
 */
#include "common/display/TreeLabels.h"

#include <array>
#include <string_view>

namespace display {

namespace {
// Text before and after the address, per DeviceType 0..7.
constexpr std::array<std::string_view, 8> kDeviceLabels{
    "DALI Balast (A",           "DALI Emergency Balast (A",
    "DALI Discharge Balast (A", "DALI Low Voltage Halogen Lamp (A",
    "DALI Dimmer (A",           "DALI 1-10V Converter (A",
    "DALI Led Module (A",       "DALI Switching (A"};
}  // namespace

std::string DeviceLabel(int deviceType, int address) {
  // The range is checked before the cast, which would turn a negative type into a huge index; -1
  // and 8 both take entry 0.
  const std::string_view head =
      deviceType >= 0 && deviceType < static_cast<int>(kDeviceLabels.size())
          ? kDeviceLabels[static_cast<std::size_t>(deviceType)]
          : kDeviceLabels[0];
  // Type 6 at address 12 gives "DALI Led Module (A12)".
  return std::string(head) + std::to_string(address) + ")";
}

std::string GroupLabel(int address) {
  return "DALI Group  (G" + std::to_string(address) + ")";
}

}  // namespace display
