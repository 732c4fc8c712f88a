/*
 * Holds a complete device in memory, so that storage code can run against it and a test can check
 * both the resulting data and the exact sequence of calls. Items carry a pointer back to their
 * device and report through its note methods, so calls on the device, its parameters and its
 * objects land in one log in the order they happened. Tests add items first and drive the storage
 * afterwards: parameter() and object() hand out pointers into vectors, which adding an item can
 * invalidate. The switches make single calls fail or give odd answers, while the stored items stay
 * as they are.
 */
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock/Clock.h"
#include "plugin/ets/storage/EtsDevice.h"
#include "plugin/ets/storage/ProjectStorage.h"

namespace fakes {

// A gateway device for storage tests: parameter and object collections held in vectors (element i
// is item i; item 0 is absent unless made present), extension data, trace and "INFO" boxes. Every
// call is counted; with `recording` on, every call is also logged as a line of text, and with a
// `clock` given, the time of each logged call goes to `callTimes` (same positions as `calls`).
class FakeEtsDevice : public plugin::EtsDevice {
 public:
  struct Parameter final : plugin::EtsParameter {
    // Must be set before any method runs, as each one logs through it; the constructor and
    // addParameter see to that.
    FakeEtsDevice* owner = nullptr;
    int32_t index = 0;
    bool present = true;
    std::string text;
    plugin::HostText textState = plugin::HostText::Ok;
    plugin::HostValue value;
    bool valueReadable = true;
    int valueWrites = 0;
    int textWrites = 0;

    // Leaves out untouched unless the state is Ok, so a caller that ignores the result keeps its
    // old text.
    plugin::HostText readText(std::string& out) override {
      owner->note("P", index, "readText");
      if (textState == plugin::HostText::Ok) out = text;
      return textState;
    }
    void writeText(std::string_view t) override {
      owner->note("P", index, "writeText", t);
      text.assign(t);
      ++textWrites;
    }
    bool readValue(plugin::HostValue& out) override {
      owner->note("P", index, "readValue");
      if (!valueReadable) return false;
      out.type = value.type;
      out.number = value.number;
      out.text = value.text;
      return true;
    }
    // Replaces type and number only; an earlier value.text stays behind, so check the type before
    // reading either.
    void writeInteger(plugin::HostValueType type, int32_t number) override {
      owner->note("P", index,
                  type == plugin::HostValueType::I1 ? "writeInteger I1" : "writeInteger I4",
                  std::to_string(number));
      value.type = type;
      value.number = number;
      ++valueWrites;
    }
    void writeTextValue(std::string_view t) override {
      // Only the first 16 characters go to the log, which keeps long text blocks from swamping it;
      // the value below is stored whole.
      owner->note("P", index, "writeTextValue", t.substr(0, 16));
      value.type = plugin::HostValueType::Text;
      value.text.assign(t);
      ++valueWrites;
    }
  };

  struct Object final : plugin::EtsObject {
    // Set by the constructor or addObject, with the same need as in Parameter.
    FakeEtsDevice* owner = nullptr;
    int32_t index = 0;
    bool present = true;
    std::string text;
    plugin::HostText textState = plugin::HostText::Ok;
    int16_t number = 0;
    bool subObject = true;
    int32_t priority = 0;
    // Communication, read, write, transmit, update.
    std::array<bool, 5> flag{};
    int textWrites = 0;
    int flagWrites = 0;

    plugin::HostText readText(std::string& out) override {
      owner->note("O", index, "readText");
      if (textState == plugin::HostText::Ok) out = text;
      return textState;
    }
    void writeText(std::string_view t) override {
      owner->note("O", index, "writeText", t);
      text.assign(t);
      ++textWrites;
    }
    void readValue() override { owner->note("O", index, "readValue"); }
    bool readNumber(int16_t& n) override {
      owner->note("O", index, "readNumber");
      n = number;
      return true;
    }
    bool hasSubObject() override {
      owner->note("O", index, "subObject");
      return subObject;
    }
    bool readPriority(int32_t& p) override {
      owner->note("O", index, "readPriority");
      p = priority;
      return true;
    }
    // Update is reported as unreadable by returning false, although on still receives the stored
    // flag; the other four flags succeed.
    bool readFlag(plugin::ObjectFlag f, bool& on) override {
      owner->note("O", index, "readFlag", kFlagNames[static_cast<int>(f)]);
      on = flag[static_cast<std::size_t>(f)];
      return f != plugin::ObjectFlag::Update;
    }
    // Logs the flag's name and new state, for example "O3.writeFlag read=1", so a test can check
    // the order in which flags are set.
    void writeFlag(plugin::ObjectFlag f, bool on) override {
      std::string detail(kFlagNames[static_cast<int>(f)]);
      detail += on ? "=1" : "=0";
      owner->note("O", index, "writeFlag", detail);
      flag[static_cast<std::size_t>(f)] = on;
      ++flagWrites;
    }
    // The flags as they stand, in the layout of the object-flags byte (priority not included).
    uint8_t flagsByte() const {
      // Communication, read and transmit together give 0x04 | 0x08 | 0x40 = 0x4C. Bits 0x01, 0x02
      // and 0x20 stay 0.
      return static_cast<uint8_t>((flag[0] ? 0x04 : 0) | (flag[1] ? 0x08 : 0) |
                                  (flag[2] ? 0x10 : 0) | (flag[3] ? 0x40 : 0) |
                                  (flag[4] ? 0x80 : 0));
    }
  };

  // Indexed by the numeric value of ObjectFlag, as is Object::flag, so the order here must follow
  // that enum.
  static constexpr const char* kFlagNames[] = {"communication", "read", "write", "transmit",
                                               "update"};

  // --- Switches ---
  bool device = true;
  // Switched off, the count call fails and each lookup gives null, even though the items remain in
  // the vector.
  bool parameterCollection = true;
  bool objectCollection = true;
  bool extData = true;
  bool recording = true;
  // A count other than the number of items (negative: use the items).
  int32_t parameterCountOverride = -1;
  // Changes only the reported count, not which indexes object() accepts, so a test can announce
  // more items than exist. 0 is an override too.
  int32_t objectCountOverride = -1;

  // Extension data: what ReadExtData gives for "BlobTest".
  plugin::ExtDataKind blobKind = plugin::ExtDataKind::Null;
  // Handed out only while blobKind is Bytes.
  std::vector<uint8_t> blobBytes;
  uint32_t blobVariantType = 0;
  // A negative value makes readExtData return at once, leaving the caller's read result and buffer
  // untouched.
  int32_t readExtResult = 0;
  // Returned after the bytes are stored, so writtenBlob shows the attempt even when this is a
  // failure code.
  int32_t writeExtResult = 0;
  // When false, writeExtData reports that no array was made and writtenBlob keeps its earlier
  // content.
  bool arrayCreates = true;
  std::vector<uint8_t> writtenBlob;

  // --- What was called ---
  uint64_t hostCalls = 0;
  std::vector<std::string> calls;
  const platform::Clock* clock = nullptr;
  std::vector<int64_t> callTimes;
  // Kept even with recording off, and not emptied by clearLog; the same goes for boxes.
  std::vector<std::pair<int, std::string>> traces;
  std::vector<std::string> boxes;

  std::vector<Parameter> parameters;
  std::vector<Object> objects;

  // Item 0 exists but is absent, so the first item added gets index 1 and the item count is size()
  // - 1.
  FakeEtsDevice() {
    parameters.resize(1);
    parameters[0].present = false;
    objects.resize(1);
    objects[0].present = false;
    parameters[0].owner = this;
    objects[0].owner = this;
  }
  // Items point to their device, so those in a copy would go on logging to the original.
  FakeEtsDevice(const FakeEtsDevice&) = delete;
  FakeEtsDevice& operator=(const FakeEtsDevice&) = delete;

  // Adds an item at the next index and gives that index.
  int32_t addParameter(std::string text,
                       plugin::HostValue value = {plugin::HostValueType::I4, 7, {}}) {
    Parameter p;
    p.text = std::move(text);
    p.value = std::move(value);
    p.owner = this;
    // The size before the push is the new item's index; after the push the same number is size() -
    // 1.
    p.index = static_cast<int32_t>(parameters.size());
    parameters.push_back(std::move(p));
    return static_cast<int32_t>(parameters.size() - 1);
  }
  int32_t addObject(int16_t number, std::string text) {
    Object o;
    o.number = number;
    o.text = std::move(text);
    o.owner = this;
    o.index = static_cast<int32_t>(objects.size());
    objects.push_back(std::move(o));
    return static_cast<int32_t>(objects.size() - 1);
  }

  // Collections shaped like the gateway's application program: parameters with the keys
  // 1..parameterKeys (the sixteen text blocks hold text values, the others 4-byte integers 7) and
  // objects with the keys 1..objectKeys, both listed in reverse key order so that index and key
  // never coincide by accident.
  void fillLikeApplication(int32_t parameterKeys = 1221, int32_t objectKeys = 1209) {
    // One extra place for item 0, so that the loop does not reallocate.
    parameters.reserve(static_cast<std::size_t>(parameterKeys) + 1);
    for (int32_t key = parameterKeys; key >= 1; --key) {
      // 482 to 485 are 4 keys and 1210 to 1221 are 12, which makes the sixteen text blocks.
      const bool block = (key >= 482 && key <= 485) || (key >= 1210 && key <= 1221);
      const int32_t i = addParameter(std::to_string(key) + " Parameter " + std::to_string(key),
                                     block ? plugin::HostValue{plugin::HostValueType::Text, 0, ""}
                                           : plugin::HostValue{plugin::HostValueType::I4, 7, {}});
      // On a fresh device with the default counts, key 1221 lands at index 1, key 1220 at index 2
      // and key 1 at index 1221.
      parameterByKey_[key] = i;
    }
    objects.reserve(static_cast<std::size_t>(objectKeys) + 1);
    for (int32_t key = objectKeys; key >= 1; --key) {
      // Object numbers run one below the keys: key 1209 has number 1208.
      objectByKey_[key] = addObject(static_cast<int16_t>(key - 1), "Object");
    }
  }
  // Knows only keys laid down by fillLikeApplication; another key makes at() throw
  // std::out_of_range. The reference is valid until parameters reallocates.
  Parameter& parameterWithKey(int32_t key) {
    return parameters[static_cast<std::size_t>(parameterByKey_.at(key))];
  }
  Object& objectWithKey(int32_t key) {
    return objects[static_cast<std::size_t>(objectByKey_.at(key))];
  }

  // Meant for use between setup and the part under test. Write counters, traces, boxes and
  // writtenBlob keep their content.
  void clearLog() {
    hostCalls = 0;
    calls.clear();
    callTimes.clear();
  }

  // --- plugin::EtsDevice ---
  bool hasDevice() override {
    note("hasDevice");
    return device;
  }
  bool parameterCount(int32_t& count) override {
    // Logged ahead of the checks, here and in the other device calls, so that refused calls show
    // up too.
    note("parameterCount");
    if (!device || !parameterCollection) return false;
    count = parameterCountOverride >= 0 ? parameterCountOverride
                                        : static_cast<int32_t>(parameters.size() - 1);
    return true;
  }
  plugin::EtsParameter* parameter(int32_t index) override {
    note("parameter", index);
    // The test for a negative index comes first because the cast to size_t would turn -1 into a
    // huge number. Index 0 passes the range checks and is stopped by present.
    if (!device || !parameterCollection || index < 0 ||
        static_cast<std::size_t>(index) >= parameters.size() ||
        !parameters[static_cast<std::size_t>(index)].present) {
      return nullptr;
    }
    return &parameters[static_cast<std::size_t>(index)];
  }
  bool objectCount(int32_t& count) override {
    note("objectCount");
    if (!device || !objectCollection) return false;
    count =
        objectCountOverride >= 0 ? objectCountOverride : static_cast<int32_t>(objects.size() - 1);
    return true;
  }
  plugin::EtsObject* object(int32_t index) override {
    note("object", index);
    if (!device || !objectCollection || index < 0 ||
        static_cast<std::size_t>(index) >= objects.size() ||
        !objects[static_cast<std::size_t>(index)].present) {
      return nullptr;
    }
    return &objects[static_cast<std::size_t>(index)];
  }
  bool hasExtData() override {
    note("hasExtData");
    return device && extData;
  }
  int32_t readExtData(std::string_view name, std::span<uint8_t> bytes,
                      plugin::ExtDataRead& read) override {
    // The name is logged but not compared, so each name gets the same blob.
    note("readExtData", -1, name);
    if (readExtResult < 0) return readExtResult;
    read.kind = blobKind;
    read.variantType = blobVariantType;
    read.length = 0;
    if (blobKind == plugin::ExtDataKind::Bytes) {
      // Copies no more than fits: 12 stored bytes into a buffer of 8 give length 8, and a shorter
      // blob leaves the buffer's tail as it was.
      read.length = std::min(bytes.size(), blobBytes.size());
      std::memcpy(bytes.data(), blobBytes.data(), read.length);
    }
    return readExtResult;
  }
  plugin::ExtDataWrite writeExtData(std::string_view name,
                                    std::span<const uint8_t> bytes) override {
    note("writeExtData", -1, name);
    if (!arrayCreates) return {false, 0};
    writtenBlob.assign(bytes.begin(), bytes.end());
    return {true, writeExtResult};
  }
  void trace(int level, std::string_view text) override {
    // The level takes the index position, so level 3 is logged as "trace(3) text".
    note("trace", level, text);
    traces.emplace_back(level, std::string(text));
  }
  void showInfo(std::string_view text) override {
    note("showInfo", -1, text);
    boxes.emplace_back(text);
  }

  // Log form for calls on the device, such as "parameter(3)"; an index of -1 leaves out the
  // parentheses. hostCalls rises even with recording off.
  void note(const char* what, int32_t index = -1, std::string_view detail = {}) {
    ++hostCalls;
    if (!recording) return;
    std::string line(what);
    if (index >= 0) {
      line += '(';
      line += std::to_string(index);
      line += ')';
    }
    if (!detail.empty()) {
      line += ' ';
      line += detail;
    }
    log(std::move(line));
  }
  // Log form for calls on an item, such as "P3.writeText abc". A third argument of type const
  // char* selects this overload and a string_view the one above, so a device call must pass its
  // detail as a string_view.
  void note(const char* kind, int32_t index, const char* what, std::string_view detail = {}) {
    ++hostCalls;
    if (!recording) return;
    std::string line(kind);
    line += std::to_string(index);
    line += '.';
    line += what;
    if (!detail.empty()) {
      line += ' ';
      line += detail;
    }
    log(std::move(line));
  }

 private:
  void log(std::string line) {
    calls.push_back(std::move(line));
    // Times match calls by position only if clock is set before the first logged call or right
    // after clearLog.
    if (clock != nullptr) callTimes.push_back(clock->nowMs());
  }

  // Key to index, filled by fillLikeApplication alone; items added directly have no entry.
  std::map<int32_t, int32_t> parameterByKey_;
  std::map<int32_t, int32_t> objectByKey_;
};

// The storage alone, as the storage tests drive it.
using StorageOnly = plugin::ProjectStorage;

}  // namespace fakes
