#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tool/core/Session.h"
#include "tool/link/DaliCommands.h"
#include "tool/link/Task.h"

namespace tool::operations {

// The last answers of an emergency unit (device type 1), in the order they are read. One record
// for the whole run: an unanswered query leaves the value of the unit read before.
struct EmergencyReadings {
  uint8_t batteryCharge = 0;
  uint8_t durationTestResult = 0;
  uint8_t lampEmergencyTime = 0;
  uint8_t lampTotalOperationTime = 0;
  uint8_t emergencyLevel = 0;
  uint8_t emergencyMinLevel = 0;
  uint8_t emergencyMaxLevel = 0;
  uint8_t ratedDuration = 0;
  uint8_t features = 0;
  uint8_t emergencyMode = 0;
  uint8_t emergencyStatus = 0;
};

struct EmergencyQuery {
  dali::DeviceCommand query;
  uint8_t EmergencyReadings::*field;
};

// The eleven queries in the order they go out; the first eight are grid rows 1..8.
inline constexpr std::array<EmergencyQuery, 11> kEmergencyQueries{{
    {cmd::QueryBatteryCharge, &EmergencyReadings::batteryCharge},
    {cmd::QueryDurationTestResult, &EmergencyReadings::durationTestResult},
    {cmd::QueryLampEmergencyTime, &EmergencyReadings::lampEmergencyTime},
    {cmd::QueryLampTotalOperationTime, &EmergencyReadings::lampTotalOperationTime},
    {cmd::QueryEmergencyLevel, &EmergencyReadings::emergencyLevel},
    {cmd::QueryEmergencyMinLevel, &EmergencyReadings::emergencyMinLevel},
    {cmd::QueryEmergencyMaxLevel, &EmergencyReadings::emergencyMaxLevel},
    {cmd::QueryRatedDuration, &EmergencyReadings::ratedDuration},
    {cmd::QueryFeatures, &EmergencyReadings::features},
    {cmd::QueryEmergencyMode, &EmergencyReadings::emergencyMode},
    {cmd::QueryEmergencyStatus, &EmergencyReadings::emergencyStatus},
}};

inline constexpr int kEmergencyShownRows = 8;

// Column 0 of StringGrid2, rows 1..14. Rows 9..14 are timing values the panel does not read.
inline constexpr std::array<std::string_view, 14> kEmergencyGridNames{
    "Battery state of charge",
    "Time span duration test",
    "Lamp burnign hours in emergency mode",
    "Total Lamp burnign hours",
    "Intensity in emegency mode",
    "Minimum intensity in emegency mode",
    "Maximum intensity in emegency mode",
    "Rated duration",
    "Next function test",
    "Next duration test",
    "Interval for function test",
    "Interval for duration test",
    "Maximum test delay",
    "Prolong time emergency mode",
};
inline constexpr std::string_view kNotRead = "unknown";

// Each query follows its own ENABLE DEVICE TYPE 1: an application extended command is only
// understood right after it. A cancel or a lost gateway ends the reading there. The readings must
// outlive the sequence.
tool::Task<void> ReadEmergencyParameters(tool::core::Session& s, uint8_t address,
                                         EmergencyReadings& readings);

// ENABLE DEVICE TYPE 1, then the test command (START FUNCTION TEST, START DURATION TEST or
// STOP TEST) to the unit at `address`: the two as one sequence, so no other frame comes between
// them. False when a cancel or a lost gateway stopped either (after a stopped ENABLE DEVICE TYPE
// the test command does not go out: the unit would not read it as one).
tool::Task<bool> EmergencyTest(tool::core::Session& s, uint8_t address,
                               const dali::DeviceCommand& test);

}  // namespace tool::operations
