#pragma once

#include "tool/ui/WindowNames.h"

namespace tool::ui {

// The connection's controls: DALI_Plug (connect through Timer3, or disconnect; the exchange and
// the modes are the session's), the KNX programming LED (On_KNX, Off_KNX) and the hidden
// Button19 that goes online without any exchange.
class ConnectionControls {
 public:
  explicit ConnectionControls(tool::core::Session& session);

  void daliPlugClick();
  void onKnxClick();
  void offKnxClick();
  void button19Click();

 private:
  tool::core::Session& session_;
  Form& form_;
  tool::ToolView& view_;
};

}  // namespace tool::ui
