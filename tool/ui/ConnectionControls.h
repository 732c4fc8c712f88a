#pragma once

#include <cstdint>
#include <string_view>

#include "tool/ui/WindowNames.h"

namespace tool::ui {

// The connection's controls: DALI_Plug (connect through Timer3, or disconnect; the exchange and
// the modes are the session's), the KNX programming LED (On_KNX, Off_KNX: the shape shows what
// the device acknowledged, a write it did not take is logged) and the hidden Button19 that goes
// online without any exchange.
class ConnectionControls {
 public:
  explicit ConnectionControls(tool::core::Session& session);

  void daliPlugClick();
  void onKnxClick();
  void offKnxClick();
  void button19Click();

 private:
  // The LED switched as a sequence on the runner (online only): the write and its answer.
  void switchProgLed(uint8_t value, uint32_t color, std::string_view notWritten);
  tool::Task<void> ProgLed(uint8_t value, uint32_t color, std::string_view notWritten);

  tool::core::Session& session_;
  Form& form_;
  tool::ToolView& view_;
  bool ledOnByTool_ = false;  // the tool switched the LED on, and it shows so
};

}  // namespace tool::ui
