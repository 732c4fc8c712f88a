#include "tool/model/ProjectModel.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tool::model {

namespace {

constexpr int kScenes = 16;
constexpr std::string_view kNamePrefixBallast = "Dali Balast ";
constexpr std::string_view kNamePrefixGroup = "Dali group ";
constexpr std::string_view kNamePrefixEmergency = "Dali Emergency ";
constexpr std::string_view kSpareText = " ";
constexpr uint8_t kDefaultParams[6] = {0xB7, 0x4F, 0xB7, 0x4F, 0xB7, 0x4F};

// Writes `text` with its terminator and zeroes the rest of the field.
template <std::size_t N>
void PutText(char (&field)[N], std::string_view text) {
  static_assert(N > 0);
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

std::optional<Slot> NthOfKind(const ProjectModel& m, int position, uint8_t kind) {
  if (position < 0) return std::nullopt;
  // Counts the entries before the one asked for, so that no position (INT_MAX included) makes
  // the comparison overflow.
  int before = 0;
  for (Slot s : Slot::all()) {
    const NodeRecord& r = m.record(s);
    if (r.Address == kEmptyAddress || r.Kind != kind) continue;
    if (before == position) return s;
    ++before;
  }
  return std::nullopt;
}

}  // namespace

ProjectModel::ProjectModel() {
  for (Slot s : Slot::all())
    if (s.isDevice()) record(s).TreePosition = 255;
}

std::optional<Slot> ProjectModel::FindFreeSlot() const {
  for (Slot s : Slot::all()) {
    if (!s.isDevice()) break;
    if (record(s).Address == kEmptyAddress && PreviousTable[s].Address == kEmptyAddress) return s;
  }
  return std::nullopt;
}

std::optional<Slot> ProjectModel::SlotOfLight(int position) const {
  return NthOfKind(*this, position, kKindDevice);
}

std::optional<Slot> ProjectModel::SlotOfGroup(int position) const {
  return NthOfKind(*this, position, kKindGroup);
}

int ProjectModel::CountDevices() const {
  int count = 0;
  for (Slot s : Slot::all())
    if (s.isDevice() && isUsed(s) && record(s).Kind == kKindDevice) ++count;
  return count;
}

bool ProjectModel::GroupHasMembers(int g) const {
  if (!Slot::group(g)) return false;
  for (Slot s : Slot::all())
    if (s.isDevice() && record(s).GroupMember[g] == 1) return true;
  return false;
}

int ProjectModel::CountGroups() const {
  int count = 0;
  for (Slot s : Slot::all())
    if (s.isGroup() && isUsed(s) && record(s).Kind == kKindGroup) ++count;
  return count;
}

void ProjectModel::ResetTable() {
  display::ResetTable(Image);
  Changed();
}

void ProjectModel::Restore(const Kept& kept) {
  Image = kept.image;
  PreviousTable = kept.previous;
  FlagModificado = kept.modified;
  Changed();
}

void ProjectModel::FillTable() {
  FlagModificado = true;
  FlagFullRebuild = true;
  for (Slot s : Slot::all()) {
    NodeRecord& r = record(s);
    r.Address = s.address();
    if (s.isDevice()) {
      r.Kind = kKindDevice;
      r.DeviceType = kTypeEmergency;
    } else {
      r.Kind = kKindGroup;
    }
  }
  Changed();
}

void ProjectModel::EmptyTable() {
  FlagModificado = true;
  FlagFullRebuild = true;
  for (Slot s : Slot::all()) record(s).Address = kEmptyAddress;
  Changed();
}

void ProjectModel::ReplaceScript(const ScriptImage& script) {
  Script = script;
  FlagModificadoScript = true;
}

bool ProjectModel::AddDevice(Slot s, uint8_t deviceType) {
  if (!s.isDevice()) return false;
  NodeRecord& r = record(s);
  if (r.Address != s.address() || r.DeviceType != deviceType) Changed();
  r.Address = s.address();
  r.DeviceType = deviceType;
  FlagModificado = true;
  return true;
}

void ProjectModel::ClearSlot(Slot s) {
  NodeRecord& r = record(s);
  r.Address = kEmptyAddress;
  r.Changed = 1;
  std::memset(r.SceneLevel, 0, sizeof r.SceneLevel);
  std::memset(reinterpret_cast<uint8_t*>(&r) + kParameterBlockOffset, 0, kParameterBlockSize);
  std::memset(r.GroupMember, 0, sizeof r.GroupMember);
  FlagModificado = true;
  Changed();
}

bool ProjectModel::AddGroup(int group) {
  const auto s = Slot::group(group);
  if (!s) return false;
  NodeRecord& r = record(*s);
  if (r.Address != s->address() || r.Kind != kKindGroup) Changed();
  r.Address = s->address();
  r.Kind = kKindGroup;
  FlagModificado = true;
  return true;
}

bool ProjectModel::EnsureGroup(int group) {
  const auto s = Slot::group(group);
  if (!s || isUsed(*s)) return false;
  return AddGroup(group);
}

bool ProjectModel::RemoveGroup(int group) {
  const auto s = Slot::group(group);
  if (!s || GroupHasMembers(group)) return false;
  record(*s).Address = kEmptyAddress;
  record(*s).Kind = kEmptyAddress;
  FlagModificado = true;
  Changed();
  return true;
}

void ProjectModel::StoreFoundDevice(Slot s) {
  NodeRecord& r = record(s);
  r.SearchMark = 0;
  r.Address = s.address();
  r.Kind = kKindDevice;
  std::ranges::fill(r.SceneLevel, kSceneMask);
  FlagModificado = true;
  Changed();
}

void ProjectModel::SetDeviceType(Slot s, uint8_t deviceType) {
  if (record(s).DeviceType != deviceType) Changed();
  record(s).DeviceType = deviceType;
  FlagModificado = true;
}

void ProjectModel::SetTreePosition(Slot s, uint8_t treePosition) {
  record(s).TreePosition = treePosition;
}

void ProjectModel::AcceptRemoved(Slot s) {
  NodeRecord& before = PreviousTable[s];
  before.Address = kEmptyAddress;
  before.Changed = 1;
}

void ProjectModel::AcceptAdded(Slot s) {
  const NodeRecord& found = record(s);
  NodeRecord& before = PreviousTable[s];
  before.Address = s.address();
  before.DeviceType = found.DeviceType;
  // A device new to the project brings the scenes it was found with (MASK unless read): the
  // empty slot's old bytes are nobody's levels.
  std::ranges::copy(found.SceneLevel, before.SceneLevel);
  before.Changed = 1;
}

void ProjectModel::AcceptRetyped(Slot s) {
  NodeRecord& before = PreviousTable[s];
  before.DeviceType = record(s).DeviceType;
  before.Changed = 1;
}

void ProjectModel::TakeReconciledTable() {
  Image.Nodes = PreviousTable;
  FlagModificado = true;
  Changed();
}

bool ProjectModel::SetMember(Slot device, int group, bool member) {
  if (!device.isDevice() || !Slot::group(group)) return false;
  // The group exists from the moment a device joins it.
  if (member) EnsureGroup(group);
  record(device).GroupMember[group] = member ? 1 : 0;
  FlagModificado = true;
  return true;
}

void ProjectModel::SetSceneLevel(Slot device, int scene, uint8_t level) {
  if (scene < 0 || scene >= kScenes) return;
  record(device).SceneLevel[scene] = level;
  FlagModificado = true;
}

void ProjectModel::SetParameter(Slot s, Parameter parameter, uint8_t item) {
  NodeRecord& r = record(s);
  switch (parameter) {
    case Parameter::PowerOnLevel:
      r.PowerOnLevel = item;
      break;
    case Parameter::SwitchOnNewValue:
      r.SwitchOnNewValue = item;
      break;
    case Parameter::SwitchOnTime:
      r.OnFadeTimes = static_cast<uint8_t>((r.OnFadeTimes & 0xF0) | (item & 0x0F));
      break;
    case Parameter::SwitchOffTime:
      r.SwitchOffTime = item;
      break;
    case Parameter::FadeTime:
      r.OnFadeTimes = static_cast<uint8_t>((r.OnFadeTimes & 0x0F) | ((item << 4) & 0xF0));
      break;
  }
  FlagModificado = true;
}

void ProjectModel::SetFeedbackCyclic(uint8_t item) {
  Image.FeedbackCyclic() = item;
  FlagModificado = true;
}

void ProjectModel::StoreSceneRead(Slot device, int scene, uint8_t level) {
  if (!device.isDevice() || scene < 0 || scene >= kScenes) return;
  uint8_t& stored = record(device).SceneLevel[scene];
  if (stored == level) return;
  stored = level;
  FlagModificado = true;
}

void ProjectModel::StoreGroupsRead(Slot device, int firstGroup, uint8_t bits) {
  if (!device.isDevice()) return;
  for (int i = 0; i < 8; ++i) {
    const int g = firstGroup + i;
    if (g < 0 || g >= kGroupSlots) continue;
    uint8_t& stored = record(device).GroupMember[g];
    const auto member = static_cast<uint8_t>((bits >> i) & 1);
    if (stored == member) continue;
    stored = member;
    FlagModificado = true;
  }
}

void ProjectModel::RegisterGroupsOf(Slot device) {
  if (!device.isDevice()) return;
  for (int g = 0; g < kGroupSlots; ++g) {
    if (record(device).GroupMember[g] != 1) continue;
    NodeRecord& group = record(*Slot::group(g));
    if (group.Address == g && group.Kind == kKindGroup) continue;
    group.Address = static_cast<uint8_t>(g);
    group.Kind = kKindGroup;
    FlagModificado = true;
    Changed();
  }
}

void ProjectModel::KeepReadAsPrevious(bool scenes, bool groups) {
  for (Slot s : Slot::all()) {
    if (!s.isDevice()) break;
    const NodeRecord& r = record(s);
    NodeRecord& previous = PreviousTable[s];
    if (scenes) std::ranges::copy(r.SceneLevel, previous.SceneLevel);
    if (groups) std::ranges::copy(r.GroupMember, previous.GroupMember);
  }
}

void ProjectModel::WriteFixedTexts() {
  PutText(Image.NamePrefixBallast, kNamePrefixBallast);
  PutText(Image.NamePrefixGroup, kNamePrefixGroup);
  PutText(Image.NamePrefixEmergency, kNamePrefixEmergency);
  for (auto& spare : Image.SpareText) PutText(spare, kSpareText);
  std::memcpy(Image.DefaultParams, kDefaultParams, sizeof kDefaultParams);
}

bool ProjectModel::ApplyBlankImageTest() {
  return display::ApplyBlankImageTest(Image);
}

void ProjectModel::FixFeedbackCyclic() {
  display::FixFeedbackCyclic(Image);
}

void ProjectModel::ClearChangedMarks() {
  for (Slot s : Slot::all()) record(s).Changed = 0;
}

ShownParameters ProjectModel::NormaliseForDisplay(Slot s) {
  return display::NormaliseForDisplay(record(s));
}

bool ProjectModel::MoveRecord(Slot from, Slot to) {
  if (!from.isDevice() || !to.isDevice()) return false;
  record(from).Address = kEmptyAddress;
  record(to) = record(from);
  record(to).Address = to.address();
  record(to).Kind = record(from).Kind;
  FlagModificado = true;
  Changed();
  return true;
}

}  // namespace tool::model
