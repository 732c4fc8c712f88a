#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace plugin {

// The part of the host that the project storage and the projection talk to: the gateway device's
// parameter and object collections, its extension data, the trace and the "INFO" box. Texts are
// 8-bit (Windows-1252) on this side; whoever implements it converts at the host call. Item indexes
// are the host's collection indexes (the host starts at 1). Nothing here is a COM type.

// What a parameter value holds, as far as the storage looks at it.
enum class HostValueType : uint8_t { Null, I1, I4, Text, Other };

struct HostValue {
  HostValueType type = HostValueType::Null;
  int32_t number = 0;  // integer content for the integer kinds, 0 for the others
  std::string text;    // the text of a Text value
};

// Outcome of reading a text property: the host may give a text, a null string, or fail.
enum class HostText : uint8_t { Ok, Null, Failed };

// The five switches of a communication object (Update can only be written).
enum class ObjectFlag : uint8_t { Communication, Read, Write, Transmit, Update };

// One item of the parameter collection.
class EtsParameter {
 public:
  virtual HostText readText(std::string& out) = 0;
  virtual void writeText(std::string_view text) = 0;
  virtual bool readValue(HostValue& out) = 0;  // false: the value cannot be read
  // Writes an integer value of the given kind (I1 or I4).
  virtual void writeInteger(HostValueType type, int32_t number) = 0;
  virtual void writeTextValue(std::string_view text) = 0;

 protected:
  ~EtsParameter() = default;
};

// One item of the object collection.
class EtsObject {
 public:
  virtual HostText readText(std::string& out) = 0;
  virtual void writeText(std::string_view text) = 0;
  virtual void readValue() = 0;                          // asked for by the table build, not used
  virtual bool readNumber(int16_t& number) = 0;          // the object's number (key = number + 1)
  virtual bool hasSubObject() = 0;                       // needed before the flags can be read
  virtual bool readPriority(int32_t& priority) = 0;      // 0..3
  virtual bool readFlag(ObjectFlag flag, bool& on) = 0;  // not Update
  virtual void writeFlag(ObjectFlag flag, bool on) = 0;

 protected:
  ~EtsObject() = default;
};

enum class ExtDataKind : uint8_t { Null, Bytes, Other };

struct ExtDataRead {
  ExtDataKind kind = ExtDataKind::Null;
  uint32_t variantType = 0;  // the host's type code, for the trace of an unexpected kind
  std::size_t length = 0;    // Bytes: how many bytes were copied into the caller's buffer
};

struct ExtDataWrite {
  bool arrayCreated = true;  // false: the byte array for the host could not be made
  int32_t result = 0;        // the host's result code, negative on failure
};

class EtsDevice {
 public:
  virtual ~EtsDevice() = default;

  // The gateway device can be reached at all.
  virtual bool hasDevice() = 0;

  // false: no device or no collection. The item calls give nullptr for no device, no collection
  // or no item; an item stays valid until the next item call (of either collection).
  virtual bool parameterCount(int32_t& count) = 0;
  virtual EtsParameter* parameter(int32_t index) = 0;
  virtual bool objectCount(int32_t& count) = 0;
  virtual EtsObject* object(int32_t index) = 0;

  // The device's extension data; without it the blob operations do nothing.
  virtual bool hasExtData() = 0;
  // Copies at most bytes.size() bytes of a byte-array value into bytes; returns the result code.
  virtual int32_t readExtData(std::string_view name, std::span<uint8_t> bytes,
                              ExtDataRead& read) = 0;
  virtual ExtDataWrite writeExtData(std::string_view name, std::span<const uint8_t> bytes) = 0;

  // Trace levels: 2 failures, 4 successes.
  virtual void trace(int level, std::string_view text) = 0;
  // A task-modal message box titled "INFO" with an OK button.
  virtual void showInfo(std::string_view text) = 0;
};

}  // namespace plugin
