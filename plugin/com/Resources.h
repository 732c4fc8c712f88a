#pragma once

#include <string_view>

#include "platform/win/Win.h"

namespace plugin {

// The module's resources, kept in the module itself: the registration script ("REGISTRY" 101),
// the type library description ("TYPELIB" 1), the version block ("VERSION" 1) and the hidden
// dialog ("DIALOG" 201). Empty when there is no such resource.
std::string_view FindResource(std::string_view type, int id);

inline constexpr int kRegistryScriptId = 101;
inline constexpr int kTypeLibraryId = 1;
inline constexpr int kVersionId = 1;
inline constexpr int kPluginDialogId = 201;

// Dialog 201: child style, centred, 9 x 9 dialog units, "MS Sans Serif" 8 points, no caption and
// no controls. It is never shown.
const platform::win::DialogTemplate& PluginDialogTemplate();

}  // namespace plugin
