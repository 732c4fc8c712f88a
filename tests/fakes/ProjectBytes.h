#pragma once

#include <cstdint>
#include <utility>

#include "tool/model/ProjectModel.h"

namespace fakes {

// A project whose bytes no method of the model makes (a record as another program wrote it, a
// loaded image, a flag cleared as after a save): `edit` changes a copy of the project as it
// stands, which the model then takes as a whole, as it takes a loaded image.
//   fakes::EditProject(model, [](auto& p) { p.image.Nodes[slot].DeviceType = 9; });
template <typename Edit>
void EditProject(tool::model::ProjectModel& model, Edit&& edit) {
  tool::model::ProjectModel::Kept project = model.Keep();
  std::forward<Edit>(edit)(project);
  model.Restore(project);
}

// One record of such a project, by slot or slot number.
template <typename Edit>
void EditRecord(tool::model::ProjectModel& model, tool::model::Slot slot, Edit&& edit) {
  EditProject(model, [&](tool::model::ProjectModel::Kept& p) { edit(p.image.Nodes[slot]); });
}
template <typename Edit>
void EditRecord(tool::model::ProjectModel& model, int slot, Edit&& edit) {
  EditRecord(model, *tool::model::Slot::fromIndex(slot), std::forward<Edit>(edit));
}

// Device a (of the given type) and group g in the project as a loaded project holds them: in
// use, and nothing marked modified.
inline void PutDevice(tool::model::ProjectModel& model, int a, uint8_t type = 0) {
  EditProject(model, [&](tool::model::ProjectModel::Kept& p) {
    tool::model::NodeRecord& r = p.image.Nodes[*tool::model::Slot::device(a)];
    r.Address = static_cast<uint8_t>(a);
    r.Kind = tool::model::kKindDevice;
    r.DeviceType = type;
  });
}
inline void PutGroup(tool::model::ProjectModel& model, int g) {
  EditProject(model, [&](tool::model::ProjectModel::Kept& p) {
    tool::model::NodeRecord& r = p.image.Nodes[*tool::model::Slot::group(g)];
    r.Address = static_cast<uint8_t>(g);
    r.Kind = tool::model::kKindGroup;
  });
}

}  // namespace fakes
