#include "sim/ControlGear.h"

#include <algorithm>

#include "sim/DaliCommands.h"

namespace sim {

namespace {

using namespace dali;

// Fade time T (1..15) lasts 0.5 * sqrt(2^T) seconds.
constexpr int64_t kFadeTimeMs[16] = {0,    707,   1000,  1414,  2000,  2828,  4000,  5657,
                                     8000, 11314, 16000, 22627, 32000, 45255, 64000, 90510};
// UP and DOWN fade for 200 ms at the fade rate R, 506 / sqrt(2^R) steps per second.
constexpr int kStepsPer200Ms[16] = {0, 72, 51, 36, 25, 18, 13, 9, 6, 4, 3, 2, 2, 1, 1, 1};

// Accepts the form 0AAAAAA1, in which a short address travels as a data byte: 0x0B is address 5,
// while 0x0A and 0xFF are refused.
constexpr bool IsAddressByte(uint8_t data) {
  return (data & 0x81) == 0x01;
}

}  // namespace

ControlGear::ControlGear(platform::Clock& clock, const GearConfig& config)
    : clock_(clock),
      shortAddress_(config.shortAddress),
      randomAddress_(config.randomAddress & 0xFFFFFF),
      deviceType_(config.deviceType),
      physicalMinLevel_(config.physicalMinLevel),
      maxLevel_(config.maxLevel),
      minLevel_(config.minLevel),
      powerOnLevel_(config.powerOnLevel),
      systemFailureLevel_(config.systemFailureLevel),
      fadeTime_(config.fadeTime),
      fadeRate_(config.fadeRate),
      scenes_(config.scenes),
      groups_(config.groups),
      controlGearFailure_(config.controlGearFailure),
      lampFailure_(config.lampFailure),
      powerFailure_(config.powerFailure),
      fadeFrom_(config.actualLevel),
      fadeTo_(config.actualLevel),
      emergency_(config.emergency),
      led_(config.led),
      silent_(config.silent),
      ignoredQuery_(config.ignoredQuery),
      failed_(config.failed),
      random_(config.randomSeed) {
  // Memory bank 0, fixed at manufacture: layout of IEC 62386-102, multi-byte values MSB first.
  const uint64_t id =
      config.identificationNumber != 0 ? config.identificationNumber : uint64_t{config.randomSeed};
  bank0_[0x00] = kBank0LastLocation;
  bank0_[0x02] = 0;  // the last memory bank: bank 0 is the only one
  for (int i = 0; i < 6; ++i) bank0_[0x03 + i] = static_cast<uint8_t>(config.gtin >> (40 - 8 * i));
  bank0_[0x09] = 1;  // firmware version 1.0
  bank0_[0x0A] = 0;
  for (int i = 0; i < 8; ++i) bank0_[0x0B + i] = static_cast<uint8_t>(id >> (56 - 8 * i));
  bank0_[0x13] = 1;  // hardware version 1.0
  bank0_[0x14] = 0;
  bank0_[0x15] = kVersion1;  // IEC 62386-101
  bank0_[kBank0Iec102Version] = kVersion1;
  bank0_[0x17] = 0xFF;  // IEC 62386-103 not implemented: a control gear only
  bank0_[0x18] = 0;     // logical control device units
  bank0_[0x19] = 1;     // logical control gear units
  bank0_[0x1A] = 0;     // index of this unit
}

// The range is checked before the array is indexed. A location without a value becomes a read that
// gets no answer.
std::optional<uint8_t> ControlGear::bank0(uint8_t location) const {
  // Location 0x01 is reserved and not implemented.
  if (location > kBank0LastLocation || location == 0x01) return std::nullopt;
  return bank0_[location];
}

// READ MEMORY LOCATION reads bank DTR1 at location DTR and moves DTR on to the next location, so
// that a client reads a bank with one DTR and a run of reads. Only bank 0 exists.
std::optional<uint8_t> ControlGear::readMemoryLocation() {
  // With another bank selected the DTR stays where it is.
  if (dtr1_ != 0) return std::nullopt;
  const uint8_t location = dtr_;
  // The DTR moves on even when the location has no value, and it stops at 0xFF instead of
  // wrapping. Starting at 0x00, the first read answers and leaves 1, the second gets no answer and
  // leaves 2, and the third answers location 0x02.
  if (dtr_ < 0xFF) ++dtr_;
  return bank0(location);
}

// The window closes by the passing of time while initialiseEnabled_ stays set, so ask this method
// and not the flag.
bool ControlGear::initialising() const {
  return initialiseEnabled_ && clock_.nowMs() < initialiseUntilMs_;
}

// Interpolates linearly between the two ends of the fade. From 100 to 200 in 1000 ms, the level
// after 250 ms is 100 + 100 * 250 / 1000 = 125; a downward fade works through the negative
// difference. Multiplying before dividing keeps the fraction from being lost.
uint8_t ControlGear::actualLevel() const {
  const int64_t now = clock_.nowMs();
  // The second test keeps a span of zero out of the division below.
  if (now >= fadeEndMs_ || fadeEndMs_ <= fadeStartMs_) return fadeTo_;
  const int64_t span = fadeEndMs_ - fadeStartMs_;
  const int64_t done = now - fadeStartMs_;
  const int64_t level = fadeFrom_ + (static_cast<int64_t>(fadeTo_) - fadeFrom_) * done / span;
  return static_cast<uint8_t>(level);
}

uint8_t ControlGear::status() const {
  const uint8_t actual = actualLevel();
  // These are the values reset() writes; a reset value changed there has to change here too, or
  // the gear would not report the reset state after a RESET.
  const bool resetState =
      actual == 254 && maxLevel_ == 254 && minLevel_ == physicalMinLevel_ && powerOnLevel_ == 254 &&
      systemFailureLevel_ == 254 && fadeTime_ == 0 && fadeRate_ == 7 && groups_ == 0 &&
      std::all_of(scenes_.begin(), scenes_.end(), [](uint8_t v) { return v == kMask; });
  uint8_t s = 0;
  if (controlGearFailure_) s |= kStatusControlGearFailure;
  if (lampFailure_) s |= kStatusLampFailure;
  if (actual > 0 && !lampFailure_) s |= kStatusLampArcPowerOn;
  if (limitError_) s |= kStatusLimitError;
  if (clock_.nowMs() < fadeEndMs_) s |= kStatusFadeRunning;
  if (resetState) s |= kStatusResetState;
  if (shortAddress_ == kNoShortAddress) s |= kStatusMissingShortAddress;
  if (powerFailure_) s |= kStatusPowerFailure;
  return s;
}

// Settles first, so that a caller sees the result of a test that has ended since the last frame.
const EmergencyValues& ControlGear::emergency() {
  settle();
  return emergency_;
}

// Brings the emergency values up to date with the clock. An end time of -1 means that no such test
// runs, and each start command clears the other test's end time, so at most one is pending.
// However late the call comes, the result is that of a test which ran to its end.
void ControlGear::settle() {
  const int64_t now = clock_.nowMs();
  EmergencyValues& e = emergency_;
  if (functionTestEndMs_ >= 0 && now >= functionTestEndMs_) {
    // Cleared so that the test is settled once; otherwise each later frame would set the done flag
    // again after a client had reset it.
    functionTestEndMs_ = -1;
    e.mode = static_cast<uint8_t>((e.mode & ~kModeFunctionTestRunning) | kModeNormal);
    e.status |= kEmStatusFunctionTestDone;
    if (e.functionTestFails) {
      e.failureStatus |= kFailureFunctionTest;
    } else {
      e.failureStatus &= static_cast<uint8_t>(~kFailureFunctionTest);
    }
  }
  if (durationTestEndMs_ >= 0 && now >= durationTestEndMs_) {
    durationTestEndMs_ = -1;
    e.mode = static_cast<uint8_t>((e.mode & ~kModeDurationTestRunning) | kModeNormal);
    e.status |= kEmStatusDurationTestDone;
    e.durationTestResult = e.batteryDuration;
    // The lamp ran on the battery for the measured time (2-minute steps), counted in whole hours.
    const int hours = (e.batteryDuration * 2 + 59) / 60;
    // Started hours count in full: a duration of 45 is 90 minutes, and (90 + 59) / 60 adds 2
    // hours. The counter stops at 254.
    e.lampEmergencyTime = static_cast<uint8_t>(std::min(254, e.lampEmergencyTime + hours));
    constexpr uint8_t kDurationFailures = kFailureBatteryDuration | 0x80;
    // Reaching exactly the rated duration passes. A pass also clears the bits an earlier failed
    // test left.
    if (e.batteryDuration < e.ratedDuration) {
      e.failureStatus |= kDurationFailures;
    } else {
      e.failureStatus &= static_cast<uint8_t>(~kDurationFailures);
    }
  }
}

// Decides from the address byte whether the frame is meant for this gear; the lowest bit, which
// tells a level from a command, is shifted out. 0x0B addresses short address 5, and 0x87 gives
// (0x87 >> 1) & 0x0F = 3, so bit 3 of groups_ decides. 0xFE and 0xFF reach all gear, and 0xA0 to
// 0xFB none.
bool ControlGear::addressed(uint8_t first) const {
  if (first <= 0x7F) return shortAddress_ != kNoShortAddress && (first >> 1) == shortAddress_;
  if (first <= 0x9F) return (groups_ >> ((first >> 1) & 0x0F)) & 1;
  if (first >= 0xFE) return true;
  if (first >= 0xFC) return shortAddress_ == kNoShortAddress;  // broadcast unaddressed
  return false;
}

std::optional<uint8_t> ControlGear::receive(uint8_t first, uint8_t second) {
  // A failed gear is as good as gone from the line: not even the send-twice rule sees the frame.
  if (failed_) return std::nullopt;
  settle();
  const int64_t now = clock_.nowMs();

  // A configuration command is taken on its second arrival, when it follows its first one within
  // 100 ms with no other frame between; the pair is then used up.
  // 224..255 are read in the device type the frame before enabled (kept for a repeat).
  const bool twice = IsSendTwice(first, second, enabledDeviceType_);
  bool taken = true;
  if (twice) {
    const bool repeat = repeatArmed_ && lastFirst_ == first && lastSecond_ == second &&
                        now - lastFrameMs_ <= kRepeatWindowMs;
    taken = repeat;
    repeatArmed_ = !repeat;
  } else {
    repeatArmed_ = false;
  }
  lastFirst_ = first;
  lastSecond_ = second;
  lastFrameMs_ = now;

  // ENABLE DEVICE TYPE opens the application extended commands for the next frame only, and for
  // the repeat of that frame when it is a send-twice command. Kept for a repeat, it serves that
  // repeat alone: any other frame finds the device type closed.
  const bool forRepeatOnly = enabledForRepeat_;
  const uint8_t enabled = forRepeatOnly && !(twice && taken) ? uint8_t{0xFF} : enabledDeviceType_;
  enabledDeviceType_ = 0xFF;
  enabledForRepeat_ = false;

  std::optional<uint8_t> answer;
  const FrameKind kind = KindOf(first);
  switch (kind) {
    case FrameKind::Special:
      if (first == kEnableDeviceType) {
        enabledDeviceType_ = second;
        return std::nullopt;
      }
      answer = special(first, second, taken);
      break;
    case FrameKind::ArcPower:
      if (addressed(first)) {
        count(first);
        arcPower(second, true);
      }
      break;
    case FrameKind::Command: {
      const bool extended = second >= kFirstApplicationExtended;
      if (extended && twice && !taken && enabled != 0xFF) {
        enabledDeviceType_ = enabled;
        enabledForRepeat_ = true;
      }
      if (addressed(first)) {
        count(first);
        answer = command(second, taken, extended && enabled == deviceType_);
      }
      break;
    }
    case FrameKind::Reserved:
      break;
  }
  if (silent_) return std::nullopt;
  if (answer && kind == FrameKind::Command && second == ignoredQuery_) return std::nullopt;
  if (answer) ++traffic_.answered;
  return answer;
}

void ControlGear::count(uint8_t first) {
  if (first >= kBroadcastArc) {
    ++traffic_.broadcast;
  } else {
    ++traffic_.addressed;
  }
}

std::optional<uint8_t> ControlGear::special(uint8_t first, uint8_t data, bool taken) {
  // The addressing commands after INITIALISE (RANDOMISE up to QUERY SHORT ADDRESS, the search
  // address bytes among them) are processed only while the gear is initialising.
  const bool inSearch = initialising();
  const bool selected = inSearch && randomAddress_ == searchAddress_;
  switch (first) {
    case kTerminate:
      initialiseEnabled_ = false;
      withdrawn_ = false;
      break;
    case kDataTransferRegister:
      dtr_ = data;
      break;
    case kDataTransferRegister1:
      dtr1_ = data;
      break;
    case kDataTransferRegister2:
      dtr2_ = data;
      break;
    case kInitialise:
      // 0x00 all gear, 0xFF the gear without a short address, 0AAAAAA1 the gear with short
      // address A (every one of them when several share it); any other byte none.
      if (taken && (data == 0x00 || (data == 0xFF && shortAddress_ == kNoShortAddress) ||
                    (IsAddressByte(data) && (data >> 1) == shortAddress_))) {
        initialiseEnabled_ = true;
        initialiseUntilMs_ = clock_.nowMs() + kInitialiseWindowMs;
        withdrawn_ = false;
        ++traffic_.initialised;
      }
      break;
    case kRandomise:
      if (taken && inSearch) randomAddress_ = random_() & 0xFFFFFF;
      break;
    case kCompare:
      if (inSearch && !withdrawn_ && randomAddress_ <= searchAddress_) return kYes;
      break;
    case kWithdraw:
      if (selected) {
        withdrawn_ = true;
        ++traffic_.selected;
      }
      break;
    case kSearchAddrH:
      if (inSearch) searchAddress_ = (searchAddress_ & 0x00FFFF) | (uint32_t{data} << 16);
      break;
    case kSearchAddrM:
      if (inSearch) searchAddress_ = (searchAddress_ & 0xFF00FF) | (uint32_t{data} << 8);
      break;
    case kSearchAddrL:
      if (inSearch) searchAddress_ = (searchAddress_ & 0xFFFF00) | data;
      break;
    case kProgramShortAddress:
      if (selected) {
        ++traffic_.selected;
        if (data == 0xFF) {
          shortAddress_ = kNoShortAddress;
        } else if (IsAddressByte(data)) {
          shortAddress_ = data >> 1;
        }
      }
      break;
    case kVerifyShortAddress:
      if (inSearch && IsAddressByte(data) && shortAddress_ == (data >> 1)) {
        ++traffic_.selected;
        return kYes;
      }
      break;
    case kQueryShortAddress:
      if (selected) {
        ++traffic_.selected;
        return shortAddress_ == kNoShortAddress ? uint8_t{0xFF}
                                                : static_cast<uint8_t>(shortAddress_ * 2 + 1);
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Puts the light at a level at once and ends a running fade: with both times at zero,
// actualLevel() returns fadeTo_ and status() shows no fade.
void ControlGear::setLevel(uint8_t level) {
  fadeFrom_ = level;
  fadeTo_ = level;
  fadeStartMs_ = 0;
  fadeEndMs_ = 0;
}

// Brings the light to a level within the limits, by a fade when one is asked for and a fade time
// is set. With a minimum of 85, a level of 40 becomes 85 and raises the limit error. Level 0
// switches off and is exempt from the minimum.
void ControlGear::arcPower(uint8_t level, bool fade) {
  powerFailure_ = false;
  // Read before anything changes, so that a new fade starts from where a running one has got to.
  const uint8_t current = actualLevel();
  // Handled before the limit error is cleared, so stopping a fade leaves that flag as it was.
  if (level == kMask) {  // stop fading where the level is now
    setLevel(current);
    return;
  }
  uint8_t target = level;
  limitError_ = false;
  if (level != 0 && level < minLevel_) {
    target = minLevel_;
    limitError_ = true;
  } else if (level > maxLevel_) {
    target = maxLevel_;
    limitError_ = true;
  }
  // A fade time of 4, for example, takes 2000 ms. Without a fade time, or when the target is
  // already reached, the level is set directly.
  if (fade && fadeTime_ > 0 && target != current) {
    fadeFrom_ = current;
    fadeTo_ = target;
    fadeStartMs_ = clock_.nowMs();
    fadeEndMs_ = fadeStartMs_ + kFadeTimeMs[fadeTime_ & 15];
  } else {
    setLevel(target);
  }
}

// RESET puts every variable back to its reset value. The short address survives; the random
// address does not (it is 0xFFFFFF until the next RANDOMISE), nor the search address.
void ControlGear::reset() {
  // Set directly and not through arcPower(), which would cap 254 at the old maximum level.
  setLevel(254);
  randomAddress_ = 0xFFFFFF;
  searchAddress_ = 0xFFFFFF;
  maxLevel_ = 254;
  minLevel_ = physicalMinLevel_;
  powerOnLevel_ = 254;
  systemFailureLevel_ = 254;
  fadeTime_ = 0;
  fadeRate_ = 7;
  scenes_ = GearConfig::FilledScenes();
  groups_ = 0;
  limitError_ = false;
  powerFailure_ = false;
  // A LED module's own reset values: the standard dimming curve, no fast fade.
  led_.dimmingCurve = 0;
  // This bit mirrors the dimming curve, as in ledCommand(), so it is cleared together with it.
  led_.operatingMode = static_cast<uint8_t>(led_.operatingMode & ~0x10);
  led_.fastFadeTime = 0;
}

// Carries out a command frame already known to be addressed to this gear. `taken` is false on the
// first arrival of a send-twice command, and `extendedEnabled` is true when the frame before
// opened this gear's device type.
std::optional<uint8_t> ControlGear::command(uint8_t opcode, bool taken, bool extendedEnabled) {
  if (opcode >= kFirstApplicationExtended) {
    if (!extendedEnabled) return std::nullopt;
    if (deviceType_ == kDeviceTypeEmergency) return emergencyCommand(opcode, taken);
    if (deviceType_ == kDeviceTypeLed) return ledCommand(opcode, taken);
    return std::nullopt;
  }
  if (Addressed(opcode).sendTwice && !taken) return std::nullopt;

  // The level is read once, so the relative commands start from the present point of a running
  // fade; setting the new level ends that fade.
  const uint8_t level = actualLevel();
  const bool on = level > 0;
  const auto yesIf = [](bool c) { return c ? std::optional<uint8_t>(kYes) : std::nullopt; };
  switch (opcode) {
    case kOff:
      arcPower(0, false);
      return std::nullopt;
    case kUp:
    case kDown: {
      powerFailure_ = false;
      if (!on) return std::nullopt;
      // Applies the steps of the whole 200 ms at once. At fade rate 7 these are 9 steps, so UP
      // takes 100 to 109, and 250 to a maximum of 254. A lamp that is off stays off.
      const int steps = kStepsPer200Ms[fadeRate_ & 15];
      const int next = opcode == kUp ? std::min<int>(level + steps, maxLevel_)
                                     : std::max<int>(level - steps, minLevel_);
      setLevel(static_cast<uint8_t>(next));
      return std::nullopt;
    }
    case kStepUp:
      powerFailure_ = false;
      if (on && level < maxLevel_) setLevel(level + 1);
      return std::nullopt;
    case kStepDown:
      powerFailure_ = false;
      if (on && level > minLevel_) setLevel(level - 1);
      return std::nullopt;
    case kRecallMaxLevel:
      arcPower(maxLevel_, false);
      return std::nullopt;
    case kRecallMinLevel:
      arcPower(minLevel_, false);
      return std::nullopt;
    case kStepDownAndOff:
      powerFailure_ = false;
      // At the minimum level the next step is off, unlike STEP DOWN, which stops there.
      if (on) setLevel(level <= minLevel_ ? 0 : level - 1);
      return std::nullopt;
    case kOnAndStepUp:
      powerFailure_ = false;
      if (!on) {
        setLevel(minLevel_);
      } else if (level < maxLevel_) {
        setLevel(level + 1);
      }
      return std::nullopt;
    case kReset:
      reset();
      return std::nullopt;
    case kStoreActualLevelInDtr:
      dtr_ = level;
      return std::nullopt;
    case kStoreDtrAsMaxLevel: {
      // MASK stands for the highest level, 254. Raising the value to the minimum keeps minLevel_
      // from exceeding maxLevel_.
      uint8_t v = dtr_ == kMask ? uint8_t{254} : dtr_;
      if (v < minLevel_) v = minLevel_;
      maxLevel_ = v;
      // A lamp above the new maximum is brought down at once, without raising the limit error.
      if (on && level > maxLevel_) setLevel(maxLevel_);
      return std::nullopt;
    }
    case kStoreDtrAsMinLevel: {
      uint8_t v = dtr_;
      if (v < physicalMinLevel_) v = physicalMinLevel_;
      // The maximum is applied last, so the minimum cannot end up above it.
      if (v > maxLevel_) v = maxLevel_;
      minLevel_ = v;
      if (on && level < minLevel_) setLevel(minLevel_);
      return std::nullopt;
    }
    case kStoreDtrAsSystemFailureLevel:
      systemFailureLevel_ = dtr_;
      return std::nullopt;
    case kStoreDtrAsPowerOnLevel:
      powerOnLevel_ = dtr_;
      return std::nullopt;
    case kStoreDtrAsFadeTime:
      fadeTime_ = std::min<uint8_t>(dtr_, 15);
      return std::nullopt;
    case kStoreDtrAsFadeRate:
      // Rate 0 has no steps in the table and would leave UP and DOWN without effect, so it becomes
      // 1.
      fadeRate_ = dtr_ == 0 ? uint8_t{1} : std::min<uint8_t>(dtr_, 15);
      return std::nullopt;
    case kStoreDtrAsShortAddress:
      // Uses the same coding as PROGRAM SHORT ADDRESS but needs no initialise window.
      if (dtr_ == 0xFF) {
        shortAddress_ = kNoShortAddress;
      } else if (IsAddressByte(dtr_)) {
        shortAddress_ = dtr_ >> 1;
      }
      return std::nullopt;
    case kQueryStatus:
      return status();
    case kQueryControlGear:
      return kYes;
    case kQueryLampFailure:
      return yesIf(lampFailure_);
    case kQueryLampPowerOn:
      return yesIf(on && !lampFailure_);
    case kQueryLimitError:
      return yesIf(limitError_);
    case kQueryResetState:
      return yesIf((status() & kStatusResetState) != 0);
    case kQueryMissingShortAddress:
      return yesIf(shortAddress_ == kNoShortAddress);
    case kQueryVersionNumber:
      return bank0_[kBank0Iec102Version];
    case kQueryContentDtr:
      return dtr_;
    case kQueryDeviceType:
      return deviceType_;
    case kQueryPhysicalMinimumLevel:
      return physicalMinLevel_;
    case kQueryPowerFailure:
      return yesIf(powerFailure_);
    case kQueryContentDtr1:
      return dtr1_;
    case kQueryContentDtr2:
      return dtr2_;
    case kQueryActualLevel:
      return level;
    case kQueryMaxLevel:
      return maxLevel_;
    case kQueryMinLevel:
      return minLevel_;
    case kQueryPowerOnLevel:
      return powerOnLevel_;
    case kQuerySystemFailureLevel:
      return systemFailureLevel_;
    case kQueryFadeTimeFadeRate:
      // Fade time 4 and fade rate 7 are answered as 0x47.
      return static_cast<uint8_t>((fadeTime_ << 4) | (fadeRate_ & 0x0F));
    case kQueryGroups0To7:
      return static_cast<uint8_t>(groups_ & 0xFF);
    case kQueryGroups8To15:
      return static_cast<uint8_t>(groups_ >> 8);
    case kQueryRandomAddressH:
      return static_cast<uint8_t>(randomAddress_ >> 16);
    case kQueryRandomAddressM:
      return static_cast<uint8_t>(randomAddress_ >> 8);
    case kQueryRandomAddressL:
      return static_cast<uint8_t>(randomAddress_);
    case kReadMemoryLocation:
      // This query changes state: it may move the DTR on to the next location.
      return readMemoryLocation();
    default:
      break;
  }
  // The remaining commands come in blocks of sixteen opcodes, and the distance from the start of
  // the block is the scene or group number, 0 to 15.
  if (opcode >= kGoToScene && opcode < kGoToScene + 16) {
    const uint8_t v = scenes_[opcode - kGoToScene];
    // MASK means that the gear is not part of the scene; it keeps its level and its flags.
    if (v != kMask) arcPower(v, true);
  } else if (opcode >= kStoreDtrAsScene && opcode < kStoreDtrAsScene + 16) {
    // A DTR holding MASK has the same effect as REMOVE FROM SCENE.
    scenes_[opcode - kStoreDtrAsScene] = dtr_;
  } else if (opcode >= kRemoveFromScene && opcode < kRemoveFromScene + 16) {
    scenes_[opcode - kRemoveFromScene] = kMask;
  } else if (opcode >= kAddToGroup && opcode < kAddToGroup + 16) {
    groups_ |= static_cast<uint16_t>(1u << (opcode - kAddToGroup));
  } else if (opcode >= kRemoveFromGroup && opcode < kRemoveFromGroup + 16) {
    groups_ &= static_cast<uint16_t>(~(1u << (opcode - kRemoveFromGroup)));
  } else if (opcode >= kQuerySceneLevel && opcode < kQuerySceneLevel + 16) {
    return scenes_[opcode - kQuerySceneLevel];
  }
  return std::nullopt;
}

// Works on the values receive() has just settled, so a test that ended before this frame already
// shows its result. The modes in kModes exclude one another, and a change clears them together
// before setting the new one.
std::optional<uint8_t> ControlGear::emergencyCommand(uint8_t opcode, bool taken) {
  EmergencyValues& e = emergency_;
  if (Addressed(opcode, kDeviceTypeEmergency).sendTwice && !taken) return std::nullopt;
  const int64_t now = clock_.nowMs();
  constexpr uint8_t kModes = kModeRest | kModeNormal | kModeEmergency | kModeExtendedEmergency;
  switch (opcode) {
    case kRest:
      // Rest mode is a way out of emergency operation only (the lamp goes out to save the
      // battery); in normal mode REST changes nothing.
      if (e.mode & (kModeEmergency | kModeExtendedEmergency)) {
        e.mode = static_cast<uint8_t>((e.mode & ~kModes) | kModeRest);
      }
      break;
    case kInhibit:
      e.status |= kEmStatusInhibit;
      break;
    case kReLightResetInhibit:
      e.status &= static_cast<uint8_t>(~kEmStatusInhibit);
      // Leaves rest mode for normal mode; in the other modes just the inhibit flag goes.
      if (e.mode & kModeRest) e.mode = static_cast<uint8_t>((e.mode & ~kModes) | kModeNormal);
      break;
    case kStartFunctionTest:
      // A function test that runs goes on as it was; it replaces a running duration test.
      if (functionTestEndMs_ >= 0) break;
      // The duration test is dropped without a result: settle() finds no end time, so neither its
      // done flag nor its failure bits change.
      durationTestEndMs_ = -1;
      functionTestEndMs_ = now + e.functionTestMs;
      e.mode = static_cast<uint8_t>((e.mode & ~(kModeNormal | kModeDurationTestRunning)) |
                                    kModeFunctionTestRunning);
      // Cleared at the start; settle() sets it again once the test has run its time.
      e.status &= static_cast<uint8_t>(~kEmStatusFunctionTestDone);
      break;
    case kStartDurationTest:
      if (durationTestEndMs_ >= 0) break;
      functionTestEndMs_ = -1;
      durationTestEndMs_ = now + e.durationTestMs;
      e.mode = static_cast<uint8_t>((e.mode & ~(kModeNormal | kModeFunctionTestRunning)) |
                                    kModeDurationTestRunning);
      e.status &= static_cast<uint8_t>(~kEmStatusDurationTestDone);
      break;
    // Stopping discards both end times, so a stopped test gets no result and its done flag stays
    // clear.
    case kStopTest:
      functionTestEndMs_ = -1;
      durationTestEndMs_ = -1;
      e.mode = static_cast<uint8_t>(
          (e.mode & ~(kModeFunctionTestRunning | kModeDurationTestRunning)) | kModeNormal);
      e.status &= static_cast<uint8_t>(~0x30);  // no test request pending any more
      break;
    case kResetFunctionTestDoneFlag:
      e.status &= static_cast<uint8_t>(~kEmStatusFunctionTestDone);
      break;
    case kResetDurationTestDoneFlag:
      e.status &= static_cast<uint8_t>(~kEmStatusDurationTestDone);
      break;
    case kResetLampTime:
      // Both lamp counters start again from zero (a new lamp).
      e.lampEmergencyTime = 0;
      e.lampTotalOperationTime = 0;
      break;
    case kStoreDtrAsEmergencyLevel:
      // std::clamp requires a lower bound not above the upper one. The inner max provides that:
      // with a minimum of 20 and a maximum of 10 the result is 20.
      e.level = std::clamp(dtr_, e.minLevel, std::max(e.minLevel, e.maxLevel));
      break;
    case kStoreTestDelayTimeHighByte:
      // Replaces one half and keeps the other: 0x1234 with a DTR of 0xAB becomes 0xAB34 here and
      // 0x12AB with the low byte command.
      e.testDelayTime = static_cast<uint16_t>((e.testDelayTime & 0x00FF) | (dtr_ << 8));
      break;
    case kStoreTestDelayTimeLowByte:
      e.testDelayTime = static_cast<uint16_t>((e.testDelayTime & 0xFF00) | dtr_);
      break;
    case kStoreFunctionTestInterval:
      e.functionTestInterval = dtr_;
      break;
    case kStoreDurationTestInterval:
      e.durationTestInterval = dtr_;
      break;
    case kStoreTestExecutionTimeout:
      e.testExecutionTimeout = dtr_;
      break;
    case kStoreProlongTime:
      e.prolongTime = dtr_;
      break;
    case kQueryBatteryCharge:
      return e.batteryCharge;
    case kQueryTestTiming:
      // The DTR selects the value; a selection above 7 has none.
      switch (dtr_) {
        case 0:
          return static_cast<uint8_t>(e.nextFunctionTest >> 8);
        case 1:
          return static_cast<uint8_t>(e.nextFunctionTest);
        case 2:
          return static_cast<uint8_t>(e.nextDurationTest >> 8);
        case 3:
          return static_cast<uint8_t>(e.nextDurationTest);
        case 4:
          return e.functionTestInterval;
        case 5:
          return e.durationTestInterval;
        case 6:
          return e.testExecutionTimeout;
        case 7:
          return e.prolongTime;
        default:
          return std::nullopt;
      }
    case kQueryDurationTestResult:
      return e.durationTestResult;
    case kQueryLampEmergencyTime:
      return e.lampEmergencyTime;
    case kQueryLampTotalOperationTime:
      return e.lampTotalOperationTime;
    case kQueryEmergencyLevel:
      return e.level;
    case kQueryEmergencyMinLevel:
      return e.minLevel;
    case kQueryEmergencyMaxLevel:
      return e.maxLevel;
    case kQueryRatedDuration:
      return e.ratedDuration;
    case kQueryEmergencyMode:
      return e.mode;
    case kQueryFeatures:
      return e.features;
    case kQueryFailureStatus:
      return e.failureStatus;
    case kQueryEmergencyStatus:
      return e.status;
    case kQueryExtendedVersionNumber:
      return uint8_t{1};
    default:
      break;
  }
  return std::nullopt;
}

// Receives its opcodes under the same two conditions as emergencyCommand(): device type enabled
// and, for send-twice commands, the second arrival.
std::optional<uint8_t> ControlGear::ledCommand(uint8_t opcode, bool taken) {
  LedValues& l = led_;
  if (Addressed(opcode, kDeviceTypeLed).sendTwice && !taken) return std::nullopt;
  constexpr uint8_t kNonLogarithmicCurve = 0x10;  // operating mode bit
  const auto yesIf = [](bool c) { return c ? std::optional<uint8_t>(kYes) : std::nullopt; };
  // The single failure queries read bits of the byte QUERY LED FAILURE STATUS returns whole, so
  // they cannot contradict it. A status of 0x42 has bits 1 and 6 set and answers yes for open
  // circuit and thermal overload.
  const auto failure = [&](int bit) { return yesIf((l.failureStatus >> bit) & 1); };
  switch (opcode) {
    case kReferenceSystemPower:
      // The measurement consists of an end time alone; starting again while one runs moves that
      // time on.
      referenceEndMs_ = clock_.nowMs() + l.referenceMs;
      return std::nullopt;
    case kEnableCurrentProtector:
      l.currentProtectorEnabled = true;
      return std::nullopt;
    case kDisableCurrentProtector:
      l.currentProtectorEnabled = false;
      return std::nullopt;
    case kSelectDimmingCurve:
      if (dtr_ <= 1) {  // 0 standard, 1 linear; other values select nothing
        l.dimmingCurve = dtr_;
        // The curve and its operating mode bit change together, so both queries tell the same.
        l.operatingMode = static_cast<uint8_t>((l.operatingMode & ~kNonLogarithmicCurve) |
                                               (dtr_ == 1 ? kNonLogarithmicCurve : 0));
      }
      return std::nullopt;
    case kStoreDtrAsFastFadeTime: {
      uint8_t v = std::min<uint8_t>(dtr_, 27);
      // 0 stays 0 and means no fast fade. With a minimum of 5, a DTR of 3 becomes 5, and one of 40
      // becomes 27.
      if (v != 0 && v < l.minFastFadeTime) v = l.minFastFadeTime;
      l.fastFadeTime = v;
      return std::nullopt;
    }
    case kQueryGearType:
      return l.gearType;
    case kQueryDimmingCurve:
      return l.dimmingCurve;
    case kQueryPossibleOperatingModes:
      return l.possibleOperatingModes;
    case kQueryLedFeatures:
      return l.features;
    case kQueryLedFailureStatus:
      return l.failureStatus;
    case kQueryShortCircuit:
      return failure(0);
    case kQueryOpenCircuit:
      return failure(1);
    case kQueryLoadDecrease:
      return failure(2);
    case kQueryLoadIncrease:
      return failure(3);
    case kQueryCurrentProtectorActive:
      return failure(4);
    case kQueryThermalShutDown:
      return failure(5);
    case kQueryThermalOverload:
      return failure(6);
    case kQueryReferenceRunning:
      return yesIf(referenceRunning());
    case kQueryReferenceMeasurementFailed:
      return failure(7);
    case kQueryCurrentProtectorEnabled:
      return yesIf(l.currentProtectorEnabled);
    case kQueryOperatingMode:
      return l.operatingMode;
    case kQueryFastFadeTime:
      return l.fastFadeTime;
    case kQueryMinFastFadeTime:
      return l.minFastFadeTime;
    case kQueryExtendedVersionNumber:
      return uint8_t{1};
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace sim
