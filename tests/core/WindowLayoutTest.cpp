// The main window's layout at any size: the designed places at the designed size, and at every
// size from the smallest up, every control inside its parent and the window's boxes side by side
// as designed, never over one another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/ControlNames.h"
#include "tool/core/Controls.h"
#include "tool/core/WindowLayout.h"

namespace {

using tool::core::Control;
using tool::core::ControlKind;
using tool::core::ControlRow;
using tool::core::Geometry;
using tool::core::Placed;
using tool::core::WindowSize;

Geometry At(Control c, WindowSize size) {
  return Placed(tool::core::Row(c), tool::core::Designed(c), size);
}

bool Overlap(const Geometry& a, const Geometry& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

bool Inside(const Geometry& g, int width, int height) {
  return g.left >= 0 && g.top >= 0 && g.left + g.width <= width && g.top + g.height <= height;
}

const WindowSize kSizes[] = {tool::core::kSmallestWindow,
                             {648, 650},
                             tool::core::kDesignedWindow,
                             {700, 736},
                             {900, 800},
                             {1280, 1000},
                             {1920, 1040}};

TEST(WindowLayout, AtTheDesignedSizeEveryControlIsWhereItWasDesigned) {
  for (const ControlRow& row : tool::core::ControlTable()) {
    SCOPED_TRACE(row.name());
    EXPECT_EQ(Placed(row, row.geometry, tool::core::kDesignedWindow), row.geometry);
  }
}

TEST(WindowLayout, EveryControlLiesInsideItsParentAtEverySize) {
  for (const WindowSize& size : kSizes) {
    for (const ControlRow& row : tool::core::ControlTable()) {
      if (row.kind == ControlKind::Window) continue;
      SCOPED_TRACE(std::string(row.name()) + " at " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      ASSERT_TRUE(row.parent);
      const ControlRow* parent = &tool::core::Row(*row.parent);
      const Geometry g = At(row.control, size);
      if (parent->kind == ControlKind::Window) {
        EXPECT_TRUE(Inside(g, size.width, size.height));
      } else {
        const Geometry p = At(parent->control, size);
        EXPECT_TRUE(Inside(g, p.width, p.height));
      }
    }
  }
}

// The window's own boxes that are on the screen together: the top bar, the left column (tree,
// general parameters, KNX LED, log, "Clear log"), one of the right column's panels, and the
// bottom bar.
TEST(WindowLayout, TheBoxesShownTogetherNeverOverlap) {
  const std::vector<Control> left{ctl::Connect,   ctl::ModeLabel,         ctl::VersionLabel,
                                  ctl::TreePanel, ctl::GeneralParameters, ctl::KnxLedBox,
                                  ctl::Log,       ctl::ClearLog};
  const std::vector<Control> bottom{ctl::Progress, ctl::Ok, ctl::Cancel};
  const std::vector<std::vector<Control>> right{{ctl::ItemPanel},
                                                {ctl::AllDevicesPanel, ctl::OnlineModeNotice},
                                                {ctl::AllGroupsPanel},
                                                {ctl::DeviceParametersPanel},
                                                {ctl::EmergencyPanel}};
  for (const WindowSize& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    for (const auto& panels : right) {
      std::vector<Control> together = bottom;
      together.insert(together.end(), panels.begin(), panels.end());
      // The parameter panels replace the left column.
      if (panels.front() != ctl::DeviceParametersPanel && panels.front() != ctl::EmergencyPanel)
        together.insert(together.end(), left.begin(), left.end());
      for (std::size_t i = 0; i < together.size(); ++i)
        for (std::size_t j = i + 1; j < together.size(); ++j)
          EXPECT_FALSE(Overlap(At(together[i], size), At(together[j], size)))
              << together[i] << " and " << together[j];
    }
  }
}

TEST(WindowLayout, ALargerWindowGivesTheTreeAndTheLogTheRoom) {
  const WindowSize big{900, 936};
  const Geometry tree = At(ctl::Tree, big), log = At(ctl::Log, big);
  const Geometry tree0 = At(ctl::Tree, tool::core::kDesignedWindow);
  const Geometry log0 = At(ctl::Log, tool::core::kDesignedWindow);
  EXPECT_EQ(tree.width - tree0.width, 252);
  EXPECT_EQ(log.width - log0.width, 252);
  EXPECT_EQ(tree.height - tree0.height, 100);
  EXPECT_EQ(log.height - log0.height, 100);
  // The right column keeps its size at the right edge; O.K. and Cancel stay in the corner.
  const Geometry panel = At(ctl::ItemPanel, big);
  EXPECT_EQ(panel.left + panel.width, big.width - 4);
  EXPECT_EQ(panel.width, tool::core::Designed(ctl::ItemPanel).width);
  const Geometry cancel = At(ctl::Cancel, big);
  EXPECT_EQ(cancel.left + cancel.width, big.width - 6);
  EXPECT_EQ(cancel.top + cancel.height, big.height - 3);
  EXPECT_EQ(At(ctl::CancelOperation, big).left + At(ctl::CancelOperation, big).width,
            cancel.left + cancel.width);
  // The group matrix shows more rows.
  EXPECT_EQ(At(ctl::GroupMatrix, big).height - tool::core::Designed(ctl::GroupMatrix).height, 200);
}

TEST(WindowLayout, AWindowSmallerThanTheSmallestIsLaidOutAsTheSmallest) {
  for (const ControlRow& row : tool::core::ControlTable()) {
    SCOPED_TRACE(row.name());
    EXPECT_EQ(Placed(row, row.geometry, {300, 200}),
              Placed(row, row.geometry, tool::core::kSmallestWindow));
  }
}

}  // namespace
