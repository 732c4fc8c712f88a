#pragma once

#include "tool/ui/ItemPanel.h"
#include "tool/ui/WindowNames.h"

namespace tool::ui {

// The window's start: construction, creation (channelOpen: the channel could be opened),
// the first activation (table reset, grids, captions, and the project load a second later), and
// the repaint of Timer2.
//
// The load is a sequence on the runner, begun at the first activation: it waits the second that
// Timer1 gave it, then reads the blocks. The runner is busy from the activation to the end of the
// load, so nothing that edits the table (Add Node, the item panel, the matrix) or goes on the
// line acts before the project is there: an edit made then would be wiped by the load.
class StartUp {
 public:
  StartUp(tool::core::Session& session, ItemPanel& items);

  void construct();
  void formCreate(bool channelOpen);
  void formActivate();
  void timer2Tick();
  // The wait after the first activation and the project load.
  static constexpr int kLoadAfterMs = 1000;

 private:
  tool::core::Session& session_;
  tool::core::SessionState& s_;
  Form& form_;
  ItemPanel& items_;

  tool::Task<void> LoadProject();
};

}  // namespace tool::ui
