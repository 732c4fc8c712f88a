#pragma once

#include <string>

#include "tool/ui/WindowNames.h"

namespace tool::ui {

// The item panel `EditNodo` of the selected slot: the address box (DirDaliChange), the
// parameter selectors ComboPar1..ComboPar6 with their option lists (FillParameterLists), the
// group membership boxes (CheckGrupos) and the scene levels (Edit3Change).
class ItemPanel {
 public:
  explicit ItemPanel(tool::core::Session& session);

  void dirDaliChange();
  void fillParameterLists();
  // n = 1..6 (ComboPar1..ComboPar6); index = the item the user chose.
  void comboParChange(int n, int index);
  // The sixteen scene fields and membership boxes of the slot, without marking a change.
  void showMembership(tool::model::Slot slot);
  void checkGrupos(int g, bool checked);
  void edit3Change(int scene);

 private:
  tool::core::Session& session_;
  tool::core::SessionState& s_;
  Form& form_;
  bool inDirDaliChange_ = false;
};

}  // namespace tool::ui
