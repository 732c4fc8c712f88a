#include "tool/ui/WindowKeys.h"

#include "tool/core/Controls.h"

namespace tool::ui {

namespace {

using tool::core::ControlKind;
using tool::core::ControlRow;
using tool::core::FindControl;

// The Add panels answer their own keys, as a small dialog would.
struct KeyPanel {
  std::string_view panel, ok, cancel;
};
constexpr KeyPanel kKeyPanels[] = {{"GrupoNodeSelection", "NodeSel_OK", "NodeSel_Cancel"},
                                   {"GrupoAddGrupo", "GrupoSel_OK", "GrupoSel_Cancel"}};

const KeyPanel* PanelOf(const ControlRow* row) {
  for (; row != nullptr && row->kind != ControlKind::Window; row = FindControl(row->parent))
    for (const KeyPanel& p : kKeyPanels)
      if (row->name == p.panel) return &p;
  return nullptr;
}

}  // namespace

std::string_view WindowKeyTarget(WindowKey key, std::string_view focused) {
  const bool enter = key == WindowKey::Return;
  const ControlRow* row = focused.empty() ? nullptr : FindControl(focused);
  if (row != nullptr && row->kind == ControlKind::Button && enter) return row->name;
  if (const KeyPanel* p = PanelOf(row)) return enter ? p->ok : p->cancel;
  if (row != nullptr && row->name == "DirDali") return enter ? "Button4" : "";
  switch (row == nullptr ? ControlKind::Window : row->kind) {
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::Grid:
    case ControlKind::Tree:
    case ControlKind::Memo:
      return "";
    default:
      return enter ? "Button35" : "Button36";
  }
}

}  // namespace tool::ui
