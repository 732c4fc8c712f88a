#pragma once

#include "tool/ui/WindowNames.h"

namespace tool::ui {

// The developer test buttons that no code shows: Button1 (a test script image), Button2 (load
// the script image), Button3 (every slot occupied), Button17 (every slot empty).
class HiddenTestControls {
 public:
  explicit HiddenTestControls(tool::core::Session& session);

  void button1Click();
  void button2Click();
  void button3Click();
  void button17Click();

 private:
  tool::core::Session& session_;
  tool::core::SessionState& s_;
};

}  // namespace tool::ui
