#pragma once

// The reconciliation that closes detection, New Initialization and System Extension: what the
// operation found (the NodeTable) is compared, address by address, with the project as it stood
// before (the PreviousTable); the user decides every difference, and the amended previous project
// becomes the NodeTable. Group slots are not compared: they come back exactly as they were.

#include <functional>
#include <string_view>

#include "tool/model/ProjectModel.h"

namespace tool::commissioning {

// A Yes/No question titled "Caution"; true for Yes.
using AskYesNo = std::function<bool(std::string_view text)>;

void Reconcile(tool::model::ProjectModel& model, const AskYesNo& askYes);

}  // namespace tool::commissioning
