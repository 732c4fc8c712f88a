#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tool/link/DaliCommands.h"
#include "tool/model/ProjectImage.h"

namespace tool::operations {

// The Localize box: "On" (maximum arc power) and "Off" for the selected device or group.
// A device is switched off with the OFF command; a group, which is only ever addressed by
// direct arc power, with arc power 0.
struct LocalizeFrame {
  uint8_t d1;
  uint8_t d2;
};
inline constexpr uint8_t kMaximumArcPower = 254;
inline constexpr uint8_t kArcPowerOff = 0;

constexpr LocalizeFrame SwitchOnFrame(const model::NodeRecord& r) {
  return r.Kind == model::kKindDevice
             ? LocalizeFrame{dali::ShortAddressArc(r.Address), kMaximumArcPower}
             : LocalizeFrame{dali::GroupArc(r.Address), kMaximumArcPower};
}
constexpr LocalizeFrame SwitchOffFrame(const model::NodeRecord& r) {
  return r.Kind == model::kKindDevice
             ? LocalizeFrame{dali::ShortAddressCommand(r.Address), dali::kOff}
             : LocalizeFrame{dali::GroupArc(r.Address), kArcPowerOff};
}

// "Node 5 - Switch on", "Group 3 - Switch off". The Kind decides, as it decides the frame, so the
// line always names what was addressed; the number is the slot's Address (the slot number of a
// device, the slot number less 64 of a group).
std::string LocalizeLogLine(const model::NodeRecord& r, bool on);

// The "Check Configuration" buttons of the device parameter panel: one command each to the
// device, logged as "Node " + n + logText.
struct CheckButton {
  std::string_view name;
  std::string_view caption;
  uint8_t opcode;
  std::string_view logText;
};

// clang-format off
inline constexpr std::array<CheckButton, 9> kCheckButtons{{
    {"Button7", "Off", dali::kOff, " - Sending off"},
    {"Button8", "Dim brighter", dali::kUp, " - Sending brigtem"},
    {"Button9", "Dim darker", dali::kDown, " - Sending dim"},
    {"Button10", "Maximum Level", dali::kRecallMaxLevel, " - Sending maximum level"},
    {"Button11", "Step Brighter", dali::kStepUp, " - Sending step brighter"},
    {"Button12", "Step Darker", dali::kStepDown, " - Sending step darker"},
    {"Button13", "Minimum level", dali::kRecallMinLevel, " - Sending minium level"},
    {"Button14", "Minimu level + Step brighter", dali::kOnAndStepUp,
     " - Sending minimum level + step brigther"},
    {"Button15", "Step darker - Off", dali::kStepDownAndOff, " - Sending step darker + Off"},
}};
// clang-format on

// ComboBox1: "Recall Scene 0" .. "Recall Scene 15"; item n sends GO TO SCENE n.
inline constexpr int kScenes = 16;
std::string RecallSceneItem(int n);
// " - recall scene " + n, after "Node " + slot.
std::string RecallSceneLogText(int n);

// The "Test Installation" broadcasts.
inline constexpr std::string_view kBroadcastOnLog = "Broadcast ON";
inline constexpr std::string_view kBroadcastOffLog = "Broadcast OFF";
// TrackBar2 runs over the arc power levels, ticks every 25.
inline constexpr int kBroadcastSliderMax = 254;
inline constexpr int kBroadcastSliderTicks = 25;
// "Broadcast Dimm: " + position x 100 / 254 (integer division) + "%".
std::string BroadcastDimLogLine(int position);

}  // namespace tool::operations
