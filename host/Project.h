#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

// Type codes of a stored parameter value (the variant types they come from).
enum class ValueType : int { Null = 1, I4 = 3, Text = 8, I1 = 16 };

struct ParameterRow {
  std::optional<std::string> text;  // UTF-8; nullopt: no text
  ValueType type = ValueType::Null;
  int32_t number = 0;  // I4, I1
  std::string string;  // Text (UTF-8)
};

struct ObjectRow {
  int number = 0;
  std::optional<std::string> text;
  int priority = 0;
  bool communication = false, read = false, write = false, transmit = false, update = false;
};

enum class ObjectFlag { Communication, Read, Write, Transmit, Update };

// The project file: an SQLite database with the gateway device, its parameters, communication
// objects and extension data. Every statement is prepared with bound parameters. A run works
// inside one transaction, so a run that dies leaves the file as it was.
class Project {
 public:
  struct Device {
    int64_t id;
    std::string name;
    std::string individualAddress;
  };

  // Creates a new project file holding one KNX-DALI gateway with its application program; fails
  // when the file exists.
  static std::unique_ptr<Project> Create(const std::string& path, const std::string& address,
                                         std::string* error);
  static std::unique_ptr<Project> Open(const std::string& path, std::string* error);
  ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  std::optional<Device> firstDevice();

  bool begin();
  bool commit();
  bool rollback();
  const std::string& lastError() const { return lastError_; }

  int32_t parameterCount(int64_t device);
  std::optional<ParameterRow> parameter(int64_t device, int32_t idx);
  bool hasParameter(int64_t device, int32_t idx);
  bool setParameterText(int64_t device, int32_t idx, const std::optional<std::string>& text);
  bool setParameterValue(int64_t device, int32_t idx, const ParameterRow& value);

  int32_t objectCount(int64_t device);
  std::optional<ObjectRow> object(int64_t device, int32_t idx);
  bool hasObject(int64_t device, int32_t idx);
  bool setObjectText(int64_t device, int32_t idx, const std::optional<std::string>& text);
  bool setObjectFlag(int64_t device, int32_t idx, ObjectFlag flag, bool on);

  // nullopt: never written (or written as null).
  std::optional<std::vector<uint8_t>> extData(int64_t device, const std::string& name);
  bool setExtData(int64_t device, const std::string& name,
                  const std::optional<std::vector<uint8_t>>& data);

  // The application program's texts, as `Create` writes them.
  static std::string ParameterText(int key);
  static std::string ObjectText(int number);
  static bool IsTextBlockKey(int key);

 private:
  explicit Project(sqlite3* db) : db_(db) {}
  bool exec(const char* sql);
  bool fail(const char* what);
  // The kept statement for `sql` (a string literal: its address is the key), or null.
  sqlite3_stmt* prepared(const char* sql);
  sqlite3* db_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
  bool inTransaction_ = false;
  std::string lastError_;
};

}  // namespace host
