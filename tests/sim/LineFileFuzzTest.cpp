// The line loader against text it was never meant to see: the example lines mutated byte by byte,
// and documents built at random from the loader's own keys with values of every JSON type. Each
// input either loads or gives an error that names the file; none may crash or hang the loader,
// and a line that loads must carry a gateway through a few round trips. A fixed seed keeps every
// run the same, so a failure can be replayed.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/Clock.h"
#include "sim/Gateway.h"
#include "sim/LineFile.h"
#include "tests/sim/SimTestSupport.h"

namespace {

using nlohmann::json;

constexpr std::string_view kSource = "fuzz.json";

std::string ReadExample(const std::string& file) {
  std::ifstream in(std::string(OSMER_SIM_LINES_DIR) + "/" + file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A line using every key the loader knows, so that mutations reach every reader.
const char* const kEveryKey = R"({
  "description": "every key", "seed": 7,
  "gateway": {"latencyMs": 160, "commandAck": "noAnswer", "fastSearch": true,
              "fastSearchFrameMs": 20},
  "faults": {"lostEtsLink": false, "duplicateShortAddresses": true, "moreThan64Gear": false},
  "gear": [
    {"randomAddress": "0x05A311", "shortAddress": 0, "deviceType": 0, "actualLevel": 254,
     "maxLevel": 254, "minLevel": 1, "physicalMinLevel": 1, "powerOnLevel": 254,
     "systemFailureLevel": 254, "fadeTime": 0, "fadeRate": 7, "groups": [0, 2],
     "scenes": {"0": 254, "1": 128}, "controlGearFailure": false, "lampFailure": false,
     "powerFailure": true, "description": "a ballast",
     "faults": {"silent": false, "ignoresQuery": 181, "failed": false}},
    {"shortAddress": null, "deviceType": 1, "scenes": [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],
     "emergency": {"batteryCharge": 254, "durationTestResult": 0, "lampEmergencyTime": 0,
                   "lampTotalOperationTime": 0, "level": 254, "minLevel": 1, "maxLevel": 254,
                   "ratedDuration": 90, "mode": 2, "features": 11, "failureStatus": 0,
                   "status": 8, "batteryDuration": 90, "functionTestFails": false,
                   "functionTestMs": 10000, "durationTestMs": 60000}}
  ],
  "random": {"count": 8, "addressed": true, "deviceType": 6, "emergencyUnits": 1}
})";

class Fuzzer {
 public:
  explicit Fuzzer(uint32_t seed) : rng_(seed) {}

  std::size_t below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }

  // One to four edits of a text.
  std::string mutate(std::string text) {
    static constexpr std::string_view kBytes = "{}[]\":,-.0123456789eEtrufalsn \n\\x\x01\xff";
    static const std::array<std::string_view, 12> kTokens = {
        "null", "true", "-1",       "1e400", "18446744073709551616", "0.5", "\"\"",
        "[]",   "{}",   "[[[[[[[[", "}}}}",  "\"0xFFFFFFF\""};
    const std::size_t edits = 1 + below(4);
    for (std::size_t e = 0; e < edits; ++e) {
      const std::size_t at = below(text.size() + 1);
      switch (below(6)) {
        case 0:  // change a byte
          if (!text.empty()) text[std::min(at, text.size() - 1)] = kBytes[below(kBytes.size())];
          break;
        case 1:  // insert a byte
          text.insert(at, 1, kBytes[below(kBytes.size())]);
          break;
        case 2:  // cut a piece
          text.erase(at, below(40));
          break;
        case 3:  // repeat a piece
          text.insert(at, text.substr(below(text.size() + 1), below(60)));
          break;
        case 4:  // drop in a troublesome value
          text.insert(at, kTokens[below(kTokens.size())]);
          break;
        default:  // cut the file short
          text.resize(at);
          break;
      }
    }
    return text;
  }

  // A document of the loader's keys with values of any type, nested a little.
  json value(int depth) {
    switch (below(depth > 2 ? 7 : 9)) {
      case 0:
        return nullptr;
      case 1:
        return below(2) == 0;
      case 2:
        return static_cast<int64_t>(below(300)) - 20;
      case 3:
        return static_cast<int64_t>(rng_()) * (below(2) ? 1 : -1) * 4096;
      case 4:
        return static_cast<double>(below(1000)) / 7.0;
      case 5:
        return below(2) ? json("0x" + std::to_string(below(0xFFFFFF))) : json(key());
      case 6:
        return json(std::string(below(8), 'z'));
      case 7: {
        json a = json::array();
        for (std::size_t i = below(18); i > 0; --i) a.push_back(value(depth + 1));
        return a;
      }
      default: {
        json o = json::object();
        for (std::size_t i = below(8); i > 0; --i) o[key()] = value(depth + 1);
        return o;
      }
    }
  }
  json document() {
    json doc = json::object();
    for (std::size_t i = below(6); i > 0; --i) doc[key()] = value(0);
    if (below(2)) {
      json gear = json::array();
      for (std::size_t i = below(6); i > 0; --i) {
        json g = json::object();
        for (std::size_t k = below(6); k > 0; --k) g[key()] = value(1);
        gear.push_back(g);
      }
      doc["gear"] = gear;
    }
    return doc;
  }

 private:
  std::string key() {
    static const std::array<const char*, 45> kKeys = {"description",
                                                      "seed",
                                                      "gateway",
                                                      "faults",
                                                      "gear",
                                                      "random",
                                                      "latencyMs",
                                                      "commandAck",
                                                      "fastSearch",
                                                      "fastSearchFrameMs",
                                                      "lostEtsLink",
                                                      "duplicateShortAddresses",
                                                      "moreThan64Gear",
                                                      "randomAddress",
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
                                                      "silent",
                                                      "ignoresQuery",
                                                      "failed",
                                                      "count",
                                                      "addressed",
                                                      "emergencyUnits",
                                                      "batteryCharge",
                                                      "ratedDuration",
                                                      "durationTestMs",
                                                      "led",
                                                      "dimmingCurve",
                                                      "fastFadeTime",
                                                      "gtin",
                                                      "15",
                                                      "x"};
    return kKeys[below(kKeys.size())];
  }

  std::mt19937 rng_;
};

// What every outcome must satisfy; a loaded line must also work behind the window. Counts the
// inputs that loaded.
void Check(const std::string& text, int& loaded) {
  const sim::LoadResult r = sim::ParseLine(text, kSource);
  if (!r.ok) {
    ASSERT_EQ(r.error.rfind(std::string(kSource) + ": ", 0), 0u) << r.error;
    ASSERT_GT(r.error.size(), kSource.size() + 2) << r.error;
    return;
  }
  ASSERT_TRUE(r.error.empty()) << r.error;
  ++loaded;
  platform::FakeClock clock;
  sim::Gateway gw(clock, r.line);
  simtest::Exchange(gw, 170, 0xFF, 144);  // broadcast QUERY STATUS: every gear answers
  simtest::Exchange(gw, 171, 0xA5, 0x00);
  simtest::Exchange(gw, 170, 0xA9, 0x00);
  simtest::Exchange(gw, 170, 0xC1, 1);
  simtest::Exchange(gw, 170, 0x01, 253);
  // The gateway's own search runs through every gear; keep it to lines of ordinary size.
  if (r.line.gear.size() <= 70) simtest::Exchange(gw, 173, 18, 52);
}

TEST(LineFileFuzz, MutatedExampleLinesNeverCrashTheLoader) {
  std::vector<std::string> seeds = {kEveryKey};
  for (const char* file :
       {"mixed-10.json", "extension.json", "three-unaddressed.json", "factory-address.json"}) {
    seeds.push_back(ReadExample(file));
    ASSERT_FALSE(seeds.back().empty()) << file;
  }
  Fuzzer fuzz(20261221);
  int loaded = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = fuzz.mutate(seeds[static_cast<std::size_t>(i) % seeds.size()]);
    ASSERT_NO_FATAL_FAILURE(Check(text, loaded)) << "input " << i << ": " << text.substr(0, 400);
  }
  // The mutations reach past the syntax check into the readers.
  EXPECT_GT(loaded, 0);
}

TEST(LineFileFuzz, RandomDocumentsOfTheLoadersKeysNeverCrashIt) {
  Fuzzer fuzz(7);
  int loaded = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = fuzz.document().dump();
    ASSERT_NO_FATAL_FAILURE(Check(text, loaded)) << "input " << i << ": " << text.substr(0, 400);
  }
  EXPECT_GT(loaded, 0);
}

}  // namespace
