// What Return and Escape do by the control that has the focus, for every control of the table:
// never O.K. or Cancel from an edit, a list, a grid, the tree or the log.
#include <gtest/gtest.h>

#include <optional>

#include "fakes/ControlNames.h"
#include "tool/core/Controls.h"
#include "tool/ui/WindowKeys.h"

namespace {

using tool::core::Control;
using tool::core::ControlKind;
using tool::ui::WindowKey;
using tool::ui::WindowKeyTarget;

// The Add panel a control lies in, or none.
std::optional<Control> AddPanelOf(const tool::core::ControlRow& row) {
  for (const tool::core::ControlRow* r = &row; r->parent; r = &tool::core::Row(*r->parent))
    if (r->control == ctl::AddNodePanel || r->control == ctl::AddGroupPanel) return r->control;
  return std::nullopt;
}

TEST(WindowKeys, EveryControlOfTheTable) {
  for (const tool::core::ControlRow& row : tool::core::ControlTable()) {
    SCOPED_TRACE(row.name());
    const std::optional<Control> focused =
        row.kind == ControlKind::Window ? std::nullopt : std::optional(row.control);
    const std::optional<Control> onReturn = WindowKeyTarget(WindowKey::Return, focused);
    const std::optional<Control> onEscape = WindowKeyTarget(WindowKey::Escape, focused);
    const std::optional<Control> panel = AddPanelOf(row);
    const bool typed = row.kind == ControlKind::Edit || row.kind == ControlKind::ComboBox ||
                       row.kind == ControlKind::Grid || row.kind == ControlKind::Tree ||
                       row.kind == ControlKind::Memo;
    if (row.kind == ControlKind::Button) {
      EXPECT_EQ(onReturn, row.control);  // a focused button takes Return
    } else if (panel == ctl::AddNodePanel) {
      EXPECT_EQ(onReturn, ctl::AddNodeOk);
    } else if (panel == ctl::AddGroupPanel) {
      EXPECT_EQ(onReturn, ctl::AddGroupOk);
    } else if (row.control == ctl::AddressEdit) {
      EXPECT_EQ(onReturn, ctl::ApplyAddress);  // Apply
    } else if (typed) {
      EXPECT_EQ(onReturn, std::nullopt);
    } else {
      EXPECT_EQ(onReturn, ctl::Ok);  // O.K., the window's default button
    }
    if (panel == ctl::AddNodePanel) {
      EXPECT_EQ(onEscape, ctl::AddNodeCancel);
    } else if (panel == ctl::AddGroupPanel) {
      EXPECT_EQ(onEscape, ctl::AddGroupCancel);
    } else if (typed) {
      EXPECT_EQ(onEscape, std::nullopt);
    } else {
      EXPECT_EQ(onEscape, ctl::Cancel);  // Cancel, which asks before it throws changes away
    }
  }
}

}  // namespace
