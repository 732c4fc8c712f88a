#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>

#include "platform/clock/Clock.h"

namespace sim {

// Values of an emergency unit (device type 1, IEC 62386-202). Times and durations use the units
// of the standard: durations in 2-minute steps, lamp emergency time in hours, lamp total
// operation time in 4-hour steps.
struct EmergencyValues {
  uint8_t batteryCharge = 254;
  uint8_t durationTestResult = 0;
  uint8_t lampEmergencyTime = 0;
  uint8_t lampTotalOperationTime = 0;
  uint8_t level = 254;
  uint8_t minLevel = 1;
  uint8_t maxLevel = 254;
  uint8_t ratedDuration = 90;  // 180 minutes
  uint8_t mode = 0x02;         // normal mode
  uint8_t features = 0x0B;     // integral unit, maintained, auto test capability
  uint8_t failureStatus = 0;
  uint8_t status = 0x08;  // battery fully charged
  // What a duration test measures (2-minute steps); a value below the rated duration makes the
  // test fail with a battery duration failure.
  uint8_t batteryDuration = 90;
  bool functionTestFails = false;
  // Simulated test times on the clock.
  int64_t functionTestMs = 10'000;
  int64_t durationTestMs = 60'000;
  // Test timing (QUERY TEST TIMING, selected by the DTR): the times to the next function and
  // duration test in 15-minute steps (the unit schedules no test itself: they stay as set), the
  // function test interval in days, the duration test interval in weeks, the test execution
  // timeout in days, the prolong time in 30-second steps; the test delay time in 15-minute steps.
  uint16_t nextFunctionTest = 0;
  uint16_t nextDurationTest = 0;
  uint8_t functionTestInterval = 7;
  uint8_t durationTestInterval = 52;
  uint8_t testExecutionTimeout = 7;
  uint8_t prolongTime = 0;
  uint16_t testDelayTime = 0;
};

// Values of a LED module (device type 6, IEC 62386-207), bit layouts of the standard.
struct LedValues {
  uint8_t gearType = 0x05;                // LED power supply integrated, AC supply possible
  uint8_t possibleOperatingModes = 0x01;  // PWM
  uint8_t features = 0x03;                // short circuit and open circuit detection
  uint8_t failureStatus = 0;     // bit 0 short circuit .. bit 7 reference measurement failed
  uint8_t operatingMode = 0x01;  // PWM; bit 4 (non-logarithmic curve) follows the dimming curve
  uint8_t dimmingCurve = 0;      // 0 standard (logarithmic), 1 linear
  uint8_t fastFadeTime = 0;      // 0, or minFastFadeTime..27 (25 ms steps)
  uint8_t minFastFadeTime = 1;
  bool currentProtectorEnabled = false;
  // How long REFERENCE SYSTEM POWER measures on the clock.
  int64_t referenceMs = 15'000;
};

// Everything a gear starts with. A default gear is an unaddressed, unprogrammed ballast after
// power-on.
struct GearConfig {
  uint32_t randomAddress = 0xFFFFFF;
  uint8_t shortAddress = 0xFF;  // 0xFF: none
  uint8_t deviceType = 0;
  uint8_t actualLevel = 254;
  uint8_t maxLevel = 254;
  uint8_t minLevel = 1;
  uint8_t physicalMinLevel = 1;
  uint8_t powerOnLevel = 254;
  uint8_t systemFailureLevel = 254;
  uint8_t fadeTime = 0;
  uint8_t fadeRate = 7;
  std::array<uint8_t, 16> scenes = FilledScenes();
  uint16_t groups = 0;  // bit g: member of group g
  bool controlGearFailure = false;
  bool lampFailure = false;
  bool powerFailure = true;  // set until the first arc power command after power-on
  EmergencyValues emergency;
  LedValues led;
  // Memory bank 0 (read-only): GTIN (48 bits) and identification number; 0: the identification
  // number is the gear's random seed, so that gear of a line differ.
  uint64_t gtin = 0;
  uint64_t identificationNumber = 0;
  // Fault switches.
  bool silent = false;    // the gear never answers
  int ignoredQuery = -1;  // an addressed query number the gear never answers (-1: none)
  // The gear has failed (a dead driver, or one taken off the line): it takes no frame and sends
  // nothing, and keeps what it held when it failed, the record its replacement is to receive.
  bool failed = false;
  // Seed of the generator RANDOMISE draws from; 0: the line derives one from the gear's place,
  // so that gear added alike still draw different random addresses.
  uint32_t randomSeed = 0;

  static constexpr std::array<uint8_t, 16> FilledScenes() {
    std::array<uint8_t, 16> s{};
    for (auto& v : s) v = 0xFF;
    return s;
  }
};

// What reached one gear since the line started (or since `resetTraffic`): which gear a sequence
// spoke to, for tests that must show that an operation left every other gear of the line alone.
// Frames are counted as they arrive (a code-171 frame arrives twice).
struct GearTraffic {
  uint32_t addressed = 0;    // frames to its short address or one of its groups, and broadcast
                             // unaddressed frames while it has no short address
  uint32_t broadcast = 0;    // frames to every gear (broadcast arc power and commands)
  uint32_t initialised = 0;  // INITIALISE frames it took: it joined a search
  uint32_t selected = 0;     // PROGRAM SHORT ADDRESS, WITHDRAW and QUERY SHORT ADDRESS that acted
                             // on it as the gear the search address selects, and VERIFY SHORT
                             // ADDRESS answered by it
  uint32_t answered = 0;     // backward frames it sent

  // Whether anything was meant for this gear alone or for the search it took part in.
  bool touched() const { return addressed + initialised + selected != 0; }
};

// One DALI control gear after IEC 62386-102 (and -202 when its device type is 1, -207 when it is
// 6). It sees every
// forward frame of the line and answers with a backward frame or stays silent. All timing rules
// (the 100 ms repeat of configuration commands, the 15-minute initialise window, fades and
// emergency tests) run on the clock it is given.
class ControlGear {
 public:
  static constexpr int64_t kRepeatWindowMs = 100;
  static constexpr int64_t kInitialiseWindowMs = int64_t{15} * 60 * 1000;

  // Status byte bits.
  static constexpr uint8_t kStatusControlGearFailure = 0x01;
  static constexpr uint8_t kStatusLampFailure = 0x02;
  static constexpr uint8_t kStatusLampArcPowerOn = 0x04;
  static constexpr uint8_t kStatusLimitError = 0x08;
  static constexpr uint8_t kStatusFadeRunning = 0x10;
  static constexpr uint8_t kStatusResetState = 0x20;
  static constexpr uint8_t kStatusMissingShortAddress = 0x40;
  static constexpr uint8_t kStatusPowerFailure = 0x80;

  // Emergency mode and status bits used by the tests.
  static constexpr uint8_t kModeRest = 0x01;
  static constexpr uint8_t kModeNormal = 0x02;
  static constexpr uint8_t kModeEmergency = 0x04;
  static constexpr uint8_t kModeExtendedEmergency = 0x08;
  static constexpr uint8_t kModeFunctionTestRunning = 0x10;
  static constexpr uint8_t kModeDurationTestRunning = 0x20;
  static constexpr uint8_t kEmStatusInhibit = 0x01;
  static constexpr uint8_t kEmStatusFunctionTestDone = 0x02;
  static constexpr uint8_t kEmStatusDurationTestDone = 0x04;
  static constexpr uint8_t kFailureBatteryDuration = 0x02;
  static constexpr uint8_t kFailureFunctionTest = 0x40;

  // Memory bank 0 as IEC 62386-102 lays it out: last location, version bytes.
  static constexpr uint8_t kBank0LastLocation = 0x1A;
  static constexpr uint8_t kBank0Iec102Version = 0x16;
  // Version 1.0 in the coding of the version bytes (major in bits 7..2, minor in bits 1..0).
  static constexpr uint8_t kVersion1 = 0x04;

  ControlGear(platform::Clock& clock, const GearConfig& config);

  // One forward frame (first byte, second byte) as it arrives on the line; returns the backward
  // frame this gear sends, if any.
  std::optional<uint8_t> receive(uint8_t first, uint8_t second);

  uint8_t shortAddress() const { return shortAddress_; }
  uint32_t randomAddress() const { return randomAddress_; }
  uint32_t searchAddress() const { return searchAddress_; }
  bool initialising() const;
  bool withdrawn() const { return withdrawn_; }
  uint8_t dtr() const { return dtr_; }
  uint8_t deviceType() const { return deviceType_; }
  uint8_t actualLevel() const;
  uint8_t maxLevel() const { return maxLevel_; }
  uint8_t minLevel() const { return minLevel_; }
  uint8_t powerOnLevel() const { return powerOnLevel_; }
  uint8_t systemFailureLevel() const { return systemFailureLevel_; }
  uint8_t fadeTime() const { return fadeTime_; }
  uint8_t fadeRate() const { return fadeRate_; }
  uint8_t scene(int s) const { return scenes_[static_cast<std::size_t>(s & 15)]; }
  uint16_t groups() const { return groups_; }
  uint8_t status() const;
  // Emergency values with any test that has run its time finished.
  const EmergencyValues& emergency();
  const LedValues& led() const { return led_; }
  bool referenceRunning() const { return clock_.nowMs() < referenceEndMs_; }
  // The byte at a location of memory bank 0; nullopt for a location it does not implement.
  std::optional<uint8_t> bank0(uint8_t location) const;

  void setShortAddress(uint8_t a) { shortAddress_ = a; }
  void setRandomAddress(uint32_t r) { randomAddress_ = r & 0xFFFFFF; }
  void setSilent(bool silent) { silent_ = silent; }
  void setIgnoredQuery(int opcode) { ignoredQuery_ = opcode; }
  bool failed() const { return failed_; }
  void setFailed(bool failed) { failed_ = failed; }

  const GearTraffic& traffic() const { return traffic_; }
  void resetTraffic() { traffic_ = {}; }

 private:
  std::optional<uint8_t> special(uint8_t first, uint8_t data, bool taken);
  std::optional<uint8_t> command(uint8_t opcode, bool taken, bool extendedEnabled);
  std::optional<uint8_t> emergencyCommand(uint8_t opcode, bool taken);
  std::optional<uint8_t> ledCommand(uint8_t opcode, bool taken);
  std::optional<uint8_t> readMemoryLocation();
  bool addressed(uint8_t first) const;
  void arcPower(uint8_t level, bool fade);
  void setLevel(uint8_t level);
  void reset();
  void settle();
  // Counts an arc power or command frame that reached this gear by its address.
  void count(uint8_t first);

  platform::Clock& clock_;
  uint8_t shortAddress_;
  uint32_t randomAddress_;
  uint32_t searchAddress_ = 0xFFFFFF;
  bool initialiseEnabled_ = false;
  int64_t initialiseUntilMs_ = 0;
  bool withdrawn_ = false;
  uint8_t dtr_ = 0;
  uint8_t dtr1_ = 0;
  uint8_t dtr2_ = 0;
  uint8_t deviceType_;
  uint8_t physicalMinLevel_;
  uint8_t maxLevel_;
  uint8_t minLevel_;
  uint8_t powerOnLevel_;
  uint8_t systemFailureLevel_;
  uint8_t fadeTime_;
  uint8_t fadeRate_;
  std::array<uint8_t, 16> scenes_;
  uint16_t groups_;
  bool controlGearFailure_;
  bool lampFailure_;
  bool powerFailure_;
  bool limitError_ = false;
  // Fade: the level moves linearly from fadeFrom_ to fadeTo_ between the two times.
  uint8_t fadeFrom_;
  uint8_t fadeTo_;
  int64_t fadeStartMs_ = 0;
  int64_t fadeEndMs_ = 0;
  EmergencyValues emergency_;
  int64_t functionTestEndMs_ = -1;
  int64_t durationTestEndMs_ = -1;
  LedValues led_;
  int64_t referenceEndMs_ = 0;
  std::array<uint8_t, kBank0LastLocation + 1> bank0_{};
  // The frame before this one, for the send-twice rule.
  uint8_t lastFirst_ = 0;
  uint8_t lastSecond_ = 0;
  int64_t lastFrameMs_ = 0;
  bool repeatArmed_ = false;
  // Device type enabled for the next frame (0xFF: none); kept across the repeat of a send-twice
  // application extended command.
  uint8_t enabledDeviceType_ = 0xFF;
  bool enabledForRepeat_ = false;  // enabledDeviceType_ holds only for the repeat of the last frame
  bool silent_;
  int ignoredQuery_;
  bool failed_;
  GearTraffic traffic_;
  std::mt19937 random_;
};

}  // namespace sim
