#include "tool/commissioning/Reconcile.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace tool::commissioning {

namespace {

using tool::model::kEmptyAddress;
using tool::model::NodeRecord;
using tool::model::Slot;

std::string Question(std::string_view head, int a, std::string_view tail) {
  return std::string(head) + std::to_string(a) + std::string(tail);
}

}  // namespace

void Reconcile(tool::model::ProjectModel& model, const AskYesNo& askYes) {
  for (Slot s : Slot::all()) {
    if (!s.isDevice()) break;
    const NodeRecord& found = model.record(s);
    NodeRecord& before = model.PreviousTable[s];
    const int a = s.index();
    if (found.Address != before.Address && found.Address == kEmptyAddress) {
      if (askYes(Question("Node ", a, " present in previus project but not detected, delete?"))) {
        before.Address = kEmptyAddress;
        before.Changed = 1;
      }
    } else if (found.Address != before.Address && before.Address == kEmptyAddress) {
      if (askYes(Question("Node ", a, " detected but not present in previus project, add?"))) {
        before.Address = s.address();
        before.DeviceType = found.DeviceType;
        // A device new to the project brings the scenes it was found with (MASK unless read):
        // the empty slot's old bytes are nobody's levels.
        std::copy(std::begin(found.SceneLevel), std::end(found.SceneLevel), before.SceneLevel);
        before.Changed = 1;
      }
    } else if (found.Address == before.Address && found.Address != kEmptyAddress &&
               found.DeviceType != before.DeviceType) {
      if (askYes(Question("Node ", a,
                          " present in previus project but with different type, change?"))) {
        before.DeviceType = found.DeviceType;
        before.Changed = 1;
      }
    }
  }
  // The previous project with the accepted changes is the result; what was found is discarded.
  model.Image.Nodes = model.PreviousTable;
}

}  // namespace tool::commissioning
