#include "sim/LineFile.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>

namespace sim {

namespace {

using nlohmann::json;

constexpr int kMaxGear = 1000;  // an upper bound for lines with the more-than-64 fault
// A line of a thousand gear fits in well under a megabyte; anything far bigger is not a line file,
// and is refused before it is read into memory.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;

// A problem at a place in the document.
struct LineError {
  // A JSON pointer such as "/gear/2/minLevel".
  std::string where;
  std::string what;
};

// LineError does not derive from std::exception, so ParseLine needs a handler of its own for it.
// Being noreturn, this lets callers use a value right after the check without an else branch. The
// root's empty pointer is shown as "/".
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw LineError{where.empty() ? std::string("/") : where, what};
}

// A short picture of a value for an error text. Arrays and objects are shown only when they hold
// nothing but plain values: a line file may nest without bound, and writing such a value out in
// full would take as deep a recursion as the nesting.
std::string Shown(const json& j) {
  if (j.is_structured()) {
    const bool flat = j.size() <= 16 && std::none_of(j.begin(), j.end(), [](const json& v) {
                        return v.is_structured();
                      });
    if (!flat) {
      const std::string n = std::to_string(j.size());
      const bool one = j.size() == 1;
      return j.is_array() ? "an array of " + n + (one ? " value" : " values")
                          : "an object of " + n + (one ? " key" : " keys");
    }
  }
  std::string s = j.dump();
  // The cut text is 40 bytes long: 37 of the value and three dots.
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

// A JSON pointer one key further down: "~" and "/" in the key are escaped as "~0" and "~1", and
// control characters (a key may hold any) are shown as "?" so that the error stays one line.
std::string Join(const std::string& at, std::string_view key) {
  std::string path = at + "/";
  // Bytes from 0x80 up belong to UTF-8 characters and must pass unchanged. Where char is signed
  // they would be negative and count as control characters without the cast below. The key "a/b"
  // under "/gear/0" gives "/gear/0/a~1b".
  for (char c : key) {
    if (c == '~') {
      path += "~0";
    } else if (c == '/') {
      path += "~1";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      path += '?';
    } else {
      path += c;
    }
  }
  return path;
}
std::string Join(const std::string& at, std::size_t index) {
  return at + "/" + std::to_string(index);
}

void CheckObject(const json& j, const std::string& at) {
  if (!j.is_object()) Fail(at, "must be an object, found " + Shown(j));
}

// Refuses keys outside the list, so a misspelt key is an error and does not silently leave a
// default in place. It does not ask for missing keys: callers test each one with contains before
// they index, since indexing a const object needs the key to be there. The object check comes
// first because the loop and those later lookups rely on it.
void CheckKeys(const json& j, const std::string& at, std::initializer_list<std::string_view> keys) {
  CheckObject(j, at);
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (std::find(keys.begin(), keys.end(), it.key()) == keys.end()) {
      Fail(Join(at, it.key()), "unknown key " + json(it.key()).dump());
    }
  }
}

int64_t Integer(const json& j, const std::string& at, int64_t lo, int64_t hi) {
  const std::string range = "an integer from " + std::to_string(lo) + " to " + std::to_string(hi);
  if (j.is_number_unsigned()) {
    // The parser holds non-negative integers as unsigned. Comparing in that type keeps a number
    // above INT64_MAX from turning negative in a conversion: 18446744073709551615 would become -1.
    const auto v = j.get<uint64_t>();
    if (v > static_cast<uint64_t>(hi)) Fail(at, "must be " + range + ", found " + Shown(j));
    return static_cast<int64_t>(v);
  }
  // A number written with a fraction or an exponent is a floating-point value to the parser, so
  // 5.0 and 1e2 end here as well as texts and booleans.
  if (!j.is_number_integer()) Fail(at, "must be " + range + ", found " + Shown(j));
  const auto v = j.get<int64_t>();
  if (v < lo || v > hi) Fail(at, "must be " + range + ", found " + Shown(j));
  return v;
}

// Callers keep hi at 255 or less, so the cast loses nothing.
uint8_t Byte(const json& j, const std::string& at, int lo = 0, int hi = 255) {
  return static_cast<uint8_t>(Integer(j, at, lo, hi));
}

// Reads j[key] into field when the key is there, as a byte from lo to hi.
void ReadByte(const json& j, const std::string& at, const char* key, uint8_t& field, int lo = 0,
              int hi = 255) {
  // A key present with the value null does not count as absent: it goes to Byte and is refused
  // there.
  if (j.contains(key)) field = Byte(j[key], Join(at, key), lo, hi);
}

bool Boolean(const json& j, const std::string& at) {
  if (!j.is_boolean()) Fail(at, "must be true or false, found " + Shown(j));
  return j.get<bool>();
}

// A 24-bit random address: a number or a hex text such as "0x0A1B2C".
uint32_t RandomAddress(const json& j, const std::string& at) {
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // The whole text is matched before the conversion because stoul alone would take leading
    // spaces or a sign and stop quietly at the first bad character. Three to eight characters mean
    // one to six digits, so stoul cannot overflow or throw: "0x0A1B2C" gives 662316, and "0x" is
    // refused.
    const bool hex = s.size() > 2 && s.size() <= 8 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
                     std::all_of(s.begin() + 2, s.end(), [](char c) {
                       return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                     });
    if (!hex)
      Fail(at, "must be 0 to 0xFFFFFF (a number or a text like \"0x0A1B2C\"), found " + Shown(j));
    const auto v = std::stoul(s.substr(2), nullptr, 16);
    if (v > 0xFFFFFF) Fail(at, "must be at most 0xFFFFFF, found " + Shown(j));
    return static_cast<uint32_t>(v);
  }
  return static_cast<uint32_t>(Integer(j, at, 0, 0xFFFFFF));
}

// Line faults that only relax the checks of ReadLine and are not kept in the result. The third
// one, lostEtsLink, goes into the gateway settings instead because the gateway acts on it later.
struct Faults {
  bool duplicateShortAddresses = false;
  bool moreThan64Gear = false;
};

void ReadGateway(const json& j, const std::string& at, GatewaySettings& g) {
  CheckKeys(j, at, {"latencyMs", "commandAck", "fastSearch", "fastSearchFrameMs"});
  if (j.contains("latencyMs"))
    g.latencyMs = Integer(j["latencyMs"], Join(at, "latencyMs"), 0, 60000);
  if (j.contains("commandAck")) {
    const json& v = j["commandAck"];
    const std::string where = Join(at, "commandAck");
    if (v == "acknowledge") {
      g.commandAck = CommandAck::Acknowledge;
    } else if (v == "noAnswer") {
      g.commandAck = CommandAck::NoAnswer;
    } else if (v == "leaveWindow") {
      g.commandAck = CommandAck::LeaveWindow;
    } else {
      Fail(where, "must be \"acknowledge\", \"noAnswer\" or \"leaveWindow\", found " + Shown(v));
    }
  }
  if (j.contains("fastSearch")) g.fastSearch = Boolean(j["fastSearch"], Join(at, "fastSearch"));
  if (j.contains("fastSearchFrameMs")) {
    g.fastSearchFrameMs = Integer(j["fastSearchFrameMs"], Join(at, "fastSearchFrameMs"), 0, 1000);
  }
}

void ReadEmergency(const json& j, const std::string& at, EmergencyValues& e) {
  CheckKeys(j, at,
            {"batteryCharge",
             "durationTestResult",
             "lampEmergencyTime",
             "lampTotalOperationTime",
             "level",
             "minLevel",
             "maxLevel",
             "ratedDuration",
             "mode",
             "features",
             "failureStatus",
             "status",
             "batteryDuration",
             "functionTestFails",
             "functionTestMs",
             "durationTestMs",
             "nextFunctionTest",
             "nextDurationTest",
             "functionTestInterval",
             "durationTestInterval",
             "testExecutionTimeout",
             "prolongTime",
             "testDelayTime"});
  ReadByte(j, at, "batteryCharge", e.batteryCharge);
  ReadByte(j, at, "durationTestResult", e.durationTestResult);
  ReadByte(j, at, "lampEmergencyTime", e.lampEmergencyTime);
  ReadByte(j, at, "lampTotalOperationTime", e.lampTotalOperationTime);
  ReadByte(j, at, "level", e.level);
  ReadByte(j, at, "minLevel", e.minLevel);
  ReadByte(j, at, "maxLevel", e.maxLevel);
  ReadByte(j, at, "ratedDuration", e.ratedDuration);
  ReadByte(j, at, "mode", e.mode);
  ReadByte(j, at, "features", e.features);
  ReadByte(j, at, "failureStatus", e.failureStatus);
  ReadByte(j, at, "status", e.status);
  ReadByte(j, at, "batteryDuration", e.batteryDuration);
  ReadByte(j, at, "functionTestInterval", e.functionTestInterval);
  ReadByte(j, at, "durationTestInterval", e.durationTestInterval);
  ReadByte(j, at, "testExecutionTimeout", e.testExecutionTimeout);
  ReadByte(j, at, "prolongTime", e.prolongTime);
  // The 16-bit counterpart of ReadByte: the upper limit of 0xFFFF keeps the cast from dropping
  // bits.
  const auto word = [&](const char* key, uint16_t& field) {
    if (j.contains(key)) field = static_cast<uint16_t>(Integer(j[key], Join(at, key), 0, 0xFFFF));
  };
  word("nextFunctionTest", e.nextFunctionTest);
  word("nextDurationTest", e.nextDurationTest);
  word("testDelayTime", e.testDelayTime);
  if (j.contains("functionTestFails")) {
    e.functionTestFails = Boolean(j["functionTestFails"], Join(at, "functionTestFails"));
  }
  // Test durations are capped at one day, 86400000 ms.
  constexpr int64_t kDay = 24LL * 3600 * 1000;
  if (j.contains("functionTestMs")) {
    e.functionTestMs = Integer(j["functionTestMs"], Join(at, "functionTestMs"), 0, kDay);
  }
  if (j.contains("durationTestMs")) {
    e.durationTestMs = Integer(j["durationTestMs"], Join(at, "durationTestMs"), 0, kDay);
  }
  // Compared only after both fields are settled, so a file that gives just one of them is held
  // against the default of the other. The error points at minLevel even when only maxLevel was
  // given. Equal levels pass.
  if (e.minLevel > e.maxLevel) {
    Fail(Join(at, "minLevel"), "emergency min level " + std::to_string(e.minLevel) +
                                   " is above the max level " + std::to_string(e.maxLevel));
  }
}

void ReadLed(const json& j, const std::string& at, LedValues& l) {
  CheckKeys(j, at,
            {"gearType", "possibleOperatingModes", "features", "failureStatus", "operatingMode",
             "dimmingCurve", "fastFadeTime", "minFastFadeTime", "currentProtectorEnabled",
             "referenceMs"});
  ReadByte(j, at, "gearType", l.gearType);
  ReadByte(j, at, "possibleOperatingModes", l.possibleOperatingModes);
  ReadByte(j, at, "features", l.features);
  ReadByte(j, at, "failureStatus", l.failureStatus);
  // Bit 4 of the value read here does not last: it is replaced further down from the dimming
  // curve. A file with operatingMode 2 and dimmingCurve 1 ends with 0x12, and one with
  // operatingMode 16 and dimmingCurve 0 ends with 0.
  ReadByte(j, at, "operatingMode", l.operatingMode);
  ReadByte(j, at, "dimmingCurve", l.dimmingCurve, 0, 1);
  ReadByte(j, at, "minFastFadeTime", l.minFastFadeTime, 0, 27);
  ReadByte(j, at, "fastFadeTime", l.fastFadeTime, 0, 27);
  if (j.contains("currentProtectorEnabled")) {
    l.currentProtectorEnabled =
        Boolean(j["currentProtectorEnabled"], Join(at, "currentProtectorEnabled"));
  }
  if (j.contains("referenceMs")) {
    l.referenceMs = Integer(j["referenceMs"], Join(at, "referenceMs"), 0, 24LL * 3600 * 1000);
  }
  // The operating mode shows the dimming curve in bit 4.
  l.operatingMode = static_cast<uint8_t>((l.operatingMode & ~0x10) | (l.dimmingCurve ? 0x10 : 0));
  // Zero is let through whatever the minimum is: with a minimum of 5, the values 0 and 5 pass and
  // 3 fails.
  if (l.fastFadeTime != 0 && l.fastFadeTime < l.minFastFadeTime) {
    Fail(Join(at, "fastFadeTime"), "fast fade time " + std::to_string(l.fastFadeTime) +
                                       " is below the min fast fade time " +
                                       std::to_string(l.minFastFadeTime));
  }
}

GearConfig ReadGear(const json& j, const std::string& at) {
  CheckKeys(j, at,
            {"randomAddress",
             "shortAddress",
             "deviceType",
             "actualLevel",
             "maxLevel",
             "minLevel",
             "physicalMinLevel",
             "powerOnLevel",
             "systemFailureLevel",
             "fadeTime",
             "fadeRate",
             "groups",
             "scenes",
             "controlGearFailure",
             "lampFailure",
             "powerFailure",
             "emergency",
             "led",
             "gtin",
             "identificationNumber",
             "description",
             "faults"});
  GearConfig g;
  // What the gear stands for in the example ("the failed driver's replacement"): for the reader.
  if (j.contains("description") && !j["description"].is_string()) {
    Fail(Join(at, "description"), "must be a text, found " + Shown(j["description"]));
  }
  if (j.contains("randomAddress")) {
    g.randomAddress = RandomAddress(j["randomAddress"], Join(at, "randomAddress"));
  }
  if (j.contains("shortAddress")) {
    const json& v = j["shortAddress"];
    const std::string where = Join(at, "shortAddress");
    if (v.is_null()) {
      g.shortAddress = 0xFF;
    } else if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 63) {
      g.shortAddress = v.get<uint8_t>();
    } else {
      Fail(where, "must be an integer from 0 to 63 or null, found " + Shown(v));
    }
  }
  ReadByte(j, at, "deviceType", g.deviceType, 0, 254);
  ReadByte(j, at, "actualLevel", g.actualLevel, 0, 254);
  ReadByte(j, at, "maxLevel", g.maxLevel, 1, 254);
  ReadByte(j, at, "minLevel", g.minLevel, 1, 254);
  ReadByte(j, at, "physicalMinLevel", g.physicalMinLevel, 1, 254);
  ReadByte(j, at, "powerOnLevel", g.powerOnLevel, 0, 255);
  ReadByte(j, at, "systemFailureLevel", g.systemFailureLevel, 0, 255);
  ReadByte(j, at, "fadeTime", g.fadeTime, 0, 15);
  ReadByte(j, at, "fadeRate", g.fadeRate, 1, 15);
  if (!j.contains("minLevel") && g.minLevel < g.physicalMinLevel) g.minLevel = g.physicalMinLevel;
  // A gear whose file gives no actual level stands at its highest level, whatever its limits are.
  if (!j.contains("actualLevel") && g.actualLevel > g.maxLevel) g.actualLevel = g.maxLevel;
  if (g.minLevel > g.maxLevel) {
    Fail(Join(at, "minLevel"), "min level " + std::to_string(g.minLevel) +
                                   " is above the max level " + std::to_string(g.maxLevel));
  }
  if (g.minLevel < g.physicalMinLevel) {
    Fail(Join(at, "minLevel"), "min level " + std::to_string(g.minLevel) +
                                   " is below the physical minimum " +
                                   std::to_string(g.physicalMinLevel));
  }
  if (g.actualLevel != 0 && (g.actualLevel < g.minLevel || g.actualLevel > g.maxLevel)) {
    Fail(Join(at, "actualLevel"), "actual level " + std::to_string(g.actualLevel) +
                                      " must be 0 or between the min and max level");
  }
  if (j.contains("groups")) {
    const json& v = j["groups"];
    const std::string where = Join(at, "groups");
    if (!v.is_array()) Fail(where, "must be an array of group numbers 0 to 15, found " + Shown(v));
    for (std::size_t i = 0; i < v.size(); ++i) {
      g.groups |= static_cast<uint16_t>(1u << Integer(v[i], Join(where, i), 0, 15));
    }
  }
  if (j.contains("scenes")) {
    const json& v = j["scenes"];
    const std::string where = Join(at, "scenes");
    if (v.is_array()) {
      if (v.size() != 16) {
        Fail(where, "must list 16 scene levels, found " + std::to_string(v.size()));
      }
      for (std::size_t s = 0; s < 16; ++s) g.scenes[s] = Byte(v[s], Join(where, s));
    } else if (v.is_object()) {
      for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& key = it.key();
        const bool number =
            !key.empty() && key.size() <= 2 && std::all_of(key.begin(), key.end(), [](char c) {
              return std::isdigit(static_cast<unsigned char>(c)) != 0;
            });
        const int s = number ? std::stoi(key) : -1;
        if (s < 0 || s > 15) Fail(Join(where, key), "scene numbers run from \"0\" to \"15\"");
        g.scenes[static_cast<std::size_t>(s)] = Byte(it.value(), Join(where, key));
      }
    } else {
      Fail(where,
           "must be an array of 16 levels or an object {\"scene\": level}, found " + Shown(v));
    }
  }
  if (j.contains("controlGearFailure")) {
    g.controlGearFailure = Boolean(j["controlGearFailure"], Join(at, "controlGearFailure"));
  }
  if (j.contains("lampFailure")) g.lampFailure = Boolean(j["lampFailure"], Join(at, "lampFailure"));
  if (j.contains("powerFailure")) {
    g.powerFailure = Boolean(j["powerFailure"], Join(at, "powerFailure"));
  }
  if (j.contains("emergency")) {
    if (g.deviceType != 1) {
      Fail(Join(at, "emergency"), "emergency values need deviceType 1, the gear has deviceType " +
                                      std::to_string(g.deviceType));
    }
    ReadEmergency(j["emergency"], Join(at, "emergency"), g.emergency);
  }
  if (j.contains("led")) {
    if (g.deviceType != 6) {
      Fail(Join(at, "led"), "LED module values need deviceType 6, the gear has deviceType " +
                                std::to_string(g.deviceType));
    }
    ReadLed(j["led"], Join(at, "led"), g.led);
  }
  if (j.contains("gtin")) {
    g.gtin = static_cast<uint64_t>(Integer(j["gtin"], Join(at, "gtin"), 0, (1LL << 48) - 1));
  }
  if (j.contains("identificationNumber")) {
    g.identificationNumber = static_cast<uint64_t>(
        Integer(j["identificationNumber"], Join(at, "identificationNumber"), 0, INT64_MAX));
  }
  if (j.contains("faults")) {
    const json& f = j["faults"];
    const std::string where = Join(at, "faults");
    CheckKeys(f, where, {"silent", "ignoresQuery", "failed"});
    if (f.contains("silent")) g.silent = Boolean(f["silent"], Join(where, "silent"));
    if (f.contains("failed")) g.failed = Boolean(f["failed"], Join(where, "failed"));
    if (f.contains("ignoresQuery")) {
      g.ignoredQuery =
          static_cast<int>(Integer(f["ignoresQuery"], Join(where, "ignoresQuery"), 0, 255));
    }
  }
  return g;
}

LineDescription ReadLine(const json& doc) {
  CheckKeys(doc, "", {"description", "seed", "gateway", "faults", "gear", "random"});
  LineDescription line;
  Faults faults;
  if (doc.contains("description") && !doc["description"].is_string()) {
    Fail("/description", "must be a text, found " + Shown(doc["description"]));
  }
  const uint32_t seed = doc.contains("seed")
                            ? static_cast<uint32_t>(Integer(doc["seed"], "/seed", 0, 0xFFFFFFFF))
                            : 1;
  if (doc.contains("gateway")) ReadGateway(doc["gateway"], "/gateway", line.gateway);
  if (doc.contains("faults")) {
    const json& f = doc["faults"];
    CheckKeys(f, "/faults", {"lostEtsLink", "duplicateShortAddresses", "moreThan64Gear"});
    if (f.contains("lostEtsLink")) {
      line.gateway.lostEtsLink = Boolean(f["lostEtsLink"], "/faults/lostEtsLink");
    }
    if (f.contains("duplicateShortAddresses")) {
      faults.duplicateShortAddresses =
          Boolean(f["duplicateShortAddresses"], "/faults/duplicateShortAddresses");
    }
    if (f.contains("moreThan64Gear")) {
      faults.moreThan64Gear = Boolean(f["moreThan64Gear"], "/faults/moreThan64Gear");
    }
  }
  const std::size_t limit = faults.moreThan64Gear ? kMaxGear : 64;

  // Gear without a random address in the file, and the gear of a random line, draw theirs from
  // the file's seed, so that a file always gives the same line.
  std::mt19937 draw(seed);
  const auto drawRandomAddress = [&]() {
    for (;;) {
      const uint32_t r = draw() & 0xFFFFFF;
      const bool used = std::any_of(line.gear.begin(), line.gear.end(),
                                    [r](const GearConfig& g) { return g.randomAddress == r; });
      if (!used) return r;
    }
  };

  std::vector<std::string> shortOwners(64);
  // Addresses of failed gear: the project still holds them, though no gear answers there.
  std::vector<bool> failedAt(64);
  const auto claimShort = [&](const GearConfig& g, const std::string& where, std::size_t index) {
    const uint8_t a = g.shortAddress;
    if (a == 0xFF) return;
    if (g.failed) {
      // A failed gear shares its address with nobody on the line, its replacement included.
      failedAt[a] = true;
      return;
    }
    if (!shortOwners[a].empty() && !faults.duplicateShortAddresses) {
      Fail(where, "short address " + std::to_string(a) + " is already used by gear " +
                      shortOwners[a] + " (allowed only with faults.duplicateShortAddresses)");
    }
    if (shortOwners[a].empty()) shortOwners[a] = std::to_string(index);
  };

  if (doc.contains("gear")) {
    const json& list = doc["gear"];
    if (!list.is_array()) Fail("/gear", "must be an array of gear, found " + Shown(list));
    if (list.size() > limit) {
      Fail("/gear", "lists " + std::to_string(list.size()) + " gear; a line holds at most " +
                        std::to_string(limit) +
                        (faults.moreThan64Gear ? "" : " (more needs faults.moreThan64Gear)"));
    }
    std::vector<bool> drawn(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const std::string at = Join("/gear", i);
      GearConfig g = ReadGear(list[i], at);
      drawn[i] = !list[i].contains("randomAddress");
      claimShort(g, Join(at, "shortAddress"), i);
      line.gear.push_back(g);
    }
    for (std::size_t i = 0; i < line.gear.size(); ++i) {
      if (drawn[i]) line.gear[i].randomAddress = drawRandomAddress();
    }
  }

  if (doc.contains("random")) {
    const json& r = doc["random"];
    CheckKeys(r, "/random", {"count", "addressed", "deviceType", "emergencyUnits"});
    if (!r.contains("count")) Fail("/random", "needs \"count\", the number of gear");
    const auto count = static_cast<std::size_t>(Integer(r["count"], "/random/count", 0, kMaxGear));
    if (line.gear.size() + count > limit) {
      Fail("/random/count",
           "makes " + std::to_string(line.gear.size() + count) + " gear; a line holds at most " +
               std::to_string(limit) +
               (faults.moreThan64Gear ? "" : " (more needs faults.moreThan64Gear)"));
    }
    const bool addressed = r.contains("addressed") && Boolean(r["addressed"], "/random/addressed");
    const uint8_t type =
        r.contains("deviceType") ? Byte(r["deviceType"], "/random/deviceType", 0, 254) : uint8_t{0};
    const auto emergencyUnits =
        r.contains("emergencyUnits")
            ? static_cast<std::size_t>(Integer(r["emergencyUnits"], "/random/emergencyUnits", 0,
                                               static_cast<int64_t>(count)))
            : std::size_t{0};
    for (std::size_t i = 0; i < count; ++i) {
      GearConfig g;
      g.randomAddress = drawRandomAddress();
      g.deviceType = i < emergencyUnits ? uint8_t{1} : type;
      if (addressed) {
        for (uint8_t a = 0; a < 64; ++a) {
          if (shortOwners[a].empty() && !failedAt[a]) {
            g.shortAddress = a;
            shortOwners[a] = std::to_string(line.gear.size());
            break;
          }
        }
      }
      line.gear.push_back(g);
    }
  }

  // Each gear draws its RANDOMISE values from its own generator.
  for (std::size_t i = 0; i < line.gear.size(); ++i) {
    line.gear[i].randomSeed = seed * 1000003u + static_cast<uint32_t>(i) * 7919u + 1u;
  }
  return line;
}

std::string Position(std::string_view text, std::size_t byte) {
  std::size_t lineNo = 1, column = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lineNo;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(lineNo) + ", column " + std::to_string(column);
}

}  // namespace

// The source is only a label for the error texts. The line is assigned and ok is set only after
// ReadLine has returned, so a failure never leaves a half-read line in the result.
LoadResult ParseLine(std::string_view text, std::string_view source) {
  LoadResult result;
  const std::string name(source);
  // Repeated from LoadLine for callers that pass text directly and for files whose size could not
  // be found out.
  if (text.size() > kMaxFileBytes) {
    result.error = name + ": is too big for a line file (" + std::to_string(text.size()) +
                   " bytes, at most " + std::to_string(kMaxFileBytes) + ")";
    return result;
  }
  try {
    json doc;
    try {
      doc = json::parse(text.begin(), text.end());
    } catch (const json::parse_error&) {
      // Passed on to the outer handler, which works out the position. This clause must stand
      // before the next one, since parse_error derives from json::exception and would be caught
      // there without its position.
      throw;
    } catch (const json::exception& e) {
      // Numbers out of range and the like, found while parsing.
      std::string what = e.what();
      // Drops the library's leading tag in square brackets and keeps the readable part.
      const auto bracket = what.find("] ");
      if (bracket != std::string::npos) what = what.substr(bracket + 2);
      result.error = name + ": not valid JSON (" + what + ")";
      return result;
    }
    result.line = ReadLine(doc);
    result.ok = true;
  } catch (const json::parse_error& e) {
    // e.byte counts from 1 and points just past the offending character.
    const std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
    std::string what = e.what();
    const auto column = what.find("column");
    // The library's message has its own line and column before the colon. They are cut off because
    // Position supplies them; a message without a column is cut at its first colon instead.
    const auto colon = what.find(": ", column == std::string::npos ? 0 : column);
    if (colon != std::string::npos) what = what.substr(colon + 2);
    // The message may quote the bytes read; keep the error printable.
    for (char& ch : what) {
      if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7E) ch = '?';
    }
    result.error = name + ": " + Position(text, at) + ": not valid JSON (" + what + ")";
  } catch (const LineError& e) {
    result.error = name + ": " + e.where + ": " + e.what;
  } catch (const std::exception& e) {
    // Catches the remaining standard exceptions, such as running out of memory. It has to follow
    // the parse_error handler, whose type it would also match.
    result.error = name + ": cannot be read (" + e.what() + ")";
  }
  return result;
}

LoadResult LoadLine(const std::string& path) {
  std::error_code ec;
  // Refuses directories and special files such as pipes by name before they are opened. A path
  // that does not exist passes on and is reported as one that cannot be opened. The error_code
  // overloads report failures without throwing.
  if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
    LoadResult result;
    result.error = path + ": is not a file";
    return result;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // The error code is tested first because a failed file_size returns the largest possible value,
  // which would make a missing file look too big.
  if (!ec && size > kMaxFileBytes) {
    LoadResult result;
    result.error = path + ": is too big for a line file (" + std::to_string(size) +
                   " bytes, at most " + std::to_string(kMaxFileBytes) + ")";
    return result;
  }
  // Binary mode prevents newline translation, so the reported positions match the bytes in the
  // file.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    LoadResult result;
    result.error = path + ": cannot open the line file";
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file is not a read failure: its empty text goes on to ParseLine, which reports it as
  // not valid JSON.
  if (in.bad()) {
    LoadResult result;
    result.error = path + ": cannot read the line file";
    return result;
  }
  return ParseLine(text.str(), path);
}

}  // namespace sim
