#pragma once

#include <optional>
#include <string_view>

#include "tool/core/Session.h"
#include "tool/model/ProjectImage.h"

namespace tool::core {

// The device a panel or a command acts on: the selected slot when it is a device slot in use
// whose record carries a real short address (0..63). A group, an empty slot or a record with
// any other address gives nullopt, so a group number or 0xFF never goes out as a short address.
std::optional<tool::model::Slot> SelectedDevice(Session& session);

// The device parameter and emergency panels show one device and act on it. When that device is
// deleted or moves to another address, they close (as their Close buttons do): what they showed
// belongs to no device any more.
void CloseDevicePanels(Session& session);

// The log line of a device: "Node " + the slot number + text (text starts with its own " - ").
void LogNode(Session& session, tool::model::Slot slot, std::string_view text);

}  // namespace tool::core
