#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "tool/link/ToolView.h"
#include "tool/link/Transaction.h"
#include "tool/model/ProjectModel.h"

namespace tool::operations {

// The three recalls of all devices ("Recall Groups and scenes", "Recall Groups", "Recall Scenes").
enum class RecallWhat : uint8_t { ScenesAndGroups, Scenes, Groups };

// Texts of one recall variant.
struct RecallTexts {
  std::string_view nodeText;    // after "Node " + slot
  std::string_view completion;  // logged when the run was not cancelled
  bool rebuildsTree;            // the handler rebuilds the tree after the run
};
RecallTexts TextsOf(RecallWhat what);

// Group membership and scene levels of the devices: reading them back from the gear, sending
// the table's values to the gear. Every exchange is one gateway transaction with the restore
// flag set; queries are read with the answer rule, commands are never checked.
//
// The reads and sends stop before their next frame once FlagCancel is set. A query that the
// transaction refused because of a cancel is not a query without answer: nothing is cleared for
// it, so a cancel never wipes what the gear really hold.
class GroupsAndScenes {
 public:
  // header: the value of the hidden edit Edit2, read right before each transaction.
  GroupsAndScenes(tool::model::ProjectModel& model, tool::Transaction& transaction,
                  tool::ToolView& view, std::function<int32_t()> header);

  // The 16 scene levels of a device into SceneLevel; false when a cancel ended the read.
  bool ReadScenes(tool::model::Slot slot);
  // The 16 memberships of a device into GroupMember; false when a cancel ended the read.
  bool ReadGroups(tool::model::Slot slot);
  // ReadScenes, then ReadGroups.
  bool ReadScenesAndGroups(tool::model::Slot slot);

  // The device loop of a recall of all devices, between "Cancel Operation" shown and hidden:
  // reads every occupied device slot, registers the groups found, and when not cancelled keeps
  // what it read in the PreviousTable. Logs "Cancelled" or the variant's completion text.
  void RecallAll(RecallWhat what);

  // ADD TO GROUP for every group of the device, REMOVE FROM GROUP for all others.
  void SendGroups(tool::model::Slot slot);
  // DTR := level, STORE THE DTR AS SCENE for all 16 scenes of the device.
  void SendScenes(tool::model::Slot slot);
  // "Send Groups and scenes": asks first, then groups and scenes of every device.
  void SendAllGroupsAndScenes();

  bool cancelled() const { return transaction_.FlagCancel != 0; }

 private:
  // One query of a device; the answer byte, or nothing when the device did not answer.
  // `refused` is set when the transaction did not go out because of a pending cancel.
  struct QueryResult {
    bool answered = false;
    bool refused = false;
    uint8_t value = 0;
  };
  QueryResult query(uint8_t address, uint8_t opcode);
  void send(uint8_t code, uint8_t d1, uint8_t d2);
  // The frames of SendGroups / SendScenes without their frame of log lines.
  void sendGroupFrames(tool::model::Slot slot);
  void sendSceneFrames(tool::model::Slot slot);
  void logNode(tool::model::Slot slot, std::string_view text);

  tool::model::ProjectModel& model_;
  tool::Transaction& transaction_;
  tool::ToolView& view_;
  std::function<int32_t()> header_;
};

// Colours of the group matrix.
enum class GridCellColor : uint8_t { Fixed, Empty, Member, NotMember };

// The colour of cell (column, row) of the group matrix GridGrupos: a header cell (column 0 or
// row 0) is gray; a data cell stands for device slot row - 1 and group column - 1 and is white
// for an empty slot, lime green for a member (GroupMember exactly 1), red otherwise.
GridCellColor GridGruposCellColor(const tool::model::ProjectModel& model, int column, int row);

// A click on cell (column, row) of the group matrix: toggles the membership of device slot
// row - 1 in group column - 1. True when the table changed (the caller then registers or
// offers to remove the group, raises FlagModificado and repaints); false for a header cell, a
// cell outside the matrix or the row of an empty slot.
struct GridToggle {
  bool changed = false;
  bool joined = false;  // the device joined the group (else it left it)
  int group = -1;
};
GridToggle ToggleGridCell(tool::model::ProjectModel& model, int column, int row);

}  // namespace tool::operations
