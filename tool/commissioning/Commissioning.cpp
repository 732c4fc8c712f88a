#include "tool/commissioning/Commissioning.h"

namespace tool::commissioning {

void Wire(tool::core::Session&) {}

}  // namespace tool::commissioning
