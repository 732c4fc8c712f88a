#include "tool/ui/WindowKeys.h"

#include "tool/core/Controls.h"

namespace tool::ui {

namespace {

using tool::core::Control;
using tool::core::ControlKind;
using tool::core::ControlRow;
using tool::core::Row;
namespace ctl = tool::ctl;

// The Add panels answer their own keys, as a small dialog would.
struct KeyPanel {
  Control panel, ok, cancel;
};
constexpr KeyPanel kKeyPanels[] = {{ctl::AddNodePanel, ctl::AddNodeOk, ctl::AddNodeCancel},
                                   {ctl::AddGroupPanel, ctl::AddGroupOk, ctl::AddGroupCancel}};

const KeyPanel* PanelOf(const ControlRow* row) {
  for (; row != nullptr && row->parent; row = &Row(*row->parent))
    for (const KeyPanel& p : kKeyPanels)
      if (row->control == p.panel) return &p;
  return nullptr;
}

}  // namespace

std::optional<Control> WindowKeyTarget(WindowKey key, std::optional<Control> focused) {
  const bool enter = key == WindowKey::Return;
  const ControlRow* row = focused ? &Row(*focused) : nullptr;
  if (row != nullptr && row->kind == ControlKind::Button && enter) return row->control;
  if (const KeyPanel* p = PanelOf(row)) return enter ? p->ok : p->cancel;
  if (row != nullptr && row->control == ctl::AddressEdit) {
    if (enter) return ctl::ApplyAddress;
    return std::nullopt;
  }
  switch (row == nullptr ? ControlKind::Window : row->kind) {
    case ControlKind::Edit:
    case ControlKind::ComboBox:
    case ControlKind::Grid:
    case ControlKind::Tree:
    case ControlKind::Memo:
      return std::nullopt;
    default:
      return enter ? ctl::Ok : ctl::Cancel;
  }
}

}  // namespace tool::ui
