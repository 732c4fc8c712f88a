#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "common/pipe/PipeMessage.h"

// What the channel server's dispatcher calls, by role: the live device link to the gateway, the
// project storage with the projection, and the dialog that runs the server. Each role is
// implemented by the part of the plugin that owns it (the live device bridge, the project
// storage, the hidden dialog) and faked on its own in tests.

namespace plugin {

// The gateway behind the host's live device connection.
class DeviceLink {
 public:
  virtual ~DeviceLink() = default;
  // Writes the 8 bytes to the gateway's frame window and reads 8 back in place.
  virtual void RelayFrame(uint8_t* frame8) = 0;
  virtual piping::ConnectResult OpenConnection() = 0;
  virtual void CloseConnection() = 0;
  // Writes the programming-mode byte; true when the host's connection took the write (over a
  // bus: the device acknowledged it).
  virtual bool WriteProgLed(uint8_t value) = 0;
};

// The project's parameters, objects, extension data and the projection of the configuration.
class ProjectStore {
 public:
  virtual ~ProjectStore() = default;
  // The server passes index 0 on as well; the operations ignore it.
  virtual void SetParameterZero(uint8_t index) = 0;
  virtual void SetParameterOne(uint8_t index) = 0;
  virtual void WriteTestBlob() = 0;
  virtual void ReadTestBlob() = 0;
  virtual bool ReadParameterValue(uint16_t index, int32_t& value) = 0;  // false: cannot be read
  virtual void WriteParameterValue(uint16_t index, int32_t value) = 0;
  // Writes a zero-terminated text of at most cap-1 characters (the fallbacks "fauil" and "EMPTY"
  // are the operation's).
  virtual void ReadParameterText(uint16_t index, char* out, std::size_t cap) = 0;
  virtual void WriteParameterText(uint16_t index, const char* text, std::size_t maxLen) = 0;
  // false: the object cannot be reached (the answer then leaves its bytes as sent).
  virtual bool ReadObjectText(uint16_t index, char* out, std::size_t cap) = 0;
  virtual void WriteObjectText(uint16_t index, const char* text, std::size_t maxLen) = 0;
  // Fill the 2048 x 25-byte table at `table` (51200 bytes) and return the count.
  virtual uint16_t BuildParameterTable(uint8_t* table, std::size_t size) = 0;
  virtual uint16_t BuildObjectTable(uint8_t* table, std::size_t size) = 0;
  virtual void ReadAllObjectFlags(uint8_t* block, std::size_t size) = 0;  // 2048 bytes
  virtual void WriteAllObjectFlags(const uint8_t* block, std::size_t size) = 0;
  virtual uint8_t ReadObjectFlags(uint8_t index) = 0;
  virtual void WriteObjectFlags(uint8_t index, uint8_t flags) = 0;
  virtual void Projection() = 0;
};

// The dialog whose timer polls the server. On Finish the server calls StopTimer(), then the
// storage's Projection() when BlocksWritten is set, then EndDialog(1).
class DialogControl {
 public:
  virtual ~DialogControl() = default;
  virtual void StopTimer() = 0;
  virtual void EndDialog(int result) = 0;
};

// The three roles as the server holds them; none is owned.
struct PluginServices {
  PluginServices(DeviceLink& link, ProjectStore& storage, DialogControl& dialog)
      : link(link), storage(storage), dialog(dialog) {}
  // One object that plays all three roles (a test double, for instance).
  template <typename All>
  requires std::derived_from<All, DeviceLink> && std::derived_from<All, ProjectStore> &&
      std::derived_from<All, DialogControl>
      PluginServices(All& all) : link(all), storage(all), dialog(all) {}

  DeviceLink& link;
  ProjectStore& storage;
  DialogControl& dialog;
};

}  // namespace plugin
