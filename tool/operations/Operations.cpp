#include "tool/operations/Operations.h"

#include <memory>

#include "tool/operations/DirectCommandHandlers.h"
#include "tool/operations/EmergencyPanel.h"
#include "tool/operations/GroupsAndScenes.h"
#include "tool/operations/ParameterPanel.h"

namespace tool::operations {

void Wire(tool::core::Session& session) {
  // One guard for the multi-frame sequences of the panels, seen by the blink.
  auto sequence = std::make_shared<SequenceGuard>();
  std::make_shared<DirectCommandHandlers>(session, sequence)->Wire();
  std::make_shared<ParameterPanel>(session, sequence)->Wire();
  std::make_shared<EmergencyPanel>(session, sequence)->Wire();
  WireGroupsAndScenes(session);
}

}  // namespace tool::operations
