/*
 * Builds the log lines and list entries for the direct commands; nothing is sent from here.
 */
#include "tool/operations/DirectCommands.h"

namespace tool::operations {

std::string LocalizeLogLine(const model::NodeRecord& r, bool on) {
  const std::string_view who = r.Kind == model::kKindDevice ? "Node " : "Group ";
  const std::string_view what = on ? " - Switch on" : " - Switch off";
  return std::string(who) + std::to_string(r.Address) + std::string(what);
}

std::string RecallSceneItem(int n) {
  return "Recall Scene " + std::to_string(n);
}

std::string RecallSceneLogText(int n) {
  return " - recall scene " + std::to_string(n);
}

std::string BroadcastDimLogLine(int position) {
  // Multiplying before dividing keeps the fraction: 127 gives 12700 / 254 = 50, and 253 gives 99,
  // so only 254 reads 100%.
  return "Broadcast Dimm: " + std::to_string(position * 100 / kBroadcastSliderMax) + "%";
}

}  // namespace tool::operations
