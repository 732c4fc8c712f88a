#pragma once

#include <cstdint>
#include <string_view>

#include "tool/core/Session.h"
#include "tool/link/Task.h"
#include "tool/model/ProjectImage.h"

// Group membership and scene levels of the devices: read back from the gear, sent from the
// table, for the device selected in the tree ("Member of Group(s)") and for all devices at once
// (the "DALI Lights" panel), and the group matrix GridGrupos of the "DALI Groups" panel.
//
// Every exchange is one gateway transaction with the restore flag set; queries are read with the
// answer rule (D1 = 0xFF), commands are never checked. Editing (check boxes, scene fields, the
// matrix) changes only the table: a device changes only when the user sends.
//
// Each operation is a sequence on the session's runner (tool::Task), entered through
// Session::Enter by its control with the preconditions of its row in the operation table
// (GroupsAndScenes.cpp): online, a device selected, the question "DALI groups and scenes will be
// programmed". The sequences below are those bodies; a test runs them on the runner.
namespace tool::operations {

// The three recalls of all devices.
enum class RecallWhat : uint8_t { ScenesAndGroups, Scenes, Groups };

// The 16 scene levels of a device into SceneLevel. A scene that does not answer is logged and
// keeps its stored level; silence is no level. False when a cancel ended the read.
tool::Task<bool> ReadScenes(tool::core::Session& s, tool::model::Slot slot);
// The 16 memberships of a device into GroupMember, from QUERY GROUPS 0-7 and 8-15. Either
// half unanswered is logged and keeps the eight memberships it would have set. False when a
// cancel ended the read.
tool::Task<bool> ReadGroups(tool::core::Session& s, tool::model::Slot slot);
// ReadScenes, then ReadGroups.
tool::Task<bool> ReadScenesAndGroups(tool::core::Session& s, tool::model::Slot slot);
// The reads stop before their next query once FlagCancel is set, and change nothing more. A
// query that the transaction refused because of the cancel is not a query without answer.

// A recall of all devices, as its button runs it: every occupied device slot read back, every
// group a device is found in registered, the tree rebuilt (variants that read groups), what was
// read kept in the PreviousTable unless cancelled, FlagModificado raised.
tool::Task<void> RecallAll(tool::core::Session& s, RecallWhat what);

// ADD TO GROUP for each group of the device, REMOVE FROM GROUP for all sixteen others.
tool::Task<void> SendGroups(tool::core::Session& s, tool::model::Slot slot);
// DTR := level, then STORE THE DTR AS SCENE, for all 16 scenes (255, the MASK, included).
tool::Task<void> SendScenes(tool::core::Session& s, tool::model::Slot slot);
// The groups and scenes of one device's record, as "Send Groups" and "Send Scenes" send them
// ("Node n - Sending groups", the sixteen group frames, "Node n - Sending scenes", the sixteen
// DTR and STORE THE DTR AS SCENE pairs), as a step of another operation that has its own frame
// (the replacement of a failed device). The known state follows what was acknowledged.
tool::Task<void> SendRecordGroupsAndScenes(tool::core::Session& s, tool::model::Slot slot);
// "Send Groups and scenes" once its question was answered OK: groups and scenes of every
// device.
tool::Task<void> SendAllGroupsAndScenes(tool::core::Session& s);

// "Send changes" ("DALI Lights" panel: every device; "Member of Group(s)": one device), beside
// the full send, once the same question was answered OK: for each device reads what the gear is
// not known to hold (QUERY GROUPS 0-7, 8-15, QUERY SCENE LEVEL 0..15, into the known state only)
// and sends only the frames of the full send whose value differs from what the gear holds.
// Afterwards every device programmed without a failed exchange is known. The completion line
// tells the changes sent and, apart, the queries the run needed ("4 changes sent, 18 queries").
tool::Task<void> SendAllChanges(tool::core::Session& s);
tool::Task<void> SendChanges(tool::core::Session& s, tool::model::Slot slot);

// The group matrix: 17 columns by 65 rows; cell (column c, row r), both >= 1, stands for device
// slot r - 1 and group c - 1; row 0 and column 0 are the headers.
//
// The colour of a cell whenever the grid paints: gray for a header cell, white for the row of
// an empty slot, lime green for a member (GroupMember exactly 1), red otherwise.
uint32_t GridGruposDrawCell(const tool::core::Session& s, int column, int row);
// A click toggles the membership of the cell: a device that leaves a group may empty it (the
// empty-group question), a device that joins registers it. Headers and empty rows do nothing.
// Nothing is sent; while a sequence holds the line (a send reads the table) the click does
// nothing.
void GridGruposClick(tool::core::Session& s, int column, int row);

// Wires the operations to their controls and the matrix's painter to GridGrupos.
void WireGroupsAndScenes(tool::core::Session& s);

}  // namespace tool::operations
