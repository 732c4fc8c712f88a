#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/clock/Clock.h"
#include "plugin/pipe/PipeServer.h"

namespace fakes {

// All three roles of the dispatcher in one double, for dispatcher tests: answers from the settings
// below and records every call (with the clock's time when a clock is given) in a fixed log.
// Nothing is allocated while the server calls it, so it also serves the allocation test and the
// benchmarks.
class RecordingPluginServices : public plugin::DeviceLink,
                                public plugin::ProjectStore,
                                public plugin::DialogControl {
 public:
  // Name() uses the enumerator's value as an index into its table of names, so a new entry must go
  // to the same place in both lists.
  enum class Op : uint8_t {
    RelayFrame,
    OpenConnection,
    CloseConnection,
    WriteProgLed,
    SetParameterZero,
    SetParameterOne,
    WriteTestBlob,
    ReadTestBlob,
    ReadParameterValue,
    WriteParameterValue,
    ReadParameterText,
    WriteParameterText,
    ReadObjectText,
    WriteObjectText,
    BuildParameterTable,
    BuildObjectTable,
    ReadAllObjectFlags,
    WriteAllObjectFlags,
    ReadObjectFlags,
    WriteObjectFlags,
    Projection,
    StopTimer,
    EndDialog,
  };
  // a: index, value or result; b: second argument (value, flags, cap, maxLen, size).
  struct Call {
    Op op;
    // Zero also stands for an argument the call does not have, so look at op before reading a 0 as
    // index 0.
    int64_t a = 0;
    int64_t b = 0;
    // Stays -1 when no clock is set.
    int64_t atMs = -1;
  };
  static constexpr std::size_t kMaxCalls = 64;

  // --- settings ---
  platform::Clock* clock = nullptr;
  // RelayFrame: runs relayHook when set, else writes gatewayAnswer over the eight bytes.
  std::function<void(uint8_t*)> relayHook;
  std::array<uint8_t, 8> gatewayAnswer{};
  uint8_t connectResult = 0;
  bool progLedWritten = true;  // what WriteProgLed gives
  bool parameterReadable = true;
  int32_t parameterValue = 0;
  std::string parameterText = "EMPTY";
  bool objectReachable = true;
  std::string objectText = "EMPTY";
  uint16_t parameterCount = 0;
  uint16_t objectCount = 0;
  std::array<uint8_t, plugin::kObjectFlagsBlockSize> objectFlagsBlock{};  // given by ReadAll
  uint8_t objectFlags = 0;

  // --- what the server handed over ---
  std::array<uint8_t, 8> lastFrameSent{};
  std::array<uint8_t, plugin::kObjectFlagsBlockSize> flagsWritten{};
  std::array<char, 65008> textWritten{};  // zero-terminated copy of the last written text
  std::size_t textWrittenLen = 0;
  // clear() does not reset this; a test that ends the dialog twice must set it back itself.
  int endResult = -1;

  // Number of entries call() may be asked for. After 70 calls size() is 64 and total() is 70, so a
  // total above kMaxCalls shows that the log is cut off.
  std::size_t size() const { return std::min(count_, kMaxCalls); }
  std::size_t total() const { return count_; }
  const Call& call(std::size_t i) const { return calls_[i]; }
  // Counts stored entries only: calls made after the log filled up are missing here, though
  // total() includes them.
  std::size_t count(Op op) const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size(); ++i) n += calls_[i].op == op ? 1 : 0;
    return n;
  }
  // Old entries stay in the array but are out of reach of size() and get overwritten by the next
  // calls.
  void clear() { count_ = 0; }
  std::string text() const { return std::string(textWritten.data(), textWrittenLen); }

  static const char* Name(Op op) {
    static constexpr const char* kNames[] = {
        "RelayFrame",          "OpenConnection",     "CloseConnection",
        "WriteProgLed",        "SetParameterZero",   "SetParameterOne",
        "WriteTestBlob",       "ReadTestBlob",       "ReadParameterValue",
        "WriteParameterValue", "ReadParameterText",  "WriteParameterText",
        "ReadObjectText",      "WriteObjectText",    "BuildParameterTable",
        "BuildObjectTable",    "ReadAllObjectFlags", "WriteAllObjectFlags",
        "ReadObjectFlags",     "WriteObjectFlags",   "Projection",
        "StopTimer",           "EndDialog"};
    return kNames[static_cast<std::size_t>(op)];
  }

  // The text the fake writes into table entry i (25 bytes at `out`): "<i> T<i>" for parameters,
  // "<i+1>-O<i>" for objects.
  static void FormatEntry(char* out, std::size_t i, bool objects) {
    // For i = 3 a parameter reads "3 T3" and an object "4-O3". snprintf cuts at the entry size and
    // always terminates, so an entry cannot run into its neighbour.
    std::snprintf(out, plugin::kTableEntrySize, objects ? "%zu-O%zu" : "%zu T%zu",
                  objects ? i + 1 : i, i);
  }
  static void FillEntry(uint8_t* table, std::size_t i, bool objects) {
    FormatEntry(reinterpret_cast<char*>(table + i * plugin::kTableEntrySize), i, objects);
  }

  // --- PluginServices ---
  void RelayFrame(uint8_t* frame8) override {
    record(Op::RelayFrame);
    std::memcpy(lastFrameSent.data(), frame8, 8);
    if (relayHook) {
      relayHook(frame8);
    } else {
      std::memcpy(frame8, gatewayAnswer.data(), 8);
    }
  }
  piping::ConnectResult OpenConnection() override {
    record(Op::OpenConnection, connectResult);
    // Any byte, not only the three named results: the server passes it on as it is.
    return static_cast<piping::ConnectResult>(connectResult);
  }
  void CloseConnection() override { record(Op::CloseConnection); }
  bool WriteProgLed(uint8_t value) override {
    record(Op::WriteProgLed, value);
    return progLedWritten;
  }
  void SetParameterZero(uint8_t index) override { record(Op::SetParameterZero, index); }
  void SetParameterOne(uint8_t index) override { record(Op::SetParameterOne, index); }
  void WriteTestBlob() override { record(Op::WriteTestBlob); }
  void ReadTestBlob() override { record(Op::ReadTestBlob); }
  bool ReadParameterValue(uint16_t index, int32_t& value) override {
    record(Op::ReadParameterValue, index);
    if (parameterReadable) value = parameterValue;
    return parameterReadable;
  }
  void WriteParameterValue(uint16_t index, int32_t value) override {
    record(Op::WriteParameterValue, index, value);
  }
  void ReadParameterText(uint16_t index, char* out, std::size_t cap) override {
    record(Op::ReadParameterText, index, static_cast<int64_t>(cap));
    copyOut(parameterText, out, cap);
  }
  void WriteParameterText(uint16_t index, const char* text, std::size_t maxLen) override {
    record(Op::WriteParameterText, index, static_cast<int64_t>(maxLen));
    copyIn(text, maxLen);
  }
  bool ReadObjectText(uint16_t index, char* out, std::size_t cap) override {
    record(Op::ReadObjectText, index, static_cast<int64_t>(cap));
    if (objectReachable) copyOut(objectText, out, cap);
    return objectReachable;
  }
  void WriteObjectText(uint16_t index, const char* text, std::size_t maxLen) override {
    record(Op::WriteObjectText, index, static_cast<int64_t>(maxLen));
    copyIn(text, maxLen);
  }
  uint16_t BuildParameterTable(uint8_t* table, std::size_t size) override {
    record(Op::BuildParameterTable, parameterCount, static_cast<int64_t>(size));
    for (std::size_t i = 0; i <= parameterCount && i < plugin::kTableEntries; ++i) {
      FillEntry(table, i, false);
    }
    return parameterCount;
  }
  uint16_t BuildObjectTable(uint8_t* table, std::size_t size) override {
    record(Op::BuildObjectTable, objectCount, static_cast<int64_t>(size));
    for (std::size_t i = 1; i <= objectCount && i < plugin::kTableEntries; ++i) {
      FillEntry(table, i, true);
    }
    return objectCount;
  }
  void ReadAllObjectFlags(uint8_t* block, std::size_t size) override {
    record(Op::ReadAllObjectFlags, 0, static_cast<int64_t>(size));
    std::memcpy(block, objectFlagsBlock.data(), std::min(size, objectFlagsBlock.size()));
  }
  void WriteAllObjectFlags(const uint8_t* block, std::size_t size) override {
    record(Op::WriteAllObjectFlags, 0, static_cast<int64_t>(size));
    std::memcpy(flagsWritten.data(), block, std::min(size, flagsWritten.size()));
  }
  uint8_t ReadObjectFlags(uint8_t index) override {
    record(Op::ReadObjectFlags, index);
    return objectFlags;
  }
  void WriteObjectFlags(uint8_t index, uint8_t flags) override {
    record(Op::WriteObjectFlags, index, flags);
  }
  void Projection() override { record(Op::Projection); }
  void StopTimer() override { record(Op::StopTimer); }
  void EndDialog(int result) override {
    record(Op::EndDialog, result);
    endResult = result;
  }

 private:
  void record(Op op, int64_t a = 0, int64_t b = 0) {
    // count_ goes on rising past the end of the array, so the test comes before the store. The
    // first 64 calls are kept and later ones are dropped.
    if (count_ < kMaxCalls) calls_[count_] = Call{op, a, b, clock ? clock->nowMs() : -1};
    ++count_;
  }
  // Cuts the text to leave room for the terminator: "EMPTY" with a cap of 5 arrives as "EMPT".
  // With a cap of 0 there is no room even for that, so nothing is written.
  static void copyOut(const std::string& text, char* out, std::size_t cap) {
    if (cap == 0) return;
    const std::size_t n = std::min(text.size(), cap - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
  }
  void copyIn(const char* text, std::size_t maxLen) {
    // strnlen stops at maxLen, so the text need not be terminated. The second limit keeps one byte
    // of the buffer free for the terminator set below.
    textWrittenLen = std::min(strnlen(text, maxLen), textWritten.size() - 1);
    std::memcpy(textWritten.data(), text, textWrittenLen);
    textWritten[textWrittenLen] = 0;
  }

  std::array<Call, kMaxCalls> calls_{};
  std::size_t count_ = 0;
};

}  // namespace fakes
