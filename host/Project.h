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
// inside one transaction, so a run that dies leaves the file as it was. A run's writes are kept
// all together or not at all: once a write fails (a full disk, an I/O error, a transaction that
// SQLite rolled back on its own) the run is failed, no later write reaches the file, and commit
// rolls back instead.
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
  enum class Access { ReadWrite, ReadOnly };
  // Opens an existing project, defensively: a project file comes from anyone (by mail, from a
  // colleague), so it is refused when it is not a regular file or is itself a link (a folder
  // reached through a link is fine), when its schema holds anything but the project's own tables
  // and those SQLite makes by itself (a trigger, a view, a virtual table, a changed table), when
  // it is larger or holds more rows or larger texts and blobs than a project does, or when it
  // fails SQLite's integrity check (a damaged file is found before anyone works on it). Nothing
  // stored in the file runs inside the host. `ReadOnly` for the commands that only read it (show,
  // report): they leave the file as it was and make no file beside it; a project that a writer
  // left unfinished (a journal or a write-ahead log to take in) is refused then, saying that it
  // needs recovery and how. Every refusal starts with `path` and says why.
  static std::unique_ptr<Project> Open(const std::string& path, std::string* error,
                                       Access access = Access::ReadWrite);
  // Opens a project for a run: as Open, and refused when its changes could not be kept (a
  // read-only file, a folder where the journal cannot be made, a project another run holds).
  static std::unique_ptr<Project> OpenForRun(const std::string& path, std::string* error);
  ~Project();
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  std::optional<Device> firstDevice();
  // The open recovered the project: a program writing it had ended before it finished, and its
  // journal was rolled back (what that program had not finished is gone).
  bool recovered() const { return recovered_; }

  bool begin();
  // Keeps the run's writes; false (and everything rolled back) when one of them failed or the
  // commit itself failed: lastError() says why.
  bool commit();
  bool rollback();
  const std::string& lastError() const { return lastError_; }
  // The first write of the current transaction that failed (empty: none).
  const std::string& runFailure() const { return runFailure_; }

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
  // Before a write: false when the run has already failed or its transaction is gone.
  bool writable(const char* what);
  // After a write's step: records a failure, and a transaction that SQLite ended by itself.
  bool wrote(const char* what, bool ok);
  // The kept statement for `sql` (a string literal: its address is the key), or null.
  sqlite3_stmt* prepared(const char* sql);
  sqlite3* db_;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
  bool inTransaction_ = false;
  bool recovered_ = false;
  std::string lastError_;
  std::string runFailure_;
};

}  // namespace host
