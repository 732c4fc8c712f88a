/*
 * Forwards the pipe server's calls to targets that the owner supplies: a live device bridge, a
 * storage object and two dialog callbacks. The forwarding methods check no index, buffer or
 * pointer themselves, so what happens with odd input is decided by the target. The storage is
 * itself a PluginServices, which lets another implementation take its place without a change here;
 * its own link and dialog methods are not called from this class.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "plugin/ets/LiveDeviceBridge.h"
#include "plugin/pipe/PipeServer.h"

namespace plugin {

// What the pipe server's dispatcher calls: the link operations go to the live device bridge, the
// storage and projection operations to `storage`, and the end of the run to the dialog.
class EtsServices final : public PluginServices {
 public:
  // Either callback may be left empty. StopTimer and EndDialog test for that first, because
  // calling an empty std::function throws.
  struct DialogControl {
    std::function<void()> stopTimer;
    std::function<void(int)> endDialog;
  };

  // The bridge and the storage are held by reference and not owned, so both must outlive this
  // object, as must anything the callbacks refer to.
  EtsServices(LiveDeviceBridge& bridge, PluginServices& storage, DialogControl dialog)
      : bridge_(bridge), storage_(storage), dialog_(std::move(dialog)) {}

  // The eight bytes are replaced in place: the bridge writes them out and reads the answer into
  // the same buffer.
  void RelayFrame(uint8_t* frame8) override { bridge_.RelayFrame(frame8); }
  uint8_t OpenConnection() override { return bridge_.OpenConnection(); }
  void CloseConnection() override { bridge_.CloseConnection(); }
  void WriteProgLed(uint8_t value) override { bridge_.WriteProgLed(value); }

  void SetParameterZero(uint8_t index) override { storage_.SetParameterZero(index); }
  void SetParameterOne(uint8_t index) override { storage_.SetParameterOne(index); }
  void WriteTestBlob() override { storage_.WriteTestBlob(); }
  void ReadTestBlob() override { storage_.ReadTestBlob(); }
  bool ReadParameterValue(uint16_t index, int32_t& value) override {
    return storage_.ReadParameterValue(index, value);
  }
  void WriteParameterValue(uint16_t index, int32_t value) override {
    storage_.WriteParameterValue(index, value);
  }
  void ReadParameterText(uint16_t index, char* out, std::size_t cap) override {
    storage_.ReadParameterText(index, out, cap);
  }
  void WriteParameterText(uint16_t index, const char* text, std::size_t maxLen) override {
    storage_.WriteParameterText(index, text, maxLen);
  }
  bool ReadObjectText(uint16_t index, char* out, std::size_t cap) override {
    return storage_.ReadObjectText(index, out, cap);
  }
  void WriteObjectText(uint16_t index, const char* text, std::size_t maxLen) override {
    storage_.WriteObjectText(index, text, maxLen);
  }
  uint16_t BuildParameterTable(uint8_t* table, std::size_t size) override {
    return storage_.BuildParameterTable(table, size);
  }
  uint16_t BuildObjectTable(uint8_t* table, std::size_t size) override {
    return storage_.BuildObjectTable(table, size);
  }
  void ReadAllObjectFlags(uint8_t* block, std::size_t size) override {
    storage_.ReadAllObjectFlags(block, size);
  }
  void WriteAllObjectFlags(const uint8_t* block, std::size_t size) override {
    storage_.WriteAllObjectFlags(block, size);
  }
  uint8_t ReadObjectFlags(uint8_t index) override { return storage_.ReadObjectFlags(index); }
  void WriteObjectFlags(uint8_t index, uint8_t flags) override {
    storage_.WriteObjectFlags(index, flags);
  }
  void Projection() override { storage_.Projection(); }

  void StopTimer() override {
    if (dialog_.stopTimer) dialog_.stopTimer();
  }
  void EndDialog(int result) override {
    if (dialog_.endDialog) dialog_.endDialog(result);
  }

 private:
  LiveDeviceBridge& bridge_;
  PluginServices& storage_;
  DialogControl dialog_;
};

}  // namespace plugin
