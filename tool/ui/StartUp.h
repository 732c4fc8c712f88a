#pragma once

#include "tool/ui/ItemPanel.h"
#include "tool/ui/WindowNames.h"

namespace tool::ui {

// The window's start: construction, creation (channelOpen: the channel could be opened),
// the first activation (table reset, grids, captions, Timer1), and the two timers of the window
// itself: Timer1 loads the project once, Timer2 repaints.
class StartUp {
 public:
  StartUp(tool::core::Session& session, ItemPanel& items);

  void construct();
  void formCreate(bool channelOpen);
  void formActivate();
  void timer1Tick();
  void timer2Tick();

 private:
  tool::core::Session& session_;
  tool::core::SessionState& s_;
  Form& form_;
  ItemPanel& items_;
};

}  // namespace tool::ui
