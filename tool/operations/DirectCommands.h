#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "tool/core/ControlIds.h"
#include "tool/link/DaliCommands.h"
#include "tool/model/ProjectImage.h"

namespace tool::operations {

// The Localize box: "On" (maximum arc power) and "Off" for the selected device or group.
// A device is switched off with the OFF command; a group, which is only ever addressed by
// direct arc power, with arc power 0.
inline constexpr uint8_t kMaximumArcPower = 254;
inline constexpr uint8_t kArcPowerOff = 0;

constexpr dali::Request SwitchOnFrame(const model::NodeRecord& r) {
  return r.Kind == model::kKindDevice ? cmd::ArcPower(r.Address, kMaximumArcPower)
                                      : cmd::GroupArcPower(r.Address, kMaximumArcPower);
}
constexpr dali::Request SwitchOffFrame(const model::NodeRecord& r) {
  return r.Kind == model::kKindDevice ? cmd::Off(r.Address)
                                      : cmd::GroupArcPower(r.Address, kArcPowerOff);
}

// "Node 5 - Switch on", "Group 3 - Switch off". The Kind decides, as it decides the frame, so the
// line always names what was addressed; the number is the slot's Address (the slot number of a
// device, the slot number less 64 of a group).
std::string LocalizeLogLine(const model::NodeRecord& r, bool on);

// The "Check Configuration" buttons of the device parameter panel: one command each to the
// device, logged as "Node " + n + logText.
struct CheckButton {
  core::Control control;
  std::string_view caption;
  dali::DeviceCommand command;
  std::string_view logText;
};

// clang-format off
inline constexpr std::array<CheckButton, 9> kCheckButtons{{
    {ctl::CheckOff, "Off", cmd::Off, " - Sending off"},
    {ctl::CheckDimBrighter, "Dim brighter", cmd::Up, " - Sending brigtem"},
    {ctl::CheckDimDarker, "Dim darker", cmd::Down, " - Sending dim"},
    {ctl::CheckMaximumLevel, "Maximum Level", cmd::RecallMaxLevel, " - Sending maximum level"},
    {ctl::CheckStepBrighter, "Step Brighter", cmd::StepUp, " - Sending step brighter"},
    {ctl::CheckStepDarker, "Step Darker", cmd::StepDown, " - Sending step darker"},
    {ctl::CheckMinimumLevel, "Minimum level", cmd::RecallMinLevel, " - Sending minium level"},
    {ctl::CheckMinimumStepBrighter, "Minimu level + Step brighter", cmd::OnAndStepUp,
     " - Sending minimum level + step brigther"},
    {ctl::CheckStepDarkerOff, "Step darker - Off", cmd::StepDownAndOff, " - Sending step darker + Off"},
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
