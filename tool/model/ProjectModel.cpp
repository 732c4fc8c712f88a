#include "tool/model/ProjectModel.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tool::model {

namespace {

// An accepted difference marks the record edited; a mark of this session that says more (a
// device replaced, given a new address) stays.
void KeepSessionMark(NodeRecord& r) {
  if (r.Changed == 0) r.Changed = kChangedEdited;
}

constexpr int kScenes = 16;
constexpr std::string_view kNamePrefixBallast = "Dali Balast ";
constexpr std::string_view kNamePrefixGroup = "Dali group ";
constexpr std::string_view kNamePrefixEmergency = "Dali Emergency ";
constexpr std::string_view kSpareText = " ";
constexpr uint8_t kDefaultParams[6] = {0xB7, 0x4F, 0xB7, 0x4F, 0xB7, 0x4F};

// Writes `text` with its terminator and zeroes the rest of the field.
template <std::size_t N>
void PutText(char (&field)[N], std::string_view text) {
  // An empty field would make N - 1 wrap round to a huge length.
  static_assert(N > 0);
  std::memset(field, 0, N);
  // At most N - 1 characters are copied, so the last zero from the memset stays as terminator and
  // a longer text is cut.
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
    // The position counts matching entries, not slots: with lights in slots 0, 2 and 5, position 1
    // skips slot 0 and returns slot 2.
    if (before == position) return s;
    ++before;
  }
  return std::nullopt;
}

}  // namespace

ProjectModel::ProjectModel() {
  for (Slot s : Slot::all())
    if (s.isDevice()) at(s).TreePosition = 255;
}

std::optional<Slot> ProjectModel::FindFreeSlot() const {
  for (Slot s : Slot::all()) {
    if (!s.isDevice()) break;
    if (record(s).Address == kEmptyAddress && previous_[s].Address == kEmptyAddress) return s;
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
  display::ResetTable(image_);
  Changed();
}

void ProjectModel::Restore(const Kept& kept) {
  // Flags and texts put back change nothing the tree lists.
  const bool tableChanges = !std::ranges::equal(kept.image.Nodes.bytes(), image_.Nodes.bytes());
  image_ = kept.image;
  previous_ = kept.previous;
  script_ = kept.script;
  modified_ = kept.modified;
  modifiedScript_ = kept.modifiedScript;
  fullRebuild_ = kept.fullRebuild;
  if (tableChanges) Changed();
}

void ProjectModel::FillTable() {
  modified_ = true;
  fullRebuild_ = true;
  for (Slot s : Slot::all()) {
    NodeRecord& r = at(s);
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
  modified_ = true;
  fullRebuild_ = true;
  for (Slot s : Slot::all()) at(s).Address = kEmptyAddress;
  Changed();
}

void ProjectModel::ReplaceScript(const ScriptImage& script) {
  script_ = script;
  modifiedScript_ = true;
}

bool ProjectModel::AddDevice(Slot s, uint8_t deviceType) {
  if (!s.isDevice()) return false;
  NodeRecord& r = at(s);
  if (r.Address != s.address() || r.DeviceType != deviceType) Changed();
  r.Address = s.address();
  r.DeviceType = deviceType;
  modified_ = true;
  return true;
}

void ProjectModel::ClearSlot(Slot s) {
  NodeRecord& r = at(s);
  r.Address = kEmptyAddress;
  r.Changed = kChangedEdited;
  std::memset(r.SceneLevel, 0, sizeof r.SceneLevel);
  std::memset(reinterpret_cast<uint8_t*>(&r) + kParameterBlockOffset, 0, kParameterBlockSize);
  std::memset(r.GroupMember, 0, sizeof r.GroupMember);
  modified_ = true;
  Changed();
}

bool ProjectModel::AddGroup(int group) {
  const auto s = Slot::group(group);
  if (!s) return false;
  NodeRecord& r = at(*s);
  if (r.Address != s->address() || r.Kind != kKindGroup) Changed();
  r.Address = s->address();
  r.Kind = kKindGroup;
  modified_ = true;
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
  at(*s).Address = kEmptyAddress;
  at(*s).Kind = kEmptyAddress;
  modified_ = true;
  Changed();
  return true;
}

void ProjectModel::StoreFoundDevice(Slot s) {
  NodeRecord& r = at(s);
  r.SearchMark = 0;
  r.Address = s.address();
  r.Kind = kKindDevice;
  std::ranges::fill(r.SceneLevel, kSceneMask);
  modified_ = true;
  Changed();
}

void ProjectModel::SetDeviceType(Slot s, uint8_t deviceType) {
  if (at(s).DeviceType != deviceType) Changed();
  at(s).DeviceType = deviceType;
  modified_ = true;
}

void ProjectModel::SetTreePosition(Slot s, uint8_t treePosition) {
  at(s).TreePosition = treePosition;
}

void ProjectModel::AcceptRemoved(Slot s) {
  NodeRecord& before = previous_[s];
  before.Address = kEmptyAddress;
  before.Changed = kChangedEdited;
}

void ProjectModel::AcceptAdded(Slot s) {
  const NodeRecord& found = at(s);
  NodeRecord& before = previous_[s];
  before.Address = s.address();
  before.DeviceType = found.DeviceType;
  // A device new to the project brings the scenes it was found with (MASK unless read): the
  // empty slot's old bytes are nobody's levels.
  std::ranges::copy(found.SceneLevel, before.SceneLevel);
  KeepSessionMark(before);
}

void ProjectModel::AcceptRetyped(Slot s) {
  NodeRecord& before = previous_[s];
  before.DeviceType = at(s).DeviceType;
  KeepSessionMark(before);
}

void ProjectModel::TakeReconciledTable() {
  image_.Nodes = previous_;
  modified_ = true;
  Changed();
}

bool ProjectModel::SetMember(Slot device, int group, bool member) {
  if (!device.isDevice() || !Slot::group(group)) return false;
  // The group exists from the moment a device joins it.
  if (member) EnsureGroup(group);
  at(device).GroupMember[group] = member ? 1 : 0;
  modified_ = true;
  return true;
}

void ProjectModel::SetSceneLevel(Slot device, int scene, uint8_t level) {
  if (scene < 0 || scene >= kScenes) return;
  at(device).SceneLevel[scene] = level;
  modified_ = true;
}

void ProjectModel::SetParameter(Slot s, Parameter parameter, uint8_t item) {
  NodeRecord& r = at(s);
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
  modified_ = true;
}

void ProjectModel::SetFeedbackCyclic(uint8_t item) {
  image_.FeedbackCyclic() = item;
  modified_ = true;
}

void ProjectModel::StoreSceneRead(Slot device, int scene, uint8_t level) {
  if (!device.isDevice() || scene < 0 || scene >= kScenes) return;
  at(device).SceneLevel[scene] = level;
}

void ProjectModel::StoreGroupsRead(Slot device, int firstGroup, uint8_t bits) {
  if (!device.isDevice()) return;
  for (int i = 0; i < 8; ++i) {
    const int g = firstGroup + i;
    if (g < 0 || g >= kGroupSlots) continue;
    at(device).GroupMember[g] = static_cast<uint8_t>((bits >> i) & 1);
  }
}

void ProjectModel::RegisterGroupsOf(Slot device) {
  if (!device.isDevice()) return;
  for (int g = 0; g < kGroupSlots; ++g) {
    if (at(device).GroupMember[g] != 1) continue;
    NodeRecord& group = at(*Slot::group(g));
    if (group.Address == g && group.Kind == kKindGroup) continue;
    group.Address = static_cast<uint8_t>(g);
    group.Kind = kKindGroup;
    modified_ = true;
    Changed();
  }
}

void ProjectModel::KeepReadAsPrevious(bool scenes, bool groups) {
  for (Slot s : Slot::all()) {
    if (!s.isDevice()) break;
    const NodeRecord& r = at(s);
    NodeRecord& previous = previous_[s];
    if (scenes) std::ranges::copy(r.SceneLevel, previous.SceneLevel);
    if (groups) std::ranges::copy(r.GroupMember, previous.GroupMember);
  }
}

void ProjectModel::WriteFixedTexts() {
  PutText(image_.NamePrefixBallast, kNamePrefixBallast);
  PutText(image_.NamePrefixGroup, kNamePrefixGroup);
  PutText(image_.NamePrefixEmergency, kNamePrefixEmergency);
  for (auto& spare : image_.SpareText) PutText(spare, kSpareText);
  std::memcpy(image_.DefaultParams, kDefaultParams, sizeof kDefaultParams);
}

bool ProjectModel::ApplyBlankImageTest() {
  return display::ApplyBlankImageTest(image_);
}

void ProjectModel::FixFeedbackCyclic() {
  display::FixFeedbackCyclic(image_);
}

void ProjectModel::ClearChangedMarks() {
  for (Slot s : Slot::all()) at(s).Changed = 0;
}

ShownParameters ProjectModel::NormaliseForDisplay(Slot s) {
  return display::NormaliseForDisplay(at(s));
}

bool ProjectModel::MoveRecord(Slot from, Slot to) {
  if (!from.isDevice() || !to.isDevice()) return false;
  at(from).Address = kEmptyAddress;
  at(to) = at(from);
  at(to).Address = to.address();
  at(to).Kind = at(from).Kind;
  modified_ = true;
  Changed();
  return true;
}

void ProjectModel::MarkChanged(Slot s, uint8_t mark, bool alsoPrevious) {
  at(s).Changed = mark;
  if (alsoPrevious) previous_[s].Changed = mark;
  modified_ = true;
}

void ProjectModel::TakeInGear(Slot s, uint8_t type, uint8_t mark, bool alsoPrevious) {
  if (!s.isDevice()) return;
  auto fill = [&](NodeRecord& r) {
    r.Address = s.address();
    r.Kind = kKindDevice;
    r.SearchMark = 0;
    r.DeviceType = type;
    std::ranges::fill(r.SceneLevel, kSceneMask);
    std::ranges::fill(r.GroupMember, uint8_t{0});
    r.Changed = mark;
  };
  fill(at(s));
  if (alsoPrevious) fill(previous_[s]);
  modified_ = true;
  Changed();
}

void ProjectModel::FoundAt(Slot s, uint8_t type) {
  if (!s.isDevice()) return;
  if (!isUsed(s)) StoreFoundDevice(s);
  SetDeviceType(s, type);
}

void ProjectModel::TakePreviousRecord(Slot s) {
  if (!s.isDevice()) return;
  at(s) = previous_[s];
  modified_ = true;
  Changed();
}

}  // namespace tool::model
