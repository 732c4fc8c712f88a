#include "tool/operations/Operations.h"

namespace tool::operations {

void Wire(tool::core::Session&) {}

}  // namespace tool::operations
