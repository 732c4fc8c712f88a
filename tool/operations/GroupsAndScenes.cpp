#include "tool/operations/GroupsAndScenes.h"

#include <string>

#include "tool/link/DaliCommands.h"

namespace tool::operations {

namespace {

using tool::model::kDeviceSlots;
using tool::model::kEmptyAddress;
using tool::model::kGroupSlots;
using tool::model::NodeRecord;
using tool::model::Slot;

constexpr int kScenes = 16;
constexpr int kGroups = 16;
constexpr int kGroupsPerAnswer = 8;

constexpr std::string_view kCancelled = "Cancelled";
constexpr std::string_view kSendingGroups = " - Sending groups";
constexpr std::string_view kSendingScenes = " - Sending scenes";
constexpr std::string_view kFailedScene = " - Failed to retrive scene ";
constexpr std::string_view kFailedGroupsLow = " - Failed to retrive groups 0-7";
constexpr std::string_view kFailedGroupsHigh = " - Failed to retrive groups 8-15";
constexpr std::string_view kAskSendAll = "DALI groups and scenes will be programmed";
constexpr std::string_view kSendingAll = "Sending all groups and scenes";
constexpr std::string_view kSendAllComplete = "Sending groups and scenes process is complete";

void ClearScenes(NodeRecord& r) {
  for (uint8_t& b : r.SceneLevel) b = 0;
}
void ClearGroups(NodeRecord& r) {
  for (uint8_t& b : r.GroupMember) b = 0;
}

}  // namespace

RecallTexts TextsOf(RecallWhat what) {
  switch (what) {
    case RecallWhat::ScenesAndGroups:
      return {" - Recall groups and scenes", "Recall groups and scenes process is complete", true};
    case RecallWhat::Groups:
      return {" - Recall Groups", "Recall Groups process is complete", true};
    case RecallWhat::Scenes:
      break;
  }
  return {" - Recall Scenes", "Recall Scenes process is complete", false};
}

GroupsAndScenes::GroupsAndScenes(tool::model::ProjectModel& model, tool::Transaction& transaction,
                                 tool::ToolView& view, std::function<int32_t()> header)
    : model_(model), transaction_(transaction), view_(view), header_(std::move(header)) {}

void GroupsAndScenes::logNode(Slot slot, std::string_view text) {
  std::string line = "Node " + std::to_string(slot.index());
  line += text;
  view_.log(line);
}

GroupsAndScenes::QueryResult GroupsAndScenes::query(uint8_t address, uint8_t opcode) {
  GatewayFrame frame =
      MakeFrame(dali::CodeOfOpcode(opcode), dali::ShortAddressCommand(address), opcode, header_());
  transaction_.traceRequest(frame);
  transaction_.SendFrame(frame, true);
  QueryResult r;
  if (DeviceAnswered(frame)) {
    r.answered = true;
    r.value = frame.D2;
  } else if (cancelled()) {
    // The cancel came while the transaction ran (between its attempts): its last attempts were
    // refused, so the silence says nothing about the device.
    r.refused = true;
  }
  return r;
}

void GroupsAndScenes::send(uint8_t code, uint8_t d1, uint8_t d2) {
  GatewayFrame frame = MakeFrame(code, d1, d2, header_());
  transaction_.SendFrame(frame, true);
}

bool GroupsAndScenes::ReadScenes(Slot slot) {
  NodeRecord& r = model_.record(slot);
  const uint8_t a = r.Address;
  for (int s = 0; s < kScenes; ++s) {
    if (cancelled()) return false;
    const QueryResult q = query(a, dali::QuerySceneLevel(static_cast<uint8_t>(s)));
    if (q.refused) return false;
    if (q.answered) {
      r.SceneLevel[s] = q.value;
      continue;
    }
    logNode(slot, std::string(kFailedScene) + std::to_string(s));
    // A pass with a missing scene keeps only the scenes answered after it.
    ClearScenes(r);
  }
  return true;
}

bool GroupsAndScenes::ReadGroups(Slot slot) {
  NodeRecord& r = model_.record(slot);
  const uint8_t a = r.Address;
  const std::pair<uint8_t, std::string_view> halves[] = {
      {dali::kQueryGroups0To7, kFailedGroupsLow}, {dali::kQueryGroups8To15, kFailedGroupsHigh}};
  for (int half = 0; half < 2; ++half) {
    if (cancelled()) return false;
    const QueryResult q = query(a, halves[half].first);
    if (q.refused) return false;
    if (!q.answered) {
      logNode(slot, halves[half].second);
      // Half a membership is no membership: the other half goes too.
      ClearGroups(r);
      continue;
    }
    for (int i = 0; i < kGroupsPerAnswer; ++i)
      r.GroupMember[half * kGroupsPerAnswer + i] = static_cast<uint8_t>((q.value >> i) & 1);
  }
  return true;
}

bool GroupsAndScenes::ReadScenesAndGroups(Slot slot) {
  if (!ReadScenes(slot)) return false;
  return ReadGroups(slot);
}

void GroupsAndScenes::RecallAll(RecallWhat what) {
  const RecallTexts texts = TextsOf(what);
  const bool groups = what != RecallWhat::Scenes;
  const bool scenes = what != RecallWhat::Groups;
  transaction_.FlagCancel = 0;
  view_.showCancelOperation(true);
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || cancelled()) break;
    if (!model_.isUsed(slot)) continue;
    logNode(slot, texts.nodeText);
    if (scenes && groups)
      ReadScenesAndGroups(slot);
    else if (scenes)
      ReadScenes(slot);
    else
      ReadGroups(slot);
    if (!groups) continue;
    // Every group a device is found in exists from now on (the tree is rebuilt after the run).
    const NodeRecord& r = model_.record(slot);
    for (int g = 0; g < kGroups; ++g) {
      if (r.GroupMember[g] != 1) continue;
      NodeRecord& group = model_.record(*Slot::group(g));
      group.Address = static_cast<uint8_t>(g);
      group.Kind = tool::model::kKindGroup;
    }
  }
  if (!cancelled()) {
    for (Slot slot : Slot::all()) {
      if (!slot.isDevice()) break;
      const NodeRecord& r = model_.record(slot);
      NodeRecord& previous = model_.PreviousTable[slot];
      if (scenes)
        for (int s = 0; s < kScenes; ++s) previous.SceneLevel[s] = r.SceneLevel[s];
      if (groups)
        for (int g = 0; g < kGroups; ++g) previous.GroupMember[g] = r.GroupMember[g];
    }
  }
  view_.showCancelOperation(false);
  view_.log(cancelled() ? kCancelled : texts.completion);
}

void GroupsAndScenes::sendGroupFrames(Slot slot) {
  const NodeRecord& r = model_.record(slot);
  for (int g = 0; g < kGroups && !cancelled(); ++g) {
    const auto n = static_cast<uint8_t>(g);
    const uint8_t opcode = r.GroupMember[g] == 1 ? dali::AddToGroup(n) : dali::RemoveFromGroup(n);
    send(dali::CodeOfOpcode(opcode), dali::ShortAddressCommand(r.Address), opcode);
  }
}

void GroupsAndScenes::sendSceneFrames(Slot slot) {
  const NodeRecord& r = model_.record(slot);
  for (int s = 0; s < kScenes && !cancelled(); ++s) {
    // A level of 255 is the MASK: stored like any level, it takes the device out of the scene.
    send(dali::CodeOfSpecial(dali::kDataTransferRegister), dali::kDataTransferRegister,
         r.SceneLevel[s]);
    if (cancelled()) break;
    const uint8_t opcode = dali::StoreDtrAsScene(static_cast<uint8_t>(s));
    send(dali::CodeOfOpcode(opcode), dali::ShortAddressCommand(r.Address), opcode);
  }
}

void GroupsAndScenes::SendGroups(Slot slot) {
  transaction_.FlagCancel = 0;
  view_.showCancelOperation(true);
  logNode(slot, kSendingGroups);
  sendGroupFrames(slot);
  if (cancelled()) view_.log(kCancelled);
  view_.showCancelOperation(false);
}

void GroupsAndScenes::SendScenes(Slot slot) {
  transaction_.FlagCancel = 0;
  view_.showCancelOperation(true);
  logNode(slot, kSendingScenes);
  sendSceneFrames(slot);
  if (cancelled()) view_.log(kCancelled);
  view_.showCancelOperation(false);
}

void GroupsAndScenes::SendAllGroupsAndScenes() {
  if (view_.ask(kAskSendAll, BoxButtons::OkCancel) != BoxAnswer::Ok) return;
  view_.log(kSendingAll);
  view_.disableAll();
  transaction_.FlagCancel = 0;
  view_.showCancelOperation(true);
  for (Slot slot : Slot::all()) {
    if (!slot.isDevice() || cancelled()) break;
    if (!model_.isUsed(slot)) continue;
    transaction_.FlagCancel = 0;
    view_.showCancelOperation(true);
    logNode(slot, kSendingGroups);
    sendGroupFrames(slot);
    logNode(slot, kSendingScenes);
    sendSceneFrames(slot);
    if (cancelled()) view_.log(kCancelled);
    view_.showCancelOperation(false);
  }
  if (cancelled()) view_.log(kCancelled);
  view_.showCancelOperation(false);
  view_.enableAll();
  if (!cancelled()) view_.log(kSendAllComplete);
}

GridCellColor GridGruposCellColor(const tool::model::ProjectModel& model, int column, int row) {
  if (column <= 0 || row <= 0) return GridCellColor::Fixed;
  const auto slot = Slot::device(row - 1);
  if (!slot || column > kGroupSlots) return GridCellColor::Empty;
  const NodeRecord& r = model.record(*slot);
  if (r.Address == kEmptyAddress) return GridCellColor::Empty;
  return r.GroupMember[column - 1] == 1 ? GridCellColor::Member : GridCellColor::NotMember;
}

GridToggle ToggleGridCell(tool::model::ProjectModel& model, int column, int row) {
  GridToggle t;
  if (column <= 0 || row <= 0 || column > kGroupSlots || row > kDeviceSlots) return t;
  const Slot slot = *Slot::device(row - 1);
  if (!model.isUsed(slot)) return t;
  uint8_t& member = model.record(slot).GroupMember[column - 1];
  t.changed = true;
  t.group = column - 1;
  t.joined = member != 1;
  member = t.joined ? 1 : 0;
  return t;
}

}  // namespace tool::operations
