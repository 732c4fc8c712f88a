#include "tool/operations/Operations.h"

#include "tool/operations/GroupsAndScenes.h"

namespace tool::operations {

void Wire(tool::core::Session& s) {
  WireGroupsAndScenes(s);
}

}  // namespace tool::operations
