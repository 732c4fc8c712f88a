#include "tool/operations/Operations.h"

#include <memory>

#include "tool/operations/DirectCommandHandlers.h"
#include "tool/operations/EmergencyPanel.h"
#include "tool/operations/GroupsAndScenes.h"
#include "tool/operations/ParameterPanel.h"

namespace tool::operations {

void Wire(tool::core::Session& session) {
  std::make_shared<DirectCommandHandlers>(session)->Wire();
  std::make_shared<ParameterPanel>(session)->Wire();
  std::make_shared<EmergencyPanel>(session)->Wire();
  WireGroupsAndScenes(session);
}

}  // namespace tool::operations
