#pragma once

#include "tool/model/ProjectModel.h"

namespace tool::core {

// The working state of one run of the tool: the configuration model (table, images,
// SelectedSlot, FlagModificado, FlagModificadoScript) and the flags of the window's own flows.
// FlagCancel belongs to the gateway transaction (Session::transaction).
struct SessionState {
  tool::model::ProjectModel model;

  bool FlagOnline = false;      // between a successful connect and a disconnect
  bool FlagActivated = false;   // set at the end of the first activation
  bool FlagLoaded = false;      // the project image has been loaded
  bool FlagExitNoSave = false;  // the user leaves through Cancel
  bool FlagFilling = false;     // the item panel is being filled from the table
  bool ListsFilled = false;     // the parameter selectors have their items
  int AddressAtSelection = 0;   // value of DirDali at the end of the last item selection
};

}  // namespace tool::core
