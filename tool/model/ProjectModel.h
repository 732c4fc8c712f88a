#pragma once

#include <optional>

#include "common/display/LoadedImage.h"
#include "tool/model/ProjectImage.h"

namespace tool::model {

// Scene level 255: the IEC 62386-102 MASK, the device is not part of the scene.
inline constexpr uint8_t kSceneMask = 0xFF;

// The selectors' items of a slot, as the host's report shows them too.
using display::ShownParameters;

// The selectors of the parameter box (ComboPar1..ComboPar5) and the bytes they edit.
enum class Parameter : uint8_t {
  PowerOnLevel,      // ComboPar1, PowerOnLevel
  SwitchOnNewValue,  // ComboPar2, SwitchOnNewValue
  SwitchOnTime,      // ComboPar3, low nibble of OnFadeTimes
  SwitchOffTime,     // ComboPar4, SwitchOffTime
  FadeTime,          // ComboPar5, high nibble of OnFadeTimes
};

// The configuration the tool edits and the working state around it. The main window owns one;
// every operation reaches the table through it. Nothing here allocates.
//
// The model keeps its own rules: every change an operation makes to the table is one of the
// methods below, which raises FlagModificado (where the change is the user's or the line's,
// never for the load and the window's start), keeps the group slots consistent with the
// memberships (a device that joins a group registers it; a group is removed only once it has no
// member), and says when the tree no longer lists what the table holds (TreeChanged: a slot
// filled, emptied or moved, a device retyped), so that the tree is rebuilt.
class ProjectModel {
 public:
  // The state at program start: an all-zero image whose device slots carry TreePosition 255.
  // The window applies ResetTable at its first activation.
  ProjectModel();

  // The slot selected in the tree.
  Slot SelectedSlot;

  // ---- reading -------------------------------------------------------------------------------
  const ProjectImage& Image() const { return image_; }
  const NodeTable& PreviousTable() const { return previous_; }  // in memory only
  const ScriptImage& Script() const { return script_; }
  const NodeRecord& record(Slot s) const { return image_.Nodes[s]; }
  bool isUsed(Slot s) const { return record(s).Address != kEmptyAddress; }
  // The project image changed since it was loaded or saved; the script image; the full rebuild
  // of the hidden test buttons (copied into FullRebuild at save).
  bool FlagModificado() const { return modified_; }
  bool FlagModificadoScript() const { return modifiedScript_; }
  bool FlagFullRebuild() const { return fullRebuild_; }

  // Lowest device slot that is empty in the NodeTable and in the PreviousTable.
  std::optional<Slot> FindFreeSlot() const;
  // Slot of the entry at 0-based `position` under "DALI Lights" / "DALI Groups".
  std::optional<Slot> SlotOfLight(int position) const;
  std::optional<Slot> SlotOfGroup(int position) const;
  // The devices in slots 0..63 and the groups in slots 64..79.
  int CountDevices() const;
  int CountGroups() const;
  // Some device slot is a member of group g (GroupMember exactly 1).
  bool GroupHasMembers(int g) const;

  // ---- the tree ------------------------------------------------------------------------------
  // The table no longer reads as the tree lists it; TreeShown() once the tree shows it again.
  bool TreeChanged() const { return treeChanged_; }
  void TreeShown() { treeChanged_ = false; }

  // ---- the table as a whole ------------------------------------------------------------------
  // All 6378 bytes 0, then every slot empty (the first activation, a search's start).
  void ResetTable();
  // The name texts, the spare texts and DefaultParams at 6192..6377.
  void WriteFixedTexts();
  // Searches and detection keep the current table before they rebuild it.
  void CopyTableToPrevious() { previous_ = image_.Nodes; }
  // The project as it stood: the images, the PreviousTable and the flags, kept before an
  // operation and put back when it must leave no trace.
  struct Kept {
    ProjectImage image;
    NodeTable previous;
    ScriptImage script;
    bool modified;
    bool modifiedScript;
    bool fullRebuild;
  };
  Kept Keep() const {
    return {image_, previous_, script_, modified_, modifiedScript_, fullRebuild_};
  }
  void Restore(const Kept& kept);
  // The hidden test buttons: every slot in use (devices of type 1, all 16 groups), or every slot
  // empty; both raise the full-rebuild flag.
  void FillTable();
  void EmptyTable();
  // The script image replaced as a whole (FlagModificadoScript).
  void ReplaceScript(const ScriptImage& script);
  // A raise of FlagModificado without a change: opening an Add panel, the end of a recall of
  // all devices (also after a cancel).
  void MarkModified() { modified_ = true; }

  // ---- devices and groups (the tree, the commissioning) --------------------------------------
  // Add Node: device slot `s` in use with the chosen type (0 ballast, 1 emergency). False for a
  // group slot.
  bool AddDevice(Slot s, uint8_t deviceType);
  // Delete: empties the slot and zeroes scenes, parameters and memberships; Kind, DeviceType and
  // the other bytes (the slot-0 overlays among them) stay.
  void ClearSlot(Slot s);
  // Add Group: group g (0..15) in use. False when g is no group.
  bool AddGroup(int group);
  // Creates group `group` (0..15) when its slot is empty. True when the group was created;
  // false when it existed already or `group` is out of range.
  bool EnsureGroup(int group);
  // Removes group g (Address and Kind 0xFF) once no device is a member of it. False, and
  // nothing changes, while one is.
  bool RemoveGroup(int group);
  // A device found on the line, stored in its slot: SearchMark 0, in use as a device, every
  // scene MASK (as new gear hold them, so a later "Send Groups and scenes" leaves the scenes
  // nobody set out of the scene instead of storing level 0 in them).
  void StoreFoundDevice(Slot s);
  // The device type the device answered (or the search keeps).
  void SetDeviceType(Slot s, uint8_t deviceType);
  // Where a search listed the device under "DALI Lights" (position + 64); never read.
  void SetTreePosition(Slot s, uint8_t treePosition);
  // Address change of a device: `from` is marked empty, its 73 bytes are copied into `to`, and
  // `to` gets its own Address and the Kind of `from`. The copy carries bytes 2 and 71, so a record
  // moved into slot 0 sets both overlays, and one moved out of slot 0 leaves them there. False
  // (and nothing changes) unless both are device slots.
  bool MoveRecord(Slot from, Slot to);
  // The session's mark of what became of a record (ChangedMoved, kChangedReplaced ...), for the
  // commissioning report; with `alsoPrevious`, in the PreviousTable's record too (during a
  // detection the project is reconciled from there).
  void MarkChanged(Slot s, uint8_t mark, bool alsoPrevious = false);

  // ---- the line in service (the duplicate resolution, the replacement) ---------------------
  // A gear taken into the project at device slot `s`: no groups, every scene MASK, its type and
  // the session's mark; with `alsoPrevious` in the PreviousTable too, so that the reconciliation
  // asks nothing more about it.
  void TakeInGear(Slot s, uint8_t type, uint8_t mark, bool alsoPrevious);
  // A device the detection found at `s`, of `type`: stored as a search stores it when the slot
  // is empty, else only its type.
  void FoundAt(Slot s, uint8_t type);
  // The PreviousTable's record of `s` (the project's, during a detection) taken by the table: a
  // new gear found there takes the failed device's groups and scenes.
  void TakePreviousRecord(Slot s);

  // ---- the reconciliation of a search or detection with the PreviousTable -------------------
  // A difference the user accepted, written into the PreviousTable (marked edited there unless
  // the session's mark says more): the
  // device not found leaves the project; the device found joins it with its type and scenes;
  // the device found keeps its place with the type it answered.
  void AcceptRemoved(Slot s);
  void AcceptAdded(Slot s);
  void AcceptRetyped(Slot s);
  // The PreviousTable with the accepted changes becomes the table; what was found is discarded.
  void TakeReconciledTable();

  // ---- membership, scenes, parameters (the item panel, the group matrix, the recalls) --------
  // The device joins (GroupMember[g] = 1, group g registered) or leaves (0; the group stays)
  // group g. False for a group slot or a group outside 0..15.
  bool SetMember(Slot device, int group, bool member);
  // Scene `scene` (0..15) of a device.
  void SetSceneLevel(Slot device, int scene, uint8_t level);
  // A parameter selector's item for the slot (devices and groups alike).
  void SetParameter(Slot s, Parameter parameter, uint8_t item);
  // ComboPar6, "Cyclical transmission of feedback" (the overlay in slot 0).
  void SetFeedbackCyclic(uint8_t item);
  // What a device answered: a scene level, or the eight memberships of one answer (bit i:
  // group firstGroup + i). A reading is no edit and raises nothing: a device's Recall Groups
  // leaves the project unmodified, its Recall Scenes raises the flag as the refilled fields
  // store their levels again, and the recall of all devices raises it at its end.
  void StoreSceneRead(Slot device, int scene, uint8_t level);
  void StoreGroupsRead(Slot device, int firstGroup, uint8_t bits);
  // Every group the device is a member of registered (Address g, Kind 1), as the recall of all
  // devices registers them.
  void RegisterGroupsOf(Slot device);
  // What a complete recall read (scenes, memberships or both) of every device slot, into the same
  // slot of the PreviousTable.
  void KeepReadAsPrevious(bool scenes, bool groups);

  // ---- the load ------------------------------------------------------------------------------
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

 private:
  // The load and the save read and write the images and clear the flags.
  friend class ProjectPersistence;

  NodeRecord& at(Slot s) { return image_.Nodes[s]; }
  // A change to what the tree lists.
  void Changed() { treeChanged_ = true; }

  ProjectImage image_{};
  NodeTable previous_{};
  ScriptImage script_{};
  bool modified_ = false;
  bool modifiedScript_ = false;
  bool fullRebuild_ = false;
  bool treeChanged_ = false;
};

}  // namespace tool::model
