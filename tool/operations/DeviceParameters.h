#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tool/core/Session.h"
#include "tool/link/DaliCommands.h"
#include "tool/link/Task.h"

namespace tool::operations {

// The last answers of the device parameter queries. One record for the whole run, belonging to
// no device: a query that stays unanswered leaves the value of the device read before.
struct DeviceReadings {
  uint8_t status = 0;
  uint8_t actualLevel = 0;
  uint8_t maxLevel = 0;
  uint8_t minLevel = 0;
  uint8_t powerOnLevel = 0;
  uint8_t systemFailureLevel = 0;
  uint8_t fadeTime = 0;  // bits 7..4 of the QUERY FADE TIME/FADE RATE answer
  uint8_t fadeRate = 0;  // bits 3..0
};

// One row of the parameter grid StringGrid1 (rows 1..7) and what "Send Command" does for it.
struct ParameterRow {
  std::string_view gridName;  // column 0
  std::string_view caption;   // caption of group12 while the row is selected
  uint8_t sliderMax;          // TrackBar1 runs 0..sliderMax
  // STORE THE DTR AS ... (rows 2..7); nullptr: the level goes out as DIRECT ARC POWER (row 1)
  const dali::DeviceCommand* store;
  std::string_view logText;  // after "Node " + n
  uint8_t DeviceReadings::*field;
};

inline constexpr int kParameterRows = 7;
inline constexpr uint8_t kLevelMax = 254;
inline constexpr uint8_t kFadeMax = 15;

// clang-format off
inline constexpr std::array<ParameterRow, kParameterRows> kParameterTable{{
    {"ActualLevel", "Actual Level", kLevelMax, nullptr,
     " - Sending actual level value", &DeviceReadings::actualLevel},
    {"MaxLevel", "Max Level", kLevelMax, &cmd::StoreDtrAsMaxLevel,
     " - Sending maximum level value", &DeviceReadings::maxLevel},
    {"MinLevel", "Min Level", kLevelMax, &cmd::StoreDtrAsMinLevel,
     " - Sending minimum level value", &DeviceReadings::minLevel},
    {"Power On Level", "Power up Level", kLevelMax, &cmd::StoreDtrAsPowerOnLevel,
     " - Sending power on level value", &DeviceReadings::powerOnLevel},
    {"System Failure Level", "System Failure", kLevelMax,
     &cmd::StoreDtrAsSystemFailureLevel, " - Sending system failure value",
     &DeviceReadings::systemFailureLevel},
    {"Fade Time", "Fade Time", kFadeMax, &cmd::StoreDtrAsFadeTime,
     " - Sending fade time value", &DeviceReadings::fadeTime},
    {"Fade Rate", "Fade Rate", kFadeMax, &cmd::StoreDtrAsFadeRate,
     " - Sending fade rate value", &DeviceReadings::fadeRate},
}};
// clang-format on

// The row of grid row r (1..7), or nullptr.
constexpr const ParameterRow* ParameterRowOf(int r) {
  return r >= 1 && r <= kParameterRows ? &kParameterTable[static_cast<std::size_t>(r - 1)]
                                       : nullptr;
}

// The Status box: a caption label, a value label and the QUERY STATUS bit the row shows
// (IEC 62386-102 status byte). "Ready" has no bit: it reads "Ok" whenever the device answered.
struct StatusRow {
  std::string_view caption;
  core::Control captionLabel;
  core::Control valueLabel;
  int bit;  // -1: "Ready"
};

// Bits of the status byte, IEC 62386-102.
namespace status_bit {
inline constexpr int kControlGearFailure = 0;
inline constexpr int kLampFailure = 1;
inline constexpr int kLampArcPowerOn = 2;
inline constexpr int kLimitError = 3;
inline constexpr int kFadeRunning = 4;
inline constexpr int kResetState = 5;
inline constexpr int kMissingShortAddress = 6;
inline constexpr int kPowerFailure = 7;
}  // namespace status_bit

// "Scene active" shows the fade running bit: a scene is recalled as a fade, and the status byte
// has no bit of its own for it. "Power On Level" shows the power failure bit: the device has had
// no arc power command since it was powered on, so it is still at its power on level. The
// control gear failure bit has no row of its own.
inline constexpr std::array<StatusRow, 8> kStatusRows{{
    {"Ready", ctl::StatusCaption(0), ctl::StatusValue(0), -1},
    {"Lamp on", ctl::StatusCaption(1), ctl::StatusValue(1), status_bit::kLampArcPowerOn},
    {"Lamp Failure", ctl::StatusCaption(2), ctl::StatusValue(2), status_bit::kLampFailure},
    {"Limit violation", ctl::StatusCaption(3), ctl::StatusValue(3), status_bit::kLimitError},
    {"Scene active", ctl::StatusCaption(4), ctl::StatusValue(4), status_bit::kFadeRunning},
    {"Reset values", ctl::StatusCaption(5), ctl::StatusValue(5), status_bit::kResetState},
    {"Address missing", ctl::StatusCaption(6), ctl::StatusValue(6),
     status_bit::kMissingShortAddress},
    {"Power On Level", ctl::StatusCaption(7), ctl::StatusValue(7), status_bit::kPowerFailure},
}};

inline constexpr std::string_view kStatusOk = "Ok";
inline constexpr std::string_view kStatusYes = "Yes";
inline constexpr std::string_view kStatusNo = "No";

// The text of a status row for an answered status byte.
constexpr std::string_view StatusText(const StatusRow& row, uint8_t status) {
  if (row.bit < 0) return kStatusOk;
  return ((status >> row.bit) & 1) ? kStatusYes : kStatusNo;
}

// The seven queries of the parameter panel, in the order they go out, into `readings`; an
// unanswered query changes nothing, and a cancel or a lost gateway ends the reading there. True
// when QUERY STATUS was answered (the Status box is then redrawn from readings.status). The
// readings must outlive the sequence.
tool::Task<bool> ReadDeviceParameters(tool::core::Session& s, uint8_t address,
                                      DeviceReadings& readings);

// "Send Command": DTR := value, then the row's command to the device at `address` (row 1 as
// DIRECT ARC POWER, the others as STORE THE DTR AS ...), both with the configuration code for the
// command. False for a row outside 1..7 (only the DTR went out), and when a cancel or a lost
// gateway stopped a frame (after a stopped DTR the command does not go out: it would store
// whatever the DTR held).
tool::Task<bool> SendParameter(tool::core::Session& s, uint8_t address, int row, uint8_t value);

}  // namespace tool::operations
