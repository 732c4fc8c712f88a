#pragma once

#include <string>

namespace display {

// Tree label of a device by its DeviceType (unknown types read as a ballast) and of a group.
std::string DeviceLabel(int deviceType, int address);
std::string GroupLabel(int address);

}  // namespace display
