#pragma once

#include <optional>

#include "common/display/LoadedImage.h"
#include "tool/model/ProjectImage.h"

namespace tool::model {

// Scene level 255: the IEC 62386-102 MASK, the device is not part of the scene.
inline constexpr uint8_t kSceneMask = 0xFF;

// The selectors' items of a slot, as the host's report shows them too.
using display::ShownParameters;

// The configuration the tool edits and the working state around it. The main window owns one;
// every operation reaches the table through it. Nothing here allocates.
class ProjectModel {
 public:
  // The state at program start: an all-zero image whose device slots carry TreePosition 255.
  // The window applies ResetTable at its first activation.
  ProjectModel();

  ProjectImage Image{};
  NodeTable PreviousTable{};  // in memory only
  ScriptImage Script{};

  Slot SelectedSlot;
  bool FlagModificado = false;
  bool FlagModificadoScript = false;
  bool FlagFullRebuild = false;  // copied into FullRebuild at save

  NodeRecord& record(Slot s) { return Image.Nodes[s]; }
  const NodeRecord& record(Slot s) const { return Image.Nodes[s]; }
  bool isUsed(Slot s) const { return record(s).Address != kEmptyAddress; }

  // Lowest device slot that is empty in the NodeTable and in the PreviousTable.
  std::optional<Slot> FindFreeSlot() const;
  // Slot of the entry at 0-based `position` under "DALI Lights" / "DALI Groups".
  std::optional<Slot> SlotOfLight(int position) const;
  std::optional<Slot> SlotOfGroup(int position) const;
  // The devices in slots 0..63 and the groups in slots 64..79.
  int CountDevices() const;
  int CountGroups() const;

  // All 6378 bytes 0, then every slot empty.
  void ResetTable();
  // Delete: empties the slot and zeroes scenes, parameters and memberships; Kind, DeviceType and
  // the other bytes (the slot-0 overlays among them) stay.
  void ClearSlot(Slot s);
  // A device found on the line whose scenes were not read: every scene MASK, as new gear hold
  // them, so a later "Send Groups and scenes" leaves the scenes nobody set out of the scene
  // instead of storing level 0 (off) in them.
  void MaskScenes(Slot s);
  // Creates group `group` (0..15) when its slot is empty. True when the group was created (the
  // caller then rebuilds the tree); false when it existed already or `group` is out of range.
  bool EnsureGroup(int group);
  // The name texts, the spare texts and DefaultParams at 6192..6377.
  void WriteFixedTexts();

  // After a load: an image whose bytes 0 and 73 are both 0 was never written and becomes an empty
  // table. True when the table was reset.
  bool ApplyBlankImageTest();
  // After a load: FeedbackCyclic 0xFF reads as 0 ("Yes").
  void FixFeedbackCyclic();
  // After a load: Changed is cleared in all 80 slots.
  void ClearChangedMarks();
  // Selection of a slot: out-of-range SwitchOnNewValue and SwitchOffTime are shown and stored
  // back as 0; returns the item indexes to show.
  ShownParameters NormaliseForDisplay(Slot s);

  // Address change of a device: `from` is marked empty, its 73 bytes are copied into `to`, and
  // `to` gets its own Address and the Kind of `from`. The copy carries bytes 2 and 71, so a record
  // moved into slot 0 sets both overlays, and one moved out of slot 0 leaves them there. False
  // (and nothing changes) unless both are device slots.
  bool MoveRecord(Slot from, Slot to);

  // Searches and detection keep the current table before they rebuild it.
  void CopyTableToPrevious() { PreviousTable = Image.Nodes; }
};

}  // namespace tool::model
