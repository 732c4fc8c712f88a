#pragma once

#include "tool/ui/CloseFlow.h"
#include "tool/ui/ConnectionControls.h"
#include "tool/ui/DeviceTree.h"
#include "tool/ui/HiddenTestControls.h"
#include "tool/ui/ItemPanel.h"
#include "tool/ui/StartUp.h"
#include "tool/ui/WindowNames.h"

namespace tool::ui {

// The main window's own flows without any toolkit, one unit per thing the window does. Each unit
// wires its handlers to the session's control events when it is built; the shared operations
// (connection, enable set, tree rebuild, long-operation frame) are the session's, and the
// commissioning and device operations wire themselves (tool/commissioning, tool/operations).
struct MainLogic {
  explicit MainLogic(tool::core::Session& session)
      : items(session),
        tree(session, items),
        start(session, items),
        connection(session),
        close(session),
        hidden(session) {}

  ItemPanel items;
  DeviceTree tree;
  StartUp start;
  ConnectionControls connection;
  CloseFlow close;
  HiddenTestControls hidden;
};

}  // namespace tool::ui
