// What Return and Escape do by the control that has the focus, for every control of the table:
// never O.K. or Cancel from an edit, a list, a grid, the tree or the log.
#include <gtest/gtest.h>

#include <string>

#include "tool/core/Controls.h"
#include "tool/ui/WindowKeys.h"

namespace {

using tool::core::ControlKind;
using tool::ui::WindowKey;
using tool::ui::WindowKeyTarget;

// The Add panel a control lies in, or empty.
std::string AddPanelOf(const tool::core::ControlRow& row) {
  for (const tool::core::ControlRow* r = &row; r != nullptr && r->kind != ControlKind::Window;
       r = tool::core::FindControl(r->parent))
    if (r->name == "GrupoNodeSelection" || r->name == "GrupoAddGrupo") return r->name;
  return {};
}

TEST(WindowKeys, EveryControlOfTheTable) {
  for (const tool::core::ControlRow& row : tool::core::ControlTable()) {
    SCOPED_TRACE(row.name);
    const std::string focused = row.kind == ControlKind::Window ? "" : row.name;
    const std::string onReturn(WindowKeyTarget(WindowKey::Return, focused));
    const std::string onEscape(WindowKeyTarget(WindowKey::Escape, focused));
    const std::string panel = AddPanelOf(row);
    const bool typed = row.kind == ControlKind::Edit || row.kind == ControlKind::ComboBox ||
                       row.kind == ControlKind::Grid || row.kind == ControlKind::Tree ||
                       row.kind == ControlKind::Memo;
    if (row.kind == ControlKind::Button) {
      EXPECT_EQ(onReturn, row.name);  // a focused button takes Return
    } else if (panel == "GrupoNodeSelection") {
      EXPECT_EQ(onReturn, "NodeSel_OK");
    } else if (panel == "GrupoAddGrupo") {
      EXPECT_EQ(onReturn, "GrupoSel_OK");
    } else if (row.name == "DirDali") {
      EXPECT_EQ(onReturn, "Button4");  // Apply
    } else if (typed) {
      EXPECT_EQ(onReturn, "");
    } else {
      EXPECT_EQ(onReturn, "Button35");  // O.K., the window's default button
    }
    if (panel == "GrupoNodeSelection") {
      EXPECT_EQ(onEscape, "NodeSel_Cancel");
    } else if (panel == "GrupoAddGrupo") {
      EXPECT_EQ(onEscape, "GrupoSel_Cancel");
    } else if (typed) {
      EXPECT_EQ(onEscape, "");
    } else {
      EXPECT_EQ(onEscape, "Button36");  // Cancel, which asks before it throws changes away
    }
  }
}

}  // namespace
