#include "tool/model/ProjectModel.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tool::model {

namespace {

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

int ProjectModel::CountGroups() const {
  int count = 0;
  for (Slot s : Slot::all())
    if (s.isGroup() && isUsed(s) && record(s).Kind == kKindGroup) ++count;
  return count;
}

void ProjectModel::ResetTable() {
  display::ResetTable(Image);
}

void ProjectModel::ClearSlot(Slot s) {
  NodeRecord& r = record(s);
  r.Address = kEmptyAddress;
  r.Changed = kChangedEdited;
  std::memset(r.SceneLevel, 0, sizeof r.SceneLevel);
  std::memset(reinterpret_cast<uint8_t*>(&r) + kParameterBlockOffset, 0, kParameterBlockSize);
  std::memset(r.GroupMember, 0, sizeof r.GroupMember);
}

void ProjectModel::MaskScenes(Slot s) {
  std::ranges::fill(record(s).SceneLevel, kSceneMask);
}

bool ProjectModel::EnsureGroup(int group) {
  const auto s = Slot::group(group);
  if (!s || isUsed(*s)) return false;
  record(*s).Address = s->address();
  record(*s).Kind = kKindGroup;
  return true;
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
  return true;
}

}  // namespace tool::model
